/*
 * Checks the JSON writer's exact output text, the strict reader's accepted and refused inputs, and
 * that the two agree on a round trip. Values are built or inspected through DictionaryValue and
 * ListValue, and the Write helper turns them into text for comparison. Exact strings matter here:
 * member order, escapes and the spelling of doubles are all part of what is fixed. Both directions
 * have a nesting limit, tested at the limit and one level past it.
 */
#include "base/json/json_reader.h"
#include "base/json/json_writer.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/values.h"

namespace base {
namespace {

// The expectation is not fatal, so after a failed write the caller still gets the string and its
// own comparison fails too.
std::string Write(const Value& value) {
  std::string json;
  EXPECT_TRUE(JSONWriter::Write(value, &json));
  return json;
}

TEST(JSONWriterTest, CompactWithMembersInByteOrder) {
  DictionaryValue dict;
  dict.SetInteger("maxItems", 9);
  dict.SetBoolean("multiple", true);
  // Dots in the key are a path. This creates currentPanelOptions and params inside it, and the
  // next call adds "type" to the same currentPanelOptions.
  dict.SetString("currentPanelOptions.params.cId", "c1");
  dict.SetInteger("currentPanelOptions.type", 4);
  // The dictionary takes ownership of the list; the returned pointer refers to the stored list, so
  // items can still be appended.
  ListValue* types = dict.SetList("panelTypes", std::make_unique<ListValue>());
  types->AppendInteger(5);
  types->AppendInteger(1);
  // Members sort by bytes and not by number or insertion, so "10" comes before "9" and both come
  // before the letters.
  dict.SetString("9", "nine");
  dict.SetString("10", "ten");
  dict.Set("none", std::make_unique<Value>());
  EXPECT_EQ(R"({"10":"ten","9":"nine","currentPanelOptions":{"params":{"cId":"c1"},"type":4},"maxItems":9,)"
            R"("multiple":true,"none":null,"panelTypes":[5,1]})",
            Write(dict));
  EXPECT_EQ("{}", Write(DictionaryValue()));
  EXPECT_EQ("[]", Write(ListValue()));
}

TEST(JSONWriterTest, Escaping) {
  // The input is a std::string because one case contains a NUL. The "<" is escaped so that text
  // such as "</script>" cannot end a script block in a page, and the invalid byte 0xFF comes out
  // as U+FFFD, the bytes EF BF BD.
  struct Case {
    std::string input;
    const char* json;
  } cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x01\x1f\x7f\0", 4), R"("\u0001\u001F\u007F\u0000")"},
      {"</script>", R"("\u003C/script>")"},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"\xe4\xbd\xa0\xe5\xa5\xbd", "\"\xe4\xbd\xa0\xe5\xa5\xbd\""},
      {"bad\xff", "\"bad\xef\xbf\xbd\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.json, Write(Value(c.input))) << c.json;
    DictionaryValue dict;
    // Keys go through the same escaping as values. This setter takes the input as one key and does
    // not split it at dots.
    dict.SetWithoutPathExpansion(c.input, std::make_unique<Value>(1));
    EXPECT_EQ(std::string("{") + c.json + ":1}", Write(dict));
  }
}

// Whole doubles keep a ".0", so 1.0 reads back as a double and not as an integer. NaN has no JSON
// form and is written as 0.0.
TEST(JSONWriterTest, Numbers) {
  EXPECT_EQ("-3", Write(Value(-3)));
  EXPECT_EQ("1.0", Write(Value(1.0)));
  EXPECT_EQ("-0.5", Write(Value(-0.5)));
  EXPECT_EQ("0.1", Write(Value(0.1)));
  EXPECT_EQ("1e+21", Write(Value(1e21)));
  EXPECT_EQ("0.0", Write(Value(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ("true", Write(Value(true)));
}

TEST(JSONWriterTest, RefusesNestingBeyondTheLimit) {
  // Builds exactly depth nested lists. The root is the first level, so the loop starts at 1: depth
  // 3 gives [[[]]]. The raw pointer next stays valid after the move because only ownership passes
  // to the parent.
  auto build = [](int depth) {
    auto root = std::make_unique<ListValue>();
    ListValue* current = root.get();
    for (int i = 1; i < depth; ++i) {
      auto child = std::make_unique<ListValue>();
      ListValue* next = child.get();
      current->Append(std::move(child));
      current = next;
    }
    return root;
  };
  std::string json;
  EXPECT_TRUE(JSONWriter::Write(*build(JSONWriter::kMaxDepth), &json));
  EXPECT_FALSE(JSONWriter::Write(*build(JSONWriter::kMaxDepth + 1), &json));
  // The failed write clears the text left by the successful one before it.
  EXPECT_EQ("", json);
}

TEST(JSONReaderTest, ReadsEveryKindOfValue) {
  std::unique_ptr<Value> value = JSONReader::Read(
      "\xEF\xBB\xBF {\"s\":\"a\\u00e9\\ud83d\\ude00\\n\",\"i\":-12,\"big\":3000000000,\"d\":1.0,\"e\":1e2,"
      "\"b\":false,\"n\":null,\"l\":[1,[2]],\"o\":{\"x\":{}},\"dup\":1,\"dup\":2} ",
      JSON_PARSE_RFC, 200);
  ASSERT_TRUE(value);
  std::unique_ptr<DictionaryValue> dict = DictionaryValue::From(std::move(value));
  ASSERT_TRUE(dict);
  std::string s;
  EXPECT_TRUE(dict->GetString("s", &s));
  EXPECT_EQ("a\xc3\xa9\xf0\x9f\x98\x80\n", s);
  int i = 0;
  EXPECT_TRUE(dict->GetInteger("i", &i));
  EXPECT_EQ(-12, i);
  double d = 0;
  // 3000000000 is above the int maximum of 2147483647, so it is kept as a double and GetInteger
  // refuses it.
  EXPECT_FALSE(dict->GetInteger("big", &i));
  EXPECT_TRUE(dict->GetDouble("big", &d));
  EXPECT_EQ(3000000000.0, d);
  const Value* member = nullptr;
  // The spelling decides the type: a fraction or an exponent makes a double, even where the value
  // is whole.
  ASSERT_TRUE(dict->Get("d", &member));
  EXPECT_TRUE(member->is_double());
  ASSERT_TRUE(dict->Get("e", &member));
  EXPECT_TRUE(member->is_double());
  ASSERT_TRUE(dict->Get("n", &member));
  EXPECT_TRUE(member->is_none());
  // When a key is repeated, the last value wins.
  EXPECT_TRUE(dict->GetInteger("dup", &i));
  EXPECT_EQ(2, i);
  const DictionaryValue* x = nullptr;
  EXPECT_TRUE(dict->GetDictionary("o.x", &x));
  EXPECT_EQ(R"({"b":false,"big":3000000000.0,"d":1.0,"dup":2,"e":100.0,"i":-12,"l":[1,[2]],"n":null,"o":{"x":{}},)"
            "\"s\":\"a\xc3\xa9\xf0\x9f\x98\x80\\n\"}",
            Write(*dict));
}

TEST(JSONReaderTest, AnyValueMayStandAtTheTop) {
  const char* inputs[] = {"1", "\"x\"", "null", "[]", "true", "-0.5"};
  for (const char* input : inputs)
    EXPECT_TRUE(JSONReader::Read(input)) << input;
}

TEST(JSONReaderTest, StrictRejections) {
  // These are std::string objects so that NULs inside them reach the reader; one that stopped at
  // the first NUL would accept "[1]\0". The byte cases cover an overlong NUL (C0 80), an encoded
  // surrogate (ED A0 80) and a code point above U+10FFFF (F4 90 80 80). 22222222222222222222e291
  // is about 2.2e310, too large for a double.
  const std::string rejected[] = {
      "",
      " ",
      "{\"a\":1,}",
      "[1,2,]",
      "{\"a\":1} // comment",
      "/* c */ {}",
      "{'a':1}",
      "{a:1}",
      "[NaN]",
      "[Infinity]",
      "[01]",
      "[1.]",
      "[.5]",
      "[+1]",
      "[1e400]",
      "\"\xff\"",
      "\"\xc0\x80\"",
      "\"\xed\xa0\x80\"",
      "\"tab\there\"",
      "\"\\x41\"",
      "\"\\ud800\"",
      "\"\\udc00\"",
      "{\"\\udc00\":1}",
      "\"\\ud83d\\u0041\"",
      "\"\xf4\x90\x80\x80\"",
      "[22222222222222222222e291]",
      "[-1e309]",
      "{} {}",
      "[1] x",
      std::string("[1]\0", 4),
      std::string("[\"a\0b\"]", 7),
      "{\"a\" 1}",
      "[true",
  };
  for (const std::string& input : rejected)
    EXPECT_FALSE(JSONReader::Read(input)) << input;
}

// Texts that RapidJSON's own full-precision reading gets wrong (5.27e64, 3.05e141, a tiny negative number).
TEST(JSONReaderTest, NumbersReadAsWritten) {
  // Underflow is not an error: 1e-400 reads as zero, whereas 1e400 is refused in the test above.
  struct Case {
    const char* json;
    double expected;
  } cases[] = {
      {"0.0000000000000000000000000", 0.0},
      {"0e+43", 0.0},
      {"-0.0e-400", -0.0},
      {"1e-400", 0.0},
      {"4.9406564584124654e-324", 5e-324},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"0.1", 0.1},
      {"3000000000", 3000000000.0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Value> value = JSONReader::Read(c.json);
    ASSERT_TRUE(value) << c.json;
    double d = -1;
    ASSERT_TRUE(value->GetAsDouble(&d)) << c.json;
    EXPECT_EQ(c.expected, d) << c.json;
    // -0.0 equals 0.0 in the comparison above, so the sign has to be checked separately.
    EXPECT_EQ(std::signbit(c.expected), std::signbit(d)) << c.json;
  }
  // The smallest int still reads as an integer, while one past the largest becomes a double.
  std::unique_ptr<Value> value = JSONReader::Read("-2147483648");
  int i = 0;
  ASSERT_TRUE(value && value->GetAsInteger(&i));
  EXPECT_EQ(std::numeric_limits<int>::min(), i);
  value = JSONReader::Read("2147483648");
  ASSERT_TRUE(value);
  EXPECT_TRUE(value->is_double());
}

TEST(JSONReaderTest, NestingLimit) {
  // Only containers count towards the limit: at limit 1, "[1]" is read and "[[1]]" is refused.
  std::string ok = std::string(200, '[') + std::string(200, ']');
  std::string deep = std::string(201, '[') + std::string(201, ']');
  EXPECT_TRUE(JSONReader::Read(ok, JSON_PARSE_RFC, 200));
  EXPECT_FALSE(JSONReader::Read(deep, JSON_PARSE_RFC, 200));
  EXPECT_FALSE(JSONReader::Read("[[1]]", JSON_PARSE_RFC, 1));
  EXPECT_TRUE(JSONReader::Read("[1]", JSON_PARSE_RFC, 1));
  // Refused before it is built, however deep it goes.
  std::string huge = std::string(1000000, '[') + std::string(1000000, ']');
  EXPECT_FALSE(JSONReader::Read(huge));
}

TEST(JSONReaderTest, WriterOutputReadsBackEqual) {
  DictionaryValue dict;
  // The text holds characters the writer escapes, so the reader must undo each one. 5e-324, the
  // smallest positive double, shows that no precision is lost on the way.
  dict.SetString("text", "<tag> \"q\" \xe2\x80\xa8 \x01");
  dict.SetDouble("pi", 3.141592653589793);
  dict.SetDouble("tiny", 5e-324);
  dict.SetInteger("min", std::numeric_limits<int>::min());
  dict.SetList("l", std::make_unique<ListValue>())->AppendBoolean(false);
  std::string json = Write(dict);
  std::unique_ptr<Value> back = JSONReader::Read(json);
  ASSERT_TRUE(back) << json;
  EXPECT_TRUE(back->Equals(&dict)) << json;
}

}  // namespace
}  // namespace base
