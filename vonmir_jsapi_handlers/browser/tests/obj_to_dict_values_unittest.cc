// Page values against JSON text, base values and variants. JSON texts are compared with golden files that jq
// also reads; the other forms are checked member by member and through the runtime's JSON dumps.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/values.h"
#include "platform/cef/testing/cef_value_json.h"
#include "utility/cef_and_base_value_transformation.h"
#include "vonmir_jsapi_handlers/browser/obj_to_dict.h"
#include "vonmir_jsapi_handlers/browser/tests/json_golden.h"

namespace {

using cef_testing::ToJson;
using client_zell::Variant;
using obj_to_dict_testing::Golden;
using obj_to_dict_testing::GoldenPath;
using obj_to_dict_testing::Jq;
using obj_to_dict_testing::ReadFile;

// Builds a new dictionary on each call, so the text case, the file case and the writer test never
// share one. The null member is there to be left out: the JSON text of this value reads back as
// {"a":1}, not as {"a":1,"b":null}.
CefRefPtr<CefDictionaryValue> IntAndNull() {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  dictionary->SetInt("a", 1);
  dictionary->SetNull("b");
  return dictionary;
}

// The list is filled before SetList, because CEF moves an unowned list into the dictionary and
// invalidates the local reference. A SetInt on numbers after that point would no longer reach the
// value.
CefRefPtr<CefDictionaryValue> NestedList() {
  CefRefPtr<CefListValue> numbers = CefListValue::Create();
  numbers->SetInt(0, 1);
  numbers->SetInt(1, 2);
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  dictionary->SetList("list", numbers);
  return dictionary;
}

// Every kind once, the left-out ones among them.
CefRefPtr<CefDictionaryValue> EveryKind() {
  // The double 1 and the int 1 stand side by side to show whether a conversion keeps them apart.
  // The null and the binary sit before "last", so leaving them out has to move "last" up: five
  // elements here become [1,1,"last"] in the JSON text.
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetDouble(0, 1);
  list->SetInt(1, 1);
  list->SetNull(2);
  list->SetBinary(3, CefBinaryValue::Create("xy", 2));
  list->SetString(4, "last");
  CefRefPtr<CefDictionaryValue> inner = CefDictionaryValue::Create();
  // False and an empty dictionary are real values and must survive, unlike null and binary
  // members. Both stay in the expected text as "flag":false and "empty":{}.
  inner->SetBool("flag", false);
  inner->SetDictionary("empty", CefDictionaryValue::Create());
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  dictionary->SetBinary("binary", CefBinaryValue::Create("xy", 2));
  dictionary->SetDouble("double", -2.5);
  dictionary->SetDictionary("inner", inner);
  dictionary->SetList("list", list);
  // A character outside ASCII and two quotes in one string check the encoding and the escaping
  // together.
  dictionary->SetString("text", u8"\u4e2d \"q\"");
  dictionary->SetBool("yes", true);
  return dictionary;
}

class JsonTextTest : public testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no case runs without a folder of its
  // own.
  void SetUp() override { ASSERT_TRUE(base::CreateNewTempDirectory("objtodict", &dir_)); }
  // The flag makes the deletion recursive, which is needed because the tests leave their JSON
  // files in the folder.
  void TearDown() override { base::DeleteFile(dir_, true); }

  base::FilePath dir_;
};

// The pretty form, checked against the golden text; the file written is that text, and jq reads it as the
// JSON the case expects.
TEST_F(JsonTextTest, MatchesGoldensAndJqReadsThem) {
  // Two lambdas below capture this list by reference, so it has to be declared before the table
  // and outlive the loop. jq reads both elements as 1.
  CefRefPtr<CefListValue> double_and_int = CefListValue::Create();
  double_and_int->SetDouble(0, 1);
  double_and_int->SetInt(1, 1);
  // The text and the write are functions because the path is known only inside the loop. The
  // dictionaries and the empty lists are also built anew at each call, so writing the file does
  // not depend on what making the text did to a value.
  struct Case {
    const char* golden;
    std::function<std::string()> text;
    std::function<void(const std::string& path)> write;
    const char* jq;  // jq's compact reading
  } cases[] = {
      {"int_and_null.json", [] { return convertDictToJson(IntAndNull()); },
       [](const std::string& path) { convertDictToJsonFile(path, IntAndNull()); }, R"({"a":1})"},
      {"nested_list.json", [] { return convertDictToJson(NestedList()); },
       [](const std::string& path) { convertDictToJsonFile(path, NestedList()); }, R"({"list":[1,2]})"},
      {"double_and_int.json", [&] { return convertListToJson(double_and_int); },
       [&](const std::string& path) { convertListToJsonFile(path, double_and_int); }, "[1,1]"},
      {"empty_dict.json", [] { return convertDictToJson(CefDictionaryValue::Create()); },
       [](const std::string& path) { convertDictToJsonFile(path, CefDictionaryValue::Create()); }, "{}"},
      {"empty_list.json", [] { return convertListToJson(CefListValue::Create()); },
       [](const std::string& path) { convertListToJsonFile(path, CefListValue::Create()); }, "[]"},
      {"every_kind.json", [] { return convertDictToJson(EveryKind()); },
       [](const std::string& path) { convertDictToJsonFile(path, EveryKind()); },
       R"({"double":-2.5,"inner":{"empty":{},"flag":false},"list":[1,1,"last"],"text":"中 \"q\"","yes":true})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    EXPECT_EQ(Golden(c.golden), c.text());
    const std::string path = dir_.Append(c.golden).value();
    // A longer file already there is truncated, not overwritten in part.
    ASSERT_TRUE(base::WriteFile(base::FilePath(path), std::string(4096, 'x')));
    c.write(path);
    // The whole file is compared, so one leftover x of the 4096 written before would fail the
    // case.
    EXPECT_EQ(Golden(c.golden), ReadFile(path));
    // jq reads the golden file first: a golden that is not valid JSON shows up here by its status,
    // apart from any fault in the file just written.
    auto golden = Jq(".", GoldenPath(c.golden));
    EXPECT_EQ(0, golden.status) << golden.output;
    EXPECT_EQ(c.jq, golden.output);
    EXPECT_EQ(c.jq, Jq(".", path).output);
  }
}

// The converters do not create a missing parent folder, and the calls must return normally all the
// same. Checking the folder covers both file names at once.
TEST_F(JsonTextTest, MissingFolderLeavesNoFile) {
  const base::FilePath folder = dir_.Append("missing");
  convertDictToJsonFile(folder.Append("dict.json").value(), IntAndNull());
  convertListToJsonFile(folder.Append("list.json").value(), CefListValue::Create());
  EXPECT_FALSE(base::PathExists(folder));
}

// The same values through the writer handed in: a caller can put a page value into a larger document.
TEST_F(JsonTextTest, WritersAppendToTheCallersWriter) {
  // The caller opens and closes the outer array; each writer call adds one complete value to it
  // and leaves the array open for the next. The indentation of four spaces is the default of the
  // caller's PrettyWriter, so the inner values follow the depth they are placed at.
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
  writer.StartArray();
  writeDictToJson(writer, IntAndNull());
  writeListToJson(writer, CefListValue::Create());
  writer.EndArray();
  EXPECT_EQ("[\n    {\n        \"a\": 1\n    },\n    []\n]", std::string(buffer.GetString()));
}

// ---------------------------------------------------------------------------------------------------------------
// Page, base and variant forms.

std::string BaseJson(const base::Value& value) {
  // The text made here is for comparison and is not JSON: keys stand without quotes and strings
  // are not escaped. A dotted key therefore stays visible, with {a.b:1} for one member and
  // {a:{b:1}} for two levels.
  bool flag = false;
  int integer = 0;
  double number = 0;
  std::string text;
  const base::DictionaryValue* dictionary = nullptr;
  const base::ListValue* list = nullptr;
  if (value.is_none())
    return "null";
  if (value.GetAsBoolean(&flag))
    return flag ? "true" : "false";
  if (value.GetAsInteger(&integer))
    return std::to_string(integer);
  // GetAsDouble also accepts integers, so the kind is asked for as well. The prefix keeps the two
  // apart in the result: the integer 3 gives 3, the double gives "double 3.000000".
  if (value.is_double() && value.GetAsDouble(&number))
    return "double " + std::to_string(number);
  if (value.GetAsString(&text))
    return "\"" + text + "\"";
  std::string out;
  if (value.GetAsDictionary(&dictionary)) {
    // The iterator yields stored keys as they are, without splitting them at dots.
    for (base::DictionaryValue::Iterator it(*dictionary); !it.IsAtEnd(); it.Advance())
      out += (out.empty() ? "" : ",") + it.key() + ":" + BaseJson(it.value());
    return "{" + out + "}";
  }
  value.GetAsList(&list);
  for (const auto& element : *list)
    out += (out.empty() ? "" : ",") + BaseJson(*element);
  return "[" + out + "]";
}

// Like BaseJson, but with a letter before each number for its stored kind: a signed 1 gives i1, an
// unsigned 1 gives u1 and a double 1 gives d1.000000. A conversion that changes the kind but not
// the value thus fails the comparison.
std::string VariantText(const Variant& variant) {
  if (variant.isInt64())
    return "i" + std::to_string(variant.asInt64());
  if (variant.isUint64())
    return "u" + std::to_string(variant.asUint64());
  if (variant.isDouble())
    return "d" + std::to_string(variant.asDouble());
  if (variant.isBool())
    return variant.asBool() ? "true" : "false";
  if (variant.isString())
    return "\"" + variant.asConstString() + "\"";
  std::string out;
  if (variant.isArray()) {
    for (const Variant& element : variant.asConstArray())
      out += (out.empty() ? "" : ",") + VariantText(element);
    return "[" + out + "]";
  }
  if (variant.isMap()) {
    for (const auto& [key, member] : variant.asConstMap())
      out += (out.empty() ? "" : ",") + key + ":" + VariantText(member);
    return "{" + out + "}";
  }
  // A kind without a branch above ends here. No expected text contains the mark, so such a value
  // in a result fails its test.
  return "?";
}

TEST(PageValueTest, DottedKeysNestOnlyInBaseDictionaries) {
  CefRefPtr<CefDictionaryValue> page = CefDictionaryValue::Create();
  // The base conversion treats the dot as a path and makes two levels, while the variant
  // conversion keeps "a.b" as a single key.
  page->SetInt("a.b", 1);
  EXPECT_EQ("{a:{b:1}}", BaseJson(*CefDictValueToDict(page)));
  EXPECT_EQ("{a.b:i1}", VariantText(*client_zell::CefDictToVariant(page)));
  // "a" comes first and is then replaced by the dictionary that "a.b" needs.
  page->SetString("a", "text");
  page->SetBool("c.d.e", true);
  EXPECT_EQ("{a:{b:1},c:{d:{e:true}}}", BaseJson(*CefDictValueToDict(page)));

  base::DictionaryValue base_dict;
  // Storing without path expansion is what gets a literal dot into a base key. On the way to a
  // page the key stays whole, so a dotted page key that went through the base form comes back
  // nested, not as it was.
  base_dict.SetWithoutPathExpansion("x.y", std::make_unique<base::Value>(2));
  EXPECT_EQ(R"({"x.y":2})", ToJson(utility::FromeBaseDictionaryValue(base_dict)));
}

TEST(PageValueTest, LeftOutListElements) {
  // Page to base and variant: later elements move up.
  CefRefPtr<CefListValue> page = CefListValue::Create();
  // The string at index 2 follows a null and lands at index 1 of both results; the binary at the
  // end simply disappears.
  page->SetInt(0, 1);
  page->SetNull(1);
  page->SetString(2, "x");
  page->SetBinary(3, CefBinaryValue::Create("b", 1));
  EXPECT_EQ(R"([1,"x"])", BaseJson(*CefListValueToList(page)));
  EXPECT_EQ(R"([i1,"x"])", VariantText(*client_zell::CefListToVariant(page)));

  // Base and variant to page: a gap stays as null, nothing is added at the end.
  struct Case {
    std::vector<int> base;  // 0 stands for a null member
    const char* page;
  } cases[] = {{{1, 0, 2}, "[1,null,2]"}, {{1, 2, 0}, "[1,2]"}, {{0, 0}, "[]"}, {{0, 5}, "[null,5]"}};
  // A skipped member still counts as a position. For {1, 0, 2} the 2 is set at index 2 and index 1
  // is filled with null, while in {1, 2, 0} nothing is set after the gap, so the list ends at two
  // elements.
  for (const Case& c : cases) {
    base::ListValue base_list;
    Variant::Array array;
    for (int element : c.base) {
      // Zero is the marker for a gap, so the integer 0 cannot be a case here. The gap is a none
      // value in the base list and an empty function in the variant array; both must give the same
      // page text.
      base_list.Append(element ? std::make_unique<base::Value>(element) : std::make_unique<base::Value>());
      array.push_back(element ? Variant(static_cast<long>(element)) : Variant(Variant::Function()));
    }
    EXPECT_EQ(c.page, ToJson(utility::FromeBaseListValue(base_list)));
    EXPECT_EQ(c.page, ToJson(client_zell::VariantToCefList(Variant(array))));
  }
}

// Page strings reach a variant up to their first NUL, and variant map keys reach a page so; a variant string
// reaches a page whole.
TEST(PageValueTest, PageStringsAndVariantKeysEndAtNul) {
  // The length is passed because the string would otherwise end at the NUL and hold just "a".
  const std::string with_nul("a\0b", 3);
  CefRefPtr<CefDictionaryValue> page = CefDictionaryValue::Create();
  page->SetString("s", with_nul);
  // This key is cut to "a" on the way to the variant, and the value "a\0b" of "s" is cut to "a"
  // too, so one dictionary covers both a key and a value.
  page->SetString(with_nul, "key");
  EXPECT_EQ(R"({a:"key",s:"a"})", VariantText(*client_zell::CefDictToVariant(page)));

  Variant::Map map{{with_nul, Variant(with_nul)}};
  EXPECT_EQ(R"({"a":"a\u0000b"})", ToJson(client_zell::VariantToCefDict(Variant(map))));
  CefRefPtr<CefListValue> list = client_zell::VariantToCefList(Variant(Variant::Array{Variant(with_nul)}));
  EXPECT_EQ(with_nul, list->GetString(0).ToString());
  CefRefPtr<CefDictionaryValue> dictionary = client_zell::VariantToCefDict(Variant(map));
  EXPECT_EQ(with_nul, dictionary->GetString("a").ToString());
  // Base strings keep every character.
  std::string text;
  ASSERT_TRUE(CefDictValueToDict(page)->GetString("s", &text));
  EXPECT_EQ(with_nul, text);
}

TEST(PageValueTest, PageIntegersStayIntegers) {
  CefRefPtr<CefListValue> page = CefListValue::Create();
  page->SetInt(0, -7);
  // The smallest 32-bit integer checks the edge of the range. The double 3 that follows must stay
  // a double although it is a whole number.
  page->SetInt(1, INT32_MIN);
  page->SetDouble(2, 3);
  EXPECT_EQ("[i-7,i-2147483648,d3.000000]", VariantText(*client_zell::CefListToVariant(page)));
  EXPECT_EQ("[-7,-2147483648,double 3.000000]", BaseJson(*CefListValueToList(page)));
}

// A 64-bit integer reaches a page whole: an int while it fits, a double while a double holds it exactly, its
// decimal text beyond.
TEST(PageValueTest, SixtyFourBitIntegersAreNeverCut) {
  // The cases stand on both sides of each limit: 2147483647 is the last int and 2147483648 becomes
  // a double; 9007199254740992, which is 2^53, is the last double and the next integer becomes
  // text. 4294967297 is 2^32 + 1, which would turn into 1 if cut to 32 bits. INT64_MIN is a power
  // of two that a double could hold, yet text is expected: the limit is the size of the number,
  // not a test of the single value.
  struct Case {
    Variant value;
    const char* page;
  } cases[] = {
      {Variant(2147483647L), "2147483647"},
      {Variant(-2147483648L), "-2147483648"},
      {Variant(2147483648L), "2147483648.0"},
      {Variant(-2147483649L), "-2147483649.0"},
      {Variant(4294967297L), "4294967297.0"},
      {Variant(4294967297UL), "4294967297.0"},
      {Variant(5000000000L), "5e+09"},  // the dump's shortest form of the double
      {Variant(1700000000123L), "1700000000123.0"},
      {Variant(9007199254740992L), "9007199254740992.0"},
      {Variant(-9007199254740992L), "-9007199254740992.0"},
      {Variant(9007199254740993L), "\"9007199254740993\""},
      {Variant(9007199254740993UL), "\"9007199254740993\""},
      {Variant(INT64_MAX), "\"9223372036854775807\""},
      {Variant(INT64_MIN), "\"-9223372036854775808\""},
      {Variant(UINT64_MAX), "\"18446744073709551615\""},
      {Variant(0UL), "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const std::string expected = std::string("[") + c.page + "]";
    // Each value goes through a list, a dictionary and the direct call, and the three must agree
    // on its form.
    EXPECT_EQ(expected, ToJson(client_zell::VariantToCefList(Variant(Variant::Array{c.value}))));
    EXPECT_EQ(std::string(R"({"n":)") + c.page + "}",
              ToJson(client_zell::VariantToCefDict(Variant(Variant::Map{{"n", c.value}}))));
    // The direct functions are separate for signed and unsigned, so the stored kind picks one. The
    // table holds nothing but integers, hence anything not signed is unsigned.
    const Variant& value = c.value;
    CefRefPtr<CefValue> direct =
        value.isInt64() ? utility::Int64ToPageValue(value.asInt64()) : utility::Uint64ToPageValue(value.asUint64());
    EXPECT_EQ(c.page, ToJson(direct));
  }
}

TEST(PageValueTest, VariantMapToPage) {
  Variant::Map map{{"n", Variant(-1L)},
                   {"u", Variant(4294967297UL)},
                   {"d", Variant(2.5)},
                   {"b", Variant(true)},
                   {"s", Variant("x")},
                   {"f", Variant(Variant::Function([](client_zell::VariantPtr) {}))},
                   {"a", Variant(Variant::Array{Variant(1L), Variant(Variant::Map{{"k", Variant(false)}})})}};
  // The function "f" has no page form and is missing without a null in its place. The value of "u"
  // is beyond an int and arrives as a double, and the map inside the array shows that nested
  // values are converted by the same rules.
  EXPECT_EQ(R"({"a":[1,{"k":false}],"b":true,"d":2.5,"n":-1,"s":"x","u":4294967297.0})",
            ToJson(client_zell::VariantToCefDict(Variant(map))));
}

// An empty container of the other kind throws as well, so it is never taken for an empty result. A
// caller that does not know the kind has to check it or catch the exception.
TEST(PageValueTest, WrongVariantKindThrows) {
  EXPECT_THROW(client_zell::VariantToCefDict(Variant(Variant::Array{})), client_zell::bad_variant_access);
  EXPECT_THROW(client_zell::VariantToCefList(Variant(Variant::Map{})), client_zell::bad_variant_access);
  EXPECT_THROW(client_zell::VariantToCefDict(Variant(1L)), client_zell::bad_variant_access);
}

// What survives each trip: page to variant and back keeps the page value; page to base and back too.
TEST(PageValueTest, RoundTripsKeepEveryKindTheyHold) {
  CefRefPtr<CefDictionaryValue> page = EveryKind();
  page->Remove("binary");
  // Removes the binary at index 3 before the null at index 2. In the other order "last" would have
  // moved to index 3 and been removed instead of the binary. GetList refers to the data inside
  // page, so both removals change page itself.
  page->GetList("list")->Remove(3);
  page->GetList("list")->Remove(2);
  const std::string expected =
      R"({"double":-2.5,"inner":{"empty":{},"flag":false},"list":[1.0,1,"last"],"text":"中 \"q\"","yes":true})";
  // A fatal check, because the comparisons below mean nothing if the starting value differs. The
  // list holds 1.0 next to 1, so both trips must also keep a whole double apart from an int.
  ASSERT_EQ(expected, ToJson(page));
  EXPECT_EQ(expected, ToJson(client_zell::VariantToCefDict(*client_zell::CefDictToVariant(page))));
  EXPECT_EQ(expected, ToJson(utility::FromeBaseDictionaryValue(*CefDictValueToDict(page))));
  // The sources are left as they were.
  EXPECT_EQ(expected, ToJson(page));
}

}  // namespace
