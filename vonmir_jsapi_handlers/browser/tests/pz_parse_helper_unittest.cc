// The page's JSON parameter text as the directory controller's parameter map: conversions per JSON kind, the
// array flag, first entries kept, rejected texts leaving the map as it was, and the argument-list form.
#include "vonmir_jsapi_handlers/browser/pz_parse_helper.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cef_jsapi/tests/log_capture.h"

namespace pvxv {
namespace {

using Map = std::map<std::string, std::vector<std::string>>;
using Texts = std::vector<std::string>;

// Gives each caller a map of its own, so entries kept from one text cannot hide those of the next.
CPZParseHelper::ArgsPtr_t NewMap(Map initial = {}) {
  return std::make_shared<Map>(std::move(initial));
}

TEST(PzParseHelperTest, EachJsonKindBecomesItsTexts) {
  const struct {
    const char* data;
    bool array_string;
    Map expected;
  } cases[] = {
      {"{}", false, {}},
      {R"({"n":12,"m":-3,"b":true,"f":false,"z":null})",
       false,
       {{"b", {"true"}}, {"f", {"false"}}, {"m", {"-3"}}, {"n", {"12"}}}},
      {R"({"s":"text","big":-9007199254740993,"u":"\u4e2d"})",
       false,
       {{"big", {"-9007199254740993"}}, {"s", {"text"}}, {"u", {"\xe4\xb8\xad"}}}},
      {R"({"o":{"k":[1, "v"], "e":{}}})", false, {{"o", {R"({"k":[1,"v"],"e":{}})"}}}},
      // As json.dumps(o, separators=(',', ':'), ensure_ascii=False) writes the object.
      {R"({"o":{"q":"a\"b\\c\/d\n\t\u0001\u4e2d","n":[1.5,-2,1e3,12345678901234567890],"t":true,"z":null}})",
       false,
       {{"o",
         {"{\"q\":\"a\\\"b\\\\c/d\\n\\t\\u0001\xe4\xb8\xad\",\"n\":[1.5,-2,1000.0,12345678901234567890],"
          "\"t\":true,\"z\":null}"}}}},
      // Texts and names end at their first NUL.
      {R"({"s":"ab\u0000cd","k\u0000x":"v"})", false, {{"k", {"v"}}, {"s", {"ab"}}}},
      {R"({"a":[1,"x",null,[2,3],{"k":true},false]})", false, {{"a", {"1", "x", R"({"k":true})", "false"}}}},
      {R"({"a":[1, "x", null]})", true, {{"a", {R"([1,"x",null])"}}}},
      {R"({"empty":[],"onlyNull":[null],"nested":[[1]]})", false, {{"nested", {}}, {"onlyNull", {}}}},
      {R"({"empty":[]})", true, {{"empty", {"[]"}}}},
      {R"({"k":"first","k":"second"})", false, {{"k", {"first"}}}},
      // Numbers beyond the 64-bit integers keep their own decimal form.
      {R"({"half":1.5,"huge":18446744073709551615})", false, {{"half", {"1.5"}}, {"huge", {"18446744073709551615"}}}},
  };
  // With the flag off, an array becomes one text per element: [1,"x",null,[2,3],{"k":true},false]
  // gives 1, x, {"k":true} and false, dropping the null and the inner array. An array whose
  // elements are all dropped still leaves its key with no texts, but an empty array leaves no key.
  // With the flag on, the array is kept whole as compact JSON, even when empty.
  for (const auto& c : cases) {
    auto map = NewMap();
    EXPECT_TRUE(CPZParseHelper::ParseParamStr(c.data, map, c.array_string)) << c.data;
    // Comparing the whole map also catches keys that should have been left out, such as one whose
    // value is null.
    EXPECT_EQ(c.expected, *map) << c.data;
  }
}

TEST(PzParseHelperTest, KeysComeOutInByteOrder) {
  auto map = NewMap();
  ASSERT_TRUE(CPZParseHelper::ParseParamStr(R"({"n":1,"b":2,"Z":3,"m":4})", map, false));
  Texts keys;
  for (const auto& entry : *map)
    keys.push_back(entry.first);
  // The page's own order n, b, Z, m is lost. Upper case sorts before lower case, as Z is byte 0x5A
  // and b is 0x62.
  EXPECT_EQ((Texts{"Z", "b", "m", "n"}), keys);
}

TEST(PzParseHelperTest, TheCallersEntriesStay) {
  auto map = NewMap({{"access_token", {"mine"}}, {"page", {"1"}}});
  // The map already has page, so the page's 9 is dropped and 1 stays, while size is new and gets
  // added. A page therefore cannot replace an access_token that the caller put in first.
  ASSERT_TRUE(CPZParseHelper::ParseParamStr(R"({"page":"9","size":"20"})", map, false));
  EXPECT_EQ((Map{{"access_token", {"mine"}}, {"page", {"1"}}, {"size", {"20"}}}), *map);
}

TEST(PzParseHelperTest, RejectedTextsLeaveTheMapAsItWas) {
  const char* const rejected[] = {
      "", "{", R"({"a":1,})", R"({"a":1} x)", "{'a':1}", R"({"a":NaN})", "// c\n{}", "[1,2]", R"("text")", "7", "null",
  };
  // Some of these fail late: in {"a":1,} the entry a is complete before the error shows. Nothing
  // may be written to the map until the whole text has been accepted. The last four are valid
  // JSON, but their top level is not an object.
  for (const char* data : rejected) {
    auto map = NewMap({{"kept", {"v"}}});
    EXPECT_FALSE(CPZParseHelper::ParseParamStr(data, map, false)) << data;
    EXPECT_EQ((Map{{"kept", {"v"}}}), *map) << data;
  }
  // The text is valid here, so the refusal comes from the null map alone.
  EXPECT_FALSE(CPZParseHelper::ParseParamStr(R"({"a":1})", nullptr, false));
}

// A page's parameters may name people; the log may be uploaded, so it holds their size only.
TEST(PzParseHelperTest, EveryTextIsLoggedByItsSizeOnly) {
  // Has to exist before the calls whose lines it is to capture.
  jsapi_testing::LogCapture log;
  CPZParseHelper::ParseParamStr(R"({"name":"Quillfeather"})", NewMap(), false);
  CPZParseHelper::ParseParamStr("", NewMap(), false);
  // {"name":"Quillfeather"} is 23 bytes, quotes and braces included. The empty text is rejected
  // but still logged, and comparing the full list rules out a further line that would show the
  // name.
  EXPECT_EQ((Texts{"0 [KPW - ParseParamStr] Output: 23 bytes\n", "0 [KPW - ParseParamStr] Output: 0 bytes\n"}),
            log.Take());
}

TEST(PzParseHelperTest, ArgumentListsNeedExactlyOneItem) {
  // Builds an argument list by index from ready values; with no items it is an empty list, which
  // is a different case from the null one below.
  auto list = [](std::vector<CefRefPtr<CefValue>> items) {
    CefRefPtr<CefListValue> arguments = CefListValue::Create();
    for (size_t i = 0; i < items.size(); ++i)
      arguments->SetValue(i, items[i]);
    return arguments;
  };
  auto text = [](const std::string& value) {
    CefRefPtr<CefValue> item = CefValue::Create();
    item->SetString(value);
    return item;
  };
  CefRefPtr<CefValue> number = CefValue::Create();
  number->SetInt(5);

  auto map = NewMap();
  // ParseParam takes no array flag, and the result shows that it splits arrays into one text per
  // element.
  EXPECT_TRUE(CPZParseHelper::ParseParam(list({text(R"({"a":[1,2]})")}), map));
  EXPECT_EQ((Map{{"a", {"1", "2"}}}), *map);

  // The first item of the "two" row would parse by itself, so it is the count that refuses it. The
  // number is not converted to text, and a null list is refused without being read.
  const struct {
    const char* name;
    CefRefPtr<CefListValue> arguments;
  } refused[] = {
      {"none", list({})},
      {"two", list({text(R"({"a":1})"), text("{}")})},
      {"not text", list({number})},
      {"null list", nullptr},
  };
  for (const auto& c : refused) {
    auto untouched = NewMap();
    EXPECT_FALSE(CPZParseHelper::ParseParam(c.arguments, untouched)) << c.name;
    EXPECT_TRUE(untouched->empty()) << c.name;
  }
}

}  // namespace
}  // namespace pvxv
