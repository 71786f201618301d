/*
 * Turns RapidJSON values into C++ types and back, and string maps or integer lists into JSON text.
 * The member readers look the member up first and then convert it by kind; the typed readers take
 * the value itself and share one conversion per number family. Writers build a value in the output
 * document's own allocator and move it in as a member. The map and list converters at the end go
 * through the base library's JSON classes instead. Nothing is kept between calls.
 */
#include "utility/json_helper.h"

#include <cmath>
#include <limits>

#include "base/base64.h"
#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/utf_string_conversions.h"
#include "base/values.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"

namespace utility {

namespace {

typedef JsonHelper::Value Value;

// Nesting the base reader accepts in StringKeyMapFromJson; deeper text fails to parse and gives an
// empty map.
const int kMaxJsonDepth = 200;

// RapidJSON's integer accessors assert on a number held in another sub-kind. These give the same
// value wherever the accessor of that width is defined, a cut one for wider integers and a clamped
// one for numbers held as floating point.
template <class T>
T ClampDouble(double d) {
  // NaN compares false with both limits below and would reach the cast, which is undefined for it.
  if (std::isnan(d))
    return 0;
  if (d <= static_cast<double>(std::numeric_limits<T>::min()))
    return std::numeric_limits<T>::min();
  // The 64-bit maximum 2^63-1 rounds up to 2^63 as a double, so ">=" is needed: 2^63 itself must
  // not reach the cast.
  if (d >= static_cast<double>(std::numeric_limits<T>::max()))
    return std::numeric_limits<T>::max();
  return static_cast<T>(d);
}

// How a number is written decides its result: for int, 3000000000 is held as an integer and cut to
// -1294967296, while 3000000000.0 is held as a double and clamped to 2147483647.
template <class T>
T NumberAs(const Value& v) {
  if (v.IsInt64())
    return static_cast<T>(v.GetInt64());
  if (v.IsUint64())
    return static_cast<T>(v.GetUint64());
  return ClampDouble<T>(v.GetDouble());
}

// Text of a string value, up to its first zero byte.
std::string Text(const Value& v) {
  return std::string(v.GetString());
}

// The result points into v and holds only while v is alive and unchanged. The object check comes
// first because RapidJSON's lookup asserts on other kinds.
const Value* FindMember(const Value& v, const char* key) {
  if (!key || !v.IsObject())
    return nullptr;
  Value::ConstMemberIterator it = v.FindMember(key);
  return it == v.MemberEnd() ? nullptr : &it->value;
}

bool WriteCompact(const Value& v, std::string* out) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  // The writer stops at a number JSON cannot express, such as NaN or infinity; out is then left as
  // it was.
  if (!v.Accept(writer))
    return false;
  out->assign(buffer.GetString(), buffer.GetSize());
  return true;
}

// Integers from a number or, with the base library's best effort, from a string.
template <class T, class Wide>
bool ReadInteger(const Value& value, T* out, bool (*from_text)(base::StringPiece, Wide*)) {
  if (!out)
    return false;
  // The value is read in the wide type and cut to T only at the end: for a signed char, 300
  // becomes 44. The result of from_text is dropped, so "12abc" stores 12 and still counts as read.
  Wide wide = static_cast<Wide>(*out);
  if (value.IsNumber())
    wide = NumberAs<Wide>(value);
  else if (value.IsString())
    from_text(Text(value), &wide);
  else
    return false;
  *out = static_cast<T>(wide);
  return true;
}

// Writes through out unchecked: the callers test it for null.
bool ReadDouble(const Value& value, double* out) {
  if (value.IsNumber()) {
    *out = value.GetDouble();
    return true;
  }
  if (value.IsString()) {
    base::StringToDouble(Text(value), out);
    return true;
  }
  return false;
}

// output must already be an object, as RapidJSON asserts it. The name is copied into the
// document's allocator because it must outlive key; value is moved and left null.
bool AddMember(const std::string& key, Value& value, JsonHelper::Document* output) {
  Value name(key.c_str(), output->GetAllocator());
  output->AddMember(name, value, output->GetAllocator());
  return true;
}

}  // namespace

bool JsonHelper::ParseString(const Value& v, const char* key, std::string& out) {
  const Value* member = FindMember(v, key);
  if (!member)
    return false;
  if (member->IsString()) {
    out = Text(*member);
  } else if (member->IsNumber()) {
    // Always 32 bits: 4294967297 gives "1" and 3.9 gives "3". ParseStringValue keeps 64-bit
    // integers whole.
    out = base::NumberToString(NumberAs<int>(*member));
  } else if (member->IsBool()) {
    out = member->GetBool() ? "true" : "false";
  } else {
    return false;
  }
  return true;
}

bool JsonHelper::ParseString(const Value& v, const char* key, std::wstring& out) {
  std::string text;
  if (!ParseString(v, key, text))
    return false;
  // Converted from a local text, so a refused member leaves out alone.
  out = base::UTF8ToWide(text);
  return true;
}

bool JsonHelper::ParseInt(const Value& v, const char* key, int& out) {
  const Value* member = FindMember(v, key);
  return member && ParseIntValue(*member, out);
}

bool JsonHelper::ParseUint(const Value& v, const char* key, unsigned& out) {
  const Value* member = FindMember(v, key);
  // No conversion here, unlike ParseInt: -1, 5.0, "5" and 4294967296 are all refused.
  if (!member || !member->IsUint())
    return false;
  out = member->GetUint();
  return true;
}

bool JsonHelper::ParseInt64(const Value& v, const char* key, int64_t& out) {
  const Value* member = FindMember(v, key);
  // An integer above 2^63-1 is refused rather than cut.
  if (!member || !member->IsInt64())
    return false;
  out = member->GetInt64();
  return true;
}

bool JsonHelper::ParseBool(const Value& v, const char* key, bool& out) {
  const Value* member = FindMember(v, key);
  // Neither 1 nor "true" passes for a boolean.
  if (!member || !member->IsBool())
    return false;
  out = member->GetBool();
  return true;
}

bool JsonHelper::ParseIntValue(const Value& v, int& out) {
  if (v.IsNumber()) {
    out = NumberAs<int>(v);
    return true;
  }
  // "12ab" stores 12 and returns false, so out can change on failure; fromJson for int returns
  // true for the same text.
  if (v.IsString())
    return base::StringToInt(Text(v), &out);
  if (v.IsBool()) {
    out = v.GetBool() ? 1 : 0;
    return true;
  }
  return false;
}

bool JsonHelper::ParseStringValue(const Value& v, std::string& out, bool array_string) {
  if (v.IsString()) {
    out = Text(v);
    return true;
  }
  if (v.IsNumber()) {
    // Only numbers outside int64 or held as floating point take the 32-bit way: 2.9 gives "2",
    // 1e10 gives "2147483647".
    out = v.IsInt64() ? base::NumberToString(static_cast<long long>(v.GetInt64()))
                      : base::NumberToString(NumberAs<int>(v));
    return true;
  }
  if (v.IsBool()) {
    out = v.GetBool() ? "true" : "false";
    return true;
  }
  if (v.IsObject() || (v.IsArray() && array_string))
    return WriteCompact(v, &out);
  return false;
}

// Takes a value of any kind, not only an object: the array [1, 2] gives the single element
// "[1,2]", and a string keeps its quotes.
bool JsonHelper::ParseObjectValue(const Value& v, std::vector<std::string>& value) {
  std::string text;
  if (!WriteCompact(v, &text))
    return false;
  value.assign(1, text);
  return true;
}

bool JsonHelper::fromJson(const Value& value, std::string* out) {
  if (!out || !value.IsString())
    return false;
  *out = Text(value);
  return true;
}

// Wide is deduced from the conversion function: int here, while T comes from out.
bool JsonHelper::fromJson(const Value& value, signed char* out) {
  return ReadInteger(value, out, &base::StringToInt);
}

bool JsonHelper::fromJson(const Value& value, short* out) {
  return ReadInteger(value, out, &base::StringToInt);
}

bool JsonHelper::fromJson(const Value& value, int* out) {
  return ReadInteger(value, out, &base::StringToInt);
}

// Negative integers wrap: -1 becomes 255. Held as floating point, -1.0 is clamped to 0 instead.
bool JsonHelper::fromJson(const Value& value, unsigned char* out) {
  return ReadInteger(value, out, &base::StringToUint);
}

bool JsonHelper::fromJson(const Value& value, unsigned short* out) {
  return ReadInteger(value, out, &base::StringToUint);
}

bool JsonHelper::fromJson(const Value& value, unsigned int* out) {
  return ReadInteger(value, out, &base::StringToUint);
}

bool JsonHelper::fromJson(const Value& value, long* out) {
  // The conversion goes through int64_t, and the final cast to long loses nothing only while both
  // have the same width.
  static_assert(sizeof(long) == sizeof(int64_t), "long is the 64-bit integer here");
  return ReadInteger(value, out, &base::StringToInt64);
}

bool JsonHelper::fromJson(const Value& value, unsigned long* out) {
  return ReadInteger(value, out, &base::StringToUint64);
}

bool JsonHelper::fromJson(const Value& value, double* out) {
  return out && ReadDouble(value, out);
}

bool JsonHelper::fromJson(const Value& value, float* out) {
  if (!out)
    return false;
  // A double is needed to read into; the result is narrowed once the read has succeeded.
  double wide = *out;
  if (!ReadDouble(value, &wide))
    return false;
  *out = static_cast<float>(wide);
  return true;
}

bool JsonHelper::fromJson(const Value& value, bool* out) {
  if (!out || !value.IsBool())
    return false;
  *out = value.GetBool();
  return true;
}

bool JsonHelper::fromJsonBytes(const Value& value, std::string* out) {
  // Text that is not base64 holds no bytes of ours: refused, out untouched.
  return out && value.IsString() && base::Base64Decode(Text(value), out);
}

bool JsonHelper::toJson(const std::string& key, const std::string& value, Document* output) {
  // This constructor copies the text, so value may be a temporary, as it is in toJsonBytes.
  Value member(value.c_str(), output->GetAllocator());
  return AddMember(key, member, output);
}

// Without this overload a string literal would pick the bool one, since a pointer converts to bool
// before it converts to std::string.
bool JsonHelper::toJson(const std::string& key, const char* value, Document* output) {
  Value member(rapidjson::StringRef(value));
  return AddMember(key, member, output);
}

bool JsonHelper::toJson(const std::string& key, int value, Document* output) {
  Value member(value);
  return AddMember(key, member, output);
}

bool JsonHelper::toJson(const std::string& key, long value, Document* output) {
  Value member(static_cast<int64_t>(value));
  return AddMember(key, member, output);
}

bool JsonHelper::toJson(const std::string& key, long long value, Document* output) {
  // RapidJSON takes int64_t; a long long that is a distinct type from it would make the
  // constructor call ambiguous.
  Value member(static_cast<int64_t>(value));
  return AddMember(key, member, output);
}

bool JsonHelper::toJson(const std::string& key, bool value, Document* output) {
  Value member(value);
  return AddMember(key, member, output);
}

// Widening shows the float's exact value: 0.1f is written as 0.10000000149011612.
bool JsonHelper::toJson(const std::string& key, float value, Document* output) {
  return toJson(key, static_cast<double>(value), output);
}

bool JsonHelper::toJson(const std::string& key, double value, Document* output) {
  Value member(value);
  return AddMember(key, member, output);
}

bool JsonHelper::toJsonBytes(const std::string& key, const std::string& value, Document* output) {
  // Base64 keeps zero bytes, at which the text writer would stop: the bytes 00 01 become "AAE=".
  return toJson(key, base::Base64Encode(value), output);
}

// The numbers 1 and 2 give ["1","2"]; as strings, values beyond 2^53 survive a reader that holds
// numbers as doubles.
std::string JsonHelper::IntVectorToJson(const std::vector<int64_t>& valus) {
  if (valus.empty())
    return std::string();
  base::ListValue list;
  for (int64_t value : valus)
    list.AppendString(base::NumberToString(static_cast<long long>(value)));
  std::string json;
  base::JSONWriter::Write(list, &json);
  return json;
}

std::string JsonHelper::StringKeyMapToJson(const std::map<std::string, std::string>& key_valus) {
  if (key_valus.empty())
    return std::string();
  base::DictionaryValue dict;
  // A key "a.b" with value "1" becomes {"a":{"b":"1"}}. When every pair is skipped the result is
  // "{}", not the empty string.
  for (const auto& pair : key_valus) {
    if (!pair.first.empty() && !pair.second.empty())
      dict.SetString(pair.first, pair.second);
  }
  std::string json;
  base::JSONWriter::Write(dict, &json);
  return json;
}

// Not an exact inverse of StringKeyMapToJson: a dotted key comes back as its first part, with the
// nested object as text.
std::map<std::string, std::string> JsonHelper::StringKeyMapFromJson(const std::string& json) {
  std::map<std::string, std::string> result;
  if (json.empty())
    return result;
  std::unique_ptr<base::DictionaryValue> dict =
      base::DictionaryValue::From(base::JSONReader::Read(json, base::JSON_PARSE_RFC, kMaxJsonDepth));
  // Null both for text that does not parse and for a top level that is not an object.
  if (!dict)
    return result;
  for (base::DictionaryValue::Iterator it(*dict); !it.IsAtEnd(); it.Advance()) {
    std::string text;
    if (it.value().is_string())
      it.value().GetAsString(&text);
    else if (it.value().is_dict() || it.value().is_list())
      base::JSONWriter::Write(it.value(), &text);
    // Numbers, booleans and null left text empty, so they drop out here together with empty
    // strings.
    if (!it.key().empty() && !text.empty())
      result[it.key()] = text;
  }
  return result;
}

}  // namespace utility
