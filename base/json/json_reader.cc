#include "base/json/json_reader.h"

#include <locale.h>
#include <stdlib.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "base/values.h"

namespace base {
namespace {

// Well-formed UTF-8 only: no overlong forms, no surrogates (a lone "\udc00" decodes to one), nothing past
// U+10FFFF.
bool IsStrictUtf8(const char* text, size_t length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = p + length;
  while (p < end) {
    const unsigned char lead = *p++;
    if (lead < 0x80)
      continue;
    int trail = 0;
    uint32_t code = 0;
    uint32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      trail = 1;
      code = lead & 0x1F;
      least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trail = 2;
      code = lead & 0x0F;
      least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trail = 3;
      code = lead & 0x07;
      least = 0x10000;
    } else {
      return false;
    }
    if (end - p < trail)
      return false;
    for (int i = 0; i < trail; ++i, ++p) {
      if ((*p & 0xC0) != 0x80)
        return false;
      code = (code << 6) | (*p & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return false;
  }
  return true;
}

// RapidJSON 1.1.0 misreads some numbers (long zero fractions, zero with a large exponent, and overflow in
// its full-precision mode), so numbers come as their text and are read here. A number that overflows a
// double is refused.
bool ReadNumber(const char* text, size_t length, double* out) {
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  const std::string copy(text, length);
  char* end = nullptr;
  *out = strtod_l(copy.c_str(), &end, c_locale);
  return end == copy.c_str() + copy.size() && std::isfinite(*out);
}

bool IsIntegerText(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (text[i] == '.' || text[i] == 'e' || text[i] == 'E')
      return false;
  return true;
}

// Builds the value tree from the reader's events. Containers are attached to their parent when they open,
// so the stack holds plain pointers into the tree.
class ValueBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ValueBuilder> {
 public:
  explicit ValueBuilder(int max_depth) : max_depth_(max_depth) {}

  bool Null() { return Add(std::make_unique<Value>()) != nullptr; }
  bool Bool(bool b) { return Add(std::make_unique<Value>(b)) != nullptr; }
  // Integers that fit an int stay integers; every other number becomes a double.
  bool RawNumber(const char* str, rapidjson::SizeType length, bool) {
    double number = 0;
    if (!ReadNumber(str, length, &number))
      return false;
    if (IsIntegerText(str, length) && number >= INT_MIN && number <= INT_MAX)
      return Add(std::make_unique<Value>(static_cast<int>(number))) != nullptr;
    return Add(std::make_unique<Value>(number)) != nullptr;
  }
  bool String(const char* str, rapidjson::SizeType length, bool) {
    return IsStrictUtf8(str, length) && Add(std::make_unique<Value>(std::string(str, length))) != nullptr;
  }
  bool Key(const char* str, rapidjson::SizeType length, bool) {
    if (!IsStrictUtf8(str, length))
      return false;
    key_.assign(str, length);
    return true;
  }
  bool StartObject() { return Open(std::make_unique<DictionaryValue>()); }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool StartArray() { return Open(std::make_unique<ListValue>()); }
  bool EndArray(rapidjson::SizeType) { return Close(); }

  std::unique_ptr<Value> TakeRoot() { return std::move(root_); }

 private:
  Value* Add(std::unique_ptr<Value> value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return root_.get();
    }
    Value* parent = open_.back();
    DictionaryValue* dict = nullptr;
    if (parent->GetAsDictionary(&dict))
      return dict->SetWithoutPathExpansion(key_, std::move(value));
    ListValue* list = nullptr;
    parent->GetAsList(&list);
    list->Append(std::move(value));
    Value* added = nullptr;
    list->Get(list->GetSize() - 1, &added);
    return added;
  }

  bool Open(std::unique_ptr<Value> container) {
    if (static_cast<int>(open_.size()) >= max_depth_)
      return false;
    open_.push_back(Add(std::move(container)));
    return true;
  }

  bool Close() {
    open_.pop_back();
    return true;
  }

  const int max_depth_;
  std::unique_ptr<Value> root_;
  std::vector<Value*> open_;
  std::string key_;
};

}  // namespace

std::unique_ptr<Value> JSONReader::Read(StringPiece json, int options, int max_depth) {
  // A raw NUL is never valid JSON, and the reader would take it for the end of the text.
  if (json.find('\0') != StringPiece::npos)
    return nullptr;
  static const char kUtf8Bom[] = "\xEF\xBB\xBF";
  if (json.substr(0, 3) == kUtf8Bom)
    json.remove_prefix(3);

  ValueBuilder builder(max_depth);
  rapidjson::MemoryStream stream(json.data(), json.size());
  rapidjson::Reader reader;
  // Iterative, so that deep input cannot exhaust the stack whatever max_depth is.
  constexpr unsigned kFlags =
      rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
  if (reader.Parse<kFlags>(stream, builder).IsError())
    return nullptr;
  return builder.TakeRoot();
}

}  // namespace base
