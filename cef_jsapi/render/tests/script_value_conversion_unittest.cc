#include <gtest/gtest.h>

#include <string>

#include "cef_jsapi/render/cefvalue_to_v8value.h"
#include "cef_jsapi/render/v8value_to_cefvalue.h"
#include "cef_jsapi/tests/script_test_support.h"
#include "platform/cef/testing/cef_value_json.h"

namespace client_zell {
namespace {

using cef_testing::ToJson;

class ScriptValueConversionTest : public jsapi_testing::ScriptTest {
 protected:
  std::string FromScript(const std::string& code) { return ToJson(CefV8ValueToCefValue(Eval(code))); }
  // The value converted into the page, read back by the page as JSON.
  std::string InPage(CefRefPtr<CefValue> value) {
    context_->GetGlobal()->SetValue("converted", CefValueToCefV8Value(value), V8_PROPERTY_ATTRIBUTE_NONE);
    return Eval("JSON.stringify([converted])")->GetStringValue().ToString();
  }
};

TEST_F(ScriptValueConversionTest, PageValuesBecomeMessageValues) {
  struct Case {
    std::string script;
    std::string expected;  // ints print bare, doubles with a fraction
  } cases[] = {
      {"undefined", "null"},
      {"null", "null"},
      {"(function() {})", "null"},
      {"true", "true"},
      {"0", "0"},
      {"2147483647", "2147483647"},
      {"2147483648", "-2147483648"},
      {"4294967295", "-1"},
      {"4294967296", "4294967296.0"},
      {"-2147483648", "-2147483648"},
      {"-2147483649", "-2147483649.0"},
      {"1.5", "1.5"},
      {"'x'", R"("x")"},
      {"[]", "[]"},
      {"[1, , 3]", "[1,null,3]"},
      {"({})", "{}"},
      {"({a: 1, b: [true, 'x', null], f: function() {}})", R"({"a":1,"b":[true,"x",null],"f":null})"},
      {"({list: [[]], inner: {u: undefined}})", R"({"inner":{"u":null},"list":[[]]})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FromScript(c.script), c.expected) << c.script;

  EXPECT_EQ(ToJson(CefV8DictToCefDictValue(Eval("({n: 2.5, s: 's'})"))), R"({"n":2.5,"s":"s"})");
  EXPECT_EQ(ToJson(CefV8ArrayToCefListValue(Eval("[undefined, 'a']"))), R"([null,"a"])");
}

TEST_F(ScriptValueConversionTest, DateBecomesTheRuntimesDateText) {
  CefRefPtr<CefV8Value> date = Eval("new Date(0)");
  CefRefPtr<CefValue> value = CefV8ValueToCefValue(date);
  ASSERT_EQ(value->GetType(), VTYPE_STRING);
  EXPECT_EQ(value->GetString().ToString(), date->GetStringValue().ToString());
  EXPECT_FALSE(value->GetString().empty());
}

// Every value in the tree, containers included.
size_t CountValues(CefRefPtr<CefValue> value) {
  size_t count = 1;
  if (value->GetType() == VTYPE_DICTIONARY) {
    CefRefPtr<CefDictionaryValue> dictionary = value->GetDictionary();
    CefDictionaryValue::KeyList keys;
    dictionary->GetKeys(keys);
    for (const CefString& key : keys)
      count += CountValues(dictionary->GetValue(key));
  } else if (value->GetType() == VTYPE_LIST) {
    CefRefPtr<CefListValue> list = value->GetList();
    for (size_t i = 0; i < list->GetSize(); ++i)
      count += CountValues(list->GetValue(i));
  }
  return count;
}

// A container met again inside itself is a cycle and becomes null there; an object held in two places that
// do not hold each other is converted in both.
TEST_F(ScriptValueConversionTest, ACycleEndsInNullWhereItRepeats) {
  struct Case {
    std::string script;
    std::string expected;
  } cases[] = {
      {"var o = {n: 1}; o.self = o; o", R"({"n":1,"self":null})"},
      {"var a = [1]; a.push(a); a", "[1,null]"},
      {"var o = {}; o.a = o; o.b = o; o", R"({"a":null,"b":null})"},
      {"var x = {y: {z: [0]}}; x.y.z.push(x, x.y); x", R"({"y":{"z":[0,null,null]}})"},
      {"var s = {v: 1}; ({a: s, b: [s, s], c: {d: s}})", R"({"a":{"v":1},"b":[{"v":1},{"v":1}],"c":{"d":{"v":1}}})"},
      {"var t = {v: 2}; var p = {u: t}; [p, p, t]", R"([{"u":{"v":2}},{"u":{"v":2}},{"v":2}])"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FromScript(c.script), c.expected) << c.script;
  EXPECT_EQ(ToJson(CefV8DictToCefDictValue(Eval("var d = {}; d.me = d; d"))), R"({"me":null})");
  EXPECT_EQ(ToJson(CefV8ArrayToCefListValue(Eval("var l = [[]]; l[0].push(l); l"))), "[[null]]");
}

// Nesting within the depth limit is kept whole; one level more ends in null.
TEST_F(ScriptValueConversionTest, NestingEndsInNullPastTheDepthLimit) {
  for (int levels : {kMaxScriptValueDepth, kMaxScriptValueDepth + 1}) {
    CefRefPtr<CefValue> deep = CefV8ValueToCefValue(
        Eval("var d = 'leaf'; for (var i = 0; i < " + std::to_string(levels) + "; ++i) d = [d]; d"));
    for (int i = 0; i < kMaxScriptValueDepth; ++i) {
      ASSERT_EQ(deep->GetType(), VTYPE_LIST) << levels << " " << i;
      deep = deep->GetList()->GetValue(0);
    }
    if (levels == kMaxScriptValueDepth)
      EXPECT_EQ(deep->GetString().ToString(), "leaf");
    else
      EXPECT_EQ(deep->GetType(), VTYPE_NULL);
  }
}

// An object shared by both halves at every level doubles the tree per level: depth 18 would be half a million
// values. One conversion takes on a bounded number; the first half is whole, what passes the count is null.
TEST_F(ScriptValueConversionTest, SharedObjectsTakeOnABoundedNumberOfValues) {
  const std::string diamond = "var o = {leaf: 1}; for (var i = 0; i < 18; ++i) o = {a: o, b: o}; o";
  CefRefPtr<CefValue> value = CefV8ValueToCefValue(Eval(diamond));
  const size_t count = CountValues(value);
  EXPECT_LE(count, kMaxScriptValueNodes);
  EXPECT_GT(count, kMaxScriptValueNodes / 2);
  CefRefPtr<CefValue> first = value;
  CefRefPtr<CefValue> last = value;
  for (int i = 0; i < 18; ++i) {
    ASSERT_EQ(first->GetType(), VTYPE_DICTIONARY) << i;
    first = first->GetDictionary()->GetValue("a");
    if (last->GetType() == VTYPE_DICTIONARY)
      last = last->GetDictionary()->GetValue("b");
  }
  EXPECT_EQ(ToJson(first), R"({"leaf":1})");
  EXPECT_EQ(last->GetType(), VTYPE_NULL);

  // A page call's arguments share one count.
  CefV8ValueList arguments = {Eval(diamond), Eval(diamond), Eval("'tail'")};
  CefRefPtr<CefListValue> converted = CefV8ValuesToCefListValue(arguments, 3);
  ASSERT_EQ(3u, converted->GetSize());
  size_t total = 0;
  for (size_t i = 0; i < converted->GetSize(); ++i)
    total += CountValues(converted->GetValue(i));
  EXPECT_LE(total, kMaxScriptValueNodes);
  EXPECT_EQ(converted->GetString(2).ToString(), "tail");
}

// An array whose slots alone pass the count is refused before it is sized, and no container after it is read.
TEST_F(ScriptValueConversionTest, AHugeArrayBecomesNullUnread) {
  EXPECT_EQ(FromScript("({small: [1], big: new Array(2000000000), after: [2], n: 3})"),
            R"({"after":null,"big":null,"n":3,"small":[1]})");
  EXPECT_EQ(ToJson(CefV8ArrayToCefListValue(Eval("new Array(2000000000)"))), "[]");
  const std::string fits = "new Array(" + std::to_string(kMaxScriptValueNodes - 1) + ")";
  EXPECT_EQ(CefV8ValueToCefValue(Eval(fits))->GetList()->GetSize(), kMaxScriptValueNodes - 1);
}

TEST_F(ScriptValueConversionTest, MessageValuesBecomePageValues) {
  CefRefPtr<CefBinaryValue> binary = CefBinaryValue::Create("ab", 2);
  CefRefPtr<CefDictionaryValue> with_binary = CefDictionaryValue::Create();
  with_binary->SetBinary("blob", binary);
  with_binary->SetList("empty", CefListValue::Create());
  CefRefPtr<CefValue> dictionary = CefValue::Create();
  dictionary->SetDictionary(with_binary);
  EXPECT_EQ(InPage(dictionary), R"([{"blob":null,"empty":[]}])");

  CefRefPtr<CefListValue> items = CefListValue::Create();
  items->SetInt(0, 1);
  items->SetDouble(1, 2.5);
  items->SetString(2, "s");
  items->SetBool(3, false);
  items->SetNull(4);
  CefRefPtr<CefValue> list = CefValue::Create();
  list->SetList(items);
  EXPECT_EQ(InPage(list), R"([[1,2.5,"s",false,null]])");
  EXPECT_TRUE(Eval("Array.isArray(converted) && converted.length === 5")->GetBoolValue());

  CefRefPtr<CefV8Value> integer = CefValueToCefV8Value(items->GetValue(0));
  EXPECT_TRUE(integer->IsInt());
  EXPECT_TRUE(CefValueToCefV8Value(nullptr)->IsNull());
  EXPECT_TRUE(CefValueToCefV8Value(CefValue::Create())->IsNull());
}

}  // namespace
}  // namespace client_zell
