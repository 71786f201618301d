/*
 * Checks how JSON values become C++ values and how C++ values become JSON, including which kinds
 * are refused. Parse builds the input documents and Write turns a result into compact text for an
 * exact comparison. Outputs are usually preset before a reader is called, so that a refusal can be
 * seen to leave them alone. The Parse... readers and the fromJson overloads follow different rules
 * for the same kind of value, so an expectation for one does not carry over to the other.
 */
#include "utility/json_helper.h"

#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"

namespace utility {
namespace {

typedef JsonHelper::Document Document;
typedef JsonHelper::Value Value;

// A parse error is recorded as a test failure with the text shown, but the document is still
// returned and the test goes on.
Document Parse(const char* json) {
  Document doc;
  doc.Parse(json);
  EXPECT_FALSE(doc.HasParseError()) << json;
  return doc;
}

std::string Write(const Value& v) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  v.Accept(writer);
  return buffer.GetString();
}

// One object holding a member of every kind the readers meet.
const char kKinds[] =
    "{\"str\":\"text\",\"num_str\":\"42\",\"bad_num_str\":\"42x\",\"neg_str\":\"-7\",\"int\":7,\"neg\":-1,"
    "\"big\":9007199254740993,\"huge\":18446744073709551615,\"dbl\":1.5,\"t\":true,\"f\":false,"
    "\"null\":null,\"obj\":{\"x\":1},\"empty_obj\":{},\"arr\":[1,2],\"zero\":\"a\\u0000b\","
    "\"u32\":4294967295,\"wide\":\"\\u4e2d\\u6587\"}";

// Numbers and booleans are turned into their JSON spelling; null, objects, arrays and missing keys
// are refused and leave the output as it was. The member "zero" holds a NUL after its first
// letter, and only the "a" before it arrives.
TEST(JsonHelperTest, ParseStringAcceptsTextNumbersAndBooleans) {
  Document doc = Parse(kKinds);
  struct Case {
    const char* key;
    bool accepted;
    const char* out;
  } cases[] = {
      {"str", true, "text"},       {"int", true, "7"},    {"neg", true, "-1"},       {"t", true, "true"},
      {"f", true, "false"},        {"zero", true, "a"},   {"null", false, "old"},    {"obj", false, "old"},
      {"empty_obj", false, "old"}, {"arr", false, "old"}, {"missing", false, "old"},
  };
  for (const Case& c : cases) {
    std::string out = "old";
    EXPECT_EQ(c.accepted, JsonHelper::ParseString(doc, c.key, out)) << c.key;
    EXPECT_EQ(c.out, out) << c.key;
  }
  std::string out = "old";
  // Looking up a key in something that is not an object is a plain refusal. This matters because
  // rapidjson's own member lookup asserts on a non-object.
  EXPECT_FALSE(JsonHelper::ParseString(doc["arr"], "x", out));
  EXPECT_FALSE(JsonHelper::ParseString(doc["str"], "str", out));
  EXPECT_EQ("old", out);

  std::wstring wide = L"old";
  EXPECT_TRUE(JsonHelper::ParseString(doc, "wide", wide));
  EXPECT_EQ(L"\u4e2d\u6587", wide);
  wide = L"old";
  EXPECT_FALSE(JsonHelper::ParseString(doc, "null", wide));
  EXPECT_EQ(L"old", wide);
}

// A refusal leaves the output alone except for text: "text" writes 0 and "42x" writes 42, both
// with a false result. Callers that need their default kept must therefore restore it after a
// failed read of text.
TEST(JsonHelperTest, ParseIntAcceptsNumbersCleanTextAndBooleans) {
  Document doc = Parse(kKinds);
  struct Case {
    const char* key;
    bool accepted;
    int out;
  } cases[] = {
      {"int", true, 7},           {"neg", true, -1},  {"num_str", true, 42},
      {"neg_str", true, -7},      {"t", true, 1},     {"f", true, 0},
      {"null", false, 99},        {"obj", false, 99}, {"arr", false, 99},
      {"missing", false, 99},     {"str", false, 0},  // text: StringToInt's best effort
      {"bad_num_str", false, 42},
  };
  for (const Case& c : cases) {
    int out = 99;
    EXPECT_EQ(c.accepted, JsonHelper::ParseInt(doc, c.key, out)) << c.key;
    EXPECT_EQ(c.out, out) << c.key;
  }
  int out = 99;
  EXPECT_TRUE(JsonHelper::ParseIntValue(doc["int"], out));
  EXPECT_EQ(7, out);
  // The output still holds the 7 from the call before, which shows that null writes nothing.
  EXPECT_FALSE(JsonHelper::ParseIntValue(doc["null"], out));
  EXPECT_EQ(7, out);
  // The fraction is dropped, not rounded: 1.5 gives 1.
  EXPECT_TRUE(JsonHelper::ParseInt(doc, "dbl", out));  // a number of any sub-kind is taken
  EXPECT_EQ(1, out);
}

// These readers convert nothing and go by range: -1 fits only int64, 4294967295 is the largest
// 32-bit unsigned value, and 18446744073709551615 is 2^64 - 1 and fits neither. A number written
// in quotes is refused.
TEST(JsonHelperTest, StrictReadersTakeOnlyTheirOwnKind) {
  Document doc = Parse(kKinds);
  struct Case {
    const char* key;
    bool as_uint;
    bool as_int64;
    bool as_bool;
  } cases[] = {
      {"int", true, true, false},       {"neg", false, true, false},      {"u32", true, true, false},
      {"big", false, true, false},      {"huge", false, false, false},    {"dbl", false, false, false},
      {"num_str", false, false, false}, {"t", false, false, true},        {"str", false, false, false},
      {"null", false, false, false},    {"missing", false, false, false},
  };
  for (const Case& c : cases) {
    // No member of kKinds has the value 5, so finding it afterwards proves that nothing was
    // written.
    unsigned u = 5;
    int64_t i = 5;
    bool b = false;
    EXPECT_EQ(c.as_uint, JsonHelper::ParseUint(doc, c.key, u)) << c.key;
    EXPECT_EQ(c.as_int64, JsonHelper::ParseInt64(doc, c.key, i)) << c.key;
    EXPECT_EQ(c.as_bool, JsonHelper::ParseBool(doc, c.key, b)) << c.key;
    if (!c.as_uint) {
      EXPECT_EQ(5u, u) << c.key;
    }
    if (!c.as_int64) {
      EXPECT_EQ(5, i) << c.key;
    }
  }
  // 9007199254740993 is 2^53 + 1, which a double can't hold exactly; a detour through double would
  // lose the final digit.
  int64_t big = 0;
  ASSERT_TRUE(JsonHelper::ParseInt64(doc, "big", big));
  EXPECT_EQ(9007199254740993LL, big);
  unsigned u32 = 0;
  ASSERT_TRUE(JsonHelper::ParseUint(doc, "u32", u32));
  EXPECT_EQ(4294967295u, u32);

  // For booleans neither the text "true" nor the numbers 1 and 0 will do, unlike ParseInt, which
  // takes true as 1.
  Document texts = Parse("{\"a\":\"true\",\"b\":1,\"c\":0}");
  for (const char* key : {"a", "b", "c"}) {
    bool b = true;
    EXPECT_FALSE(JsonHelper::ParseBool(texts, key, b)) << key;
    EXPECT_TRUE(b);
  }
}

// The last argument decides only whether arrays are written out; objects are written either way
// and null is refused either way. The output is reused from call to call, so a refused read must
// still show the text of the last accepted one.
TEST(JsonHelperTest, ParseStringValueWritesObjectsAndOptionallyArrays) {
  Document doc = Parse(kKinds);
  std::string out = "old";
  EXPECT_TRUE(JsonHelper::ParseStringValue(doc["arr"], out, true));
  EXPECT_EQ("[1,2]", out);
  // Reset because the accepted call has just written "[1,2]", which would hide whether the refusal
  // below changes anything.
  out = "old";
  EXPECT_FALSE(JsonHelper::ParseStringValue(doc["arr"], out, false));
  EXPECT_EQ("old", out);
  EXPECT_TRUE(JsonHelper::ParseStringValue(doc["obj"], out, false));
  EXPECT_EQ("{\"x\":1}", out);
  EXPECT_TRUE(JsonHelper::ParseStringValue(doc["big"], out, false));
  EXPECT_EQ("9007199254740993", out);
  EXPECT_TRUE(JsonHelper::ParseStringValue(doc["neg"], out, false));
  EXPECT_EQ("-1", out);
  EXPECT_TRUE(JsonHelper::ParseStringValue(doc["f"], out, false));
  EXPECT_EQ("false", out);
  EXPECT_TRUE(JsonHelper::ParseStringValue(doc["str"], out, false));
  EXPECT_EQ("text", out);
  EXPECT_FALSE(JsonHelper::ParseStringValue(doc["null"], out, true));
  EXPECT_EQ("text", out);
}

// The vector is replaced, not appended to: three old texts become one, and a second call again
// leaves one.
TEST(JsonHelperTest, ParseObjectValueLeavesExactlyOneText) {
  Document doc = Parse(kKinds);
  std::vector<std::string> texts = {"a", "b", "c"};
  EXPECT_TRUE(JsonHelper::ParseObjectValue(doc["obj"], texts));
  EXPECT_EQ(std::vector<std::string>{"{\"x\":1}"}, texts);
  EXPECT_TRUE(JsonHelper::ParseObjectValue(doc["int"], texts));
  EXPECT_EQ(std::vector<std::string>{"7"}, texts);

  // JSON has no spelling for NaN and the writer refuses it, so this is a value that can't be
  // turned into text. The vector must then keep its earlier content.
  Value nan(std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(JsonHelper::ParseObjectValue(nan, texts));
  EXPECT_EQ(std::vector<std::string>{"7"}, texts);
}

// Unlike ParseInt, these overloads report success for any text, even one without digits, and
// refuse booleans. A true result therefore does not prove that the text was a number.
TEST(JsonHelperTest, FromJsonIntegersTakeNumbersAndTextWithBestEffort) {
  Document doc =
      Parse("{\"n\":300,\"s\":\"300\",\"letters\":\"abc\",\"neg\":-2,\"t\":true,\"d\":2.75,\"big\":5000000000}");
  int i = 9;
  EXPECT_TRUE(JsonHelper::fromJson(doc["n"], &i));
  EXPECT_EQ(300, i);
  EXPECT_TRUE(JsonHelper::fromJson(doc["s"], &i));
  EXPECT_EQ(300, i);
  EXPECT_TRUE(JsonHelper::fromJson(doc["letters"], &i));  // true even when the text is no number
  EXPECT_EQ(0, i);
  i = 9;
  EXPECT_FALSE(JsonHelper::fromJson(doc["t"], &i));
  EXPECT_EQ(9, i);
  // The cast selects the int overload; a bare nullptr would fit several pointer types. A null
  // output is refused, not written through.
  EXPECT_FALSE(JsonHelper::fromJson(doc["n"], static_cast<int*>(nullptr)));

  signed char c = 0;
  EXPECT_TRUE(JsonHelper::fromJson(doc["n"], &c));
  // 300 is 256 + 44, so the low eight bits give 44. The narrowing is silent and the call still
  // returns true.
  EXPECT_EQ(static_cast<signed char>(300), c);  // cut to the width of the type
  short s = 0;
  EXPECT_TRUE(JsonHelper::fromJson(doc["neg"], &s));
  EXPECT_EQ(-2, s);
  unsigned char uc = 0;
  EXPECT_TRUE(JsonHelper::fromJson(doc["s"], &uc));
  EXPECT_EQ(static_cast<unsigned char>(300), uc);
  unsigned short us = 0;
  EXPECT_TRUE(JsonHelper::fromJson(doc["n"], &us));
  EXPECT_EQ(300, us);
  unsigned int ui = 0;
  EXPECT_TRUE(JsonHelper::fromJson(doc["s"], &ui));
  EXPECT_EQ(300u, ui);
  long l = 0;
  // 5000000000 is above 2^32, so this passes only if the value is carried at 64 bits throughout
  // and long itself has 64 bits.
  EXPECT_TRUE(JsonHelper::fromJson(doc["big"], &l));
  EXPECT_EQ(5000000000L, l);
  unsigned long ul = 0;
  EXPECT_TRUE(JsonHelper::fromJson(doc["big"], &ul));
  EXPECT_EQ(5000000000UL, ul);
  // The same for text: one value lies below the 32-bit range and the other is 2^64 - 1, which only
  // an unsigned 64-bit conversion can hold.
  Document text64 = Parse("{\"v\":\"-5000000000\",\"u\":\"18446744073709551615\"}");
  EXPECT_TRUE(JsonHelper::fromJson(text64["v"], &l));
  EXPECT_EQ(-5000000000L, l);
  EXPECT_TRUE(JsonHelper::fromJson(text64["u"], &ul));
  EXPECT_EQ(18446744073709551615UL, ul);
}

// Floating-point outputs take numbers and numeric text but not booleans, bool takes only true and
// false, and std::string takes only text.
TEST(JsonHelperTest, FromJsonOtherTypesTakeOnlyTheirKinds) {
  Document doc = Parse("{\"d\":2.75,\"i\":3,\"s\":\"1.25\",\"t\":true,\"f\":false,\"st\":\"true\",\"txt\":\"x\"}");
  double d = 0;
  EXPECT_TRUE(JsonHelper::fromJson(doc["d"], &d));
  EXPECT_EQ(2.75, d);
  EXPECT_TRUE(JsonHelper::fromJson(doc["i"], &d));
  EXPECT_EQ(3.0, d);
  EXPECT_TRUE(JsonHelper::fromJson(doc["s"], &d));
  EXPECT_EQ(1.25, d);
  EXPECT_FALSE(JsonHelper::fromJson(doc["t"], &d));
  float f = 0;
  EXPECT_TRUE(JsonHelper::fromJson(doc["d"], &f));
  // 2.75 has an exact binary form in both widths, so the comparison needs no tolerance.
  EXPECT_EQ(2.75f, f);

  bool b = false;
  EXPECT_TRUE(JsonHelper::fromJson(doc["t"], &b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(JsonHelper::fromJson(doc["f"], &b));
  EXPECT_FALSE(b);
  // Preset to true so that either refusal below would be noticed if it wrote false.
  b = true;
  EXPECT_FALSE(JsonHelper::fromJson(doc["st"], &b));
  EXPECT_FALSE(JsonHelper::fromJson(doc["i"], &b));
  EXPECT_TRUE(b);

  std::string s = "old";
  // ParseString would turn a number into text; this overload refuses it.
  EXPECT_FALSE(JsonHelper::fromJson(doc["i"], &s));
  EXPECT_EQ("old", s);
  EXPECT_TRUE(JsonHelper::fromJson(doc["txt"], &s));
  EXPECT_EQ("x", s);
}

// The writers append without looking for an existing name, so writing "s" twice leaves two members
// of that name, in call order.
TEST(JsonHelperTest, WritersAppendMembersOfEachKind) {
  Document doc;
  doc.SetObject();
  const char* kept = "referenced";
  EXPECT_TRUE(JsonHelper::toJson("s", std::string("copied"), &doc));
  EXPECT_TRUE(JsonHelper::toJson("r", kept, &doc));
  EXPECT_TRUE(JsonHelper::toJson("i", -5, &doc));
  EXPECT_TRUE(JsonHelper::toJson("l", 5000000000L, &doc));
  EXPECT_TRUE(JsonHelper::toJson("ll", -5000000000LL, &doc));
  EXPECT_TRUE(JsonHelper::toJson("b", true, &doc));
  EXPECT_TRUE(JsonHelper::toJson("f", 0.5f, &doc));
  EXPECT_TRUE(JsonHelper::toJson("d", 0.25, &doc));
  EXPECT_TRUE(JsonHelper::toJson("s", std::string("again"), &doc));
  // Both texts are four bytes with a NUL in second place. Each is cut there, giving the name "k"
  // and the value "v".
  EXPECT_TRUE(JsonHelper::toJson(std::string("k\0ey", 4), std::string("v\0al", 4), &doc));
  EXPECT_EQ(
      "{\"s\":\"copied\",\"r\":\"referenced\",\"i\":-5,\"l\":5000000000,\"ll\":-5000000000,\"b\":true,"
      "\"f\":0.5,\"d\":0.25,\"s\":\"again\",\"k\":\"v\"}",
      Write(doc));
  EXPECT_TRUE(doc["l"].IsInt64());
  // The float is stored as a double; 0.5 is exact in both, so it prints without extra digits.
  EXPECT_TRUE(doc["f"].IsDouble());
}

TEST(JsonHelperTest, BytesRoundTripThroughBase64) {
  Document doc;
  doc.SetObject();
  // The length is given because the first byte is NUL, where a plain literal would end. Three
  // leading bytes and the six of " bytes" make nine, which encode to twelve characters without
  // padding.
  const std::string bytes("\x00\xFF\x10 bytes", 9);
  EXPECT_TRUE(JsonHelper::toJsonBytes("b", bytes, &doc));
  EXPECT_EQ("{\"b\":\"AP8QIGJ5dGVz\"}", Write(doc));
  std::string out;
  EXPECT_TRUE(JsonHelper::fromJsonBytes(doc["b"], &out));
  EXPECT_EQ(bytes, out);

  Document bad = Parse("{\"n\":1,\"s\":\"not base64!\"}");
  // A number, text outside the base64 alphabet and a null output are each refused, and the earlier
  // text stays.
  out = "old";
  EXPECT_FALSE(JsonHelper::fromJsonBytes(bad["n"], &out));
  EXPECT_FALSE(JsonHelper::fromJsonBytes(bad["s"], &out));
  EXPECT_FALSE(JsonHelper::fromJsonBytes(doc["b"], nullptr));
  EXPECT_EQ("old", out);
}

// No elements give an empty text, not "[]". Elements are written in quotes, so a value such as
// INT64_MAX keeps all its digits even in readers that hold numbers as doubles.
TEST(JsonHelperTest, IntVectorToJsonWritesDecimalStrings) {
  EXPECT_EQ("", JsonHelper::IntVectorToJson({}));
  EXPECT_EQ("[\"7\"]", JsonHelper::IntVectorToJson({7}));
  EXPECT_EQ("[\"12\",\"-3\",\"9223372036854775807\"]", JsonHelper::IntVectorToJson({12, -3, INT64_MAX}));
}

// Entries with an empty name or value are dropped, and a dot in a name opens a nested object. An
// empty map gives an empty text, but a map whose entries are all dropped gives "{}".
TEST(JsonHelperTest, StringKeyMapToJsonSkipsEmptiesAndExpandsPaths) {
  EXPECT_EQ("", JsonHelper::StringKeyMapToJson({}));
  EXPECT_EQ("{\"k\":\"v\"}", JsonHelper::StringKeyMapToJson({{"k", "v"}, {"e", ""}}));
  EXPECT_EQ("{\"a\":{\"b\":\"1\"}}", JsonHelper::StringKeyMapToJson({{"a.b", "1"}}));
  EXPECT_EQ("{}", JsonHelper::StringKeyMapToJson({{"", "x"}, {"y", ""}}));
  // The order is that of the map's string keys, compared as text, so "10" comes before "9".
  EXPECT_EQ("{\"10\":\"a\",\"9\":\"b\",\"q\":\"say \\\"hi\\\"\"}",
            JsonHelper::StringKeyMapToJson({{"9", "b"}, {"10", "a"}, {"q", "say \"hi\""}}));
}

// Objects and arrays are kept as their compact JSON text. Numbers, booleans, null, empty texts and
// members with an empty name are left out without failing the rest.
TEST(JsonHelperTest, StringKeyMapFromJsonKeepsTextsObjectsAndArrays) {
  std::map<std::string, std::string> expected = {{"s", "x"}, {"o", "{\"p\":2}"}, {"l", "[1]"}};
  EXPECT_EQ(expected,
            JsonHelper::StringKeyMapFromJson(
                "{\"s\":\"x\",\"n\":1,\"o\":{\"p\":2},\"l\":[1],\"b\":true,\"z\":null,\"e\":\"\",\"\":\"v\"}"));
  // The text must be exactly one object in strict JSON: a trailing comma, text after the end, a
  // comment or single quotes empties the whole result, not just the part concerned.
  for (const char* json : {"", "[1,2]", "\"text\"", "{\"a\":1,}", "{\"a\":\"b\"} x", "// c\n{}", "{'a':'b'}"})
    EXPECT_TRUE(JsonHelper::StringKeyMapFromJson(json).empty()) << json;

  // Valid JSON, but nested 300 arrays deep inside the object; such depth is refused as a whole.
  std::string deep;
  for (int i = 0; i < 300; ++i)
    deep += "[";
  for (int i = 0; i < 300; ++i)
    deep += "]";
  EXPECT_TRUE(JsonHelper::StringKeyMapFromJson("{\"d\":" + deep + "}").empty());
}

}  // namespace
}  // namespace utility
