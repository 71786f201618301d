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

// An object that holds itself ends in null at the depth limit instead of recursing without end.
TEST_F(ScriptValueConversionTest, SelfReferenceEndsInNullAtTheLimit) {
  CefRefPtr<CefValue> value = CefV8ValueToCefValue(Eval("var o = {n: 1}; o.self = o; o"));
  int containers = 0;
  CefRefPtr<CefValue> at = value;
  while (at->GetType() == VTYPE_DICTIONARY) {
    ++containers;
    EXPECT_EQ(at->GetDictionary()->GetInt("n"), 1);
    at = at->GetDictionary()->GetValue("self");
  }
  EXPECT_EQ(at->GetType(), VTYPE_NULL);
  EXPECT_EQ(containers, kMaxScriptValueDepth);

  // A list holding itself, and a deep but finite nesting within the limit, are kept whole.
  CefRefPtr<CefValue> list = CefV8ValueToCefValue(Eval("var a = [1]; a.push(a); a"));
  ASSERT_EQ(list->GetType(), VTYPE_LIST);
  CefRefPtr<CefValue> deep = CefV8ValueToCefValue(
      Eval("var d = 'leaf'; for (var i = 0; i < " + std::to_string(kMaxScriptValueDepth) + "; ++i) d = [d]; d"));
  for (int i = 0; i < kMaxScriptValueDepth; ++i) {
    ASSERT_EQ(deep->GetType(), VTYPE_LIST) << i;
    deep = deep->GetList()->GetValue(0);
  }
  EXPECT_EQ(deep->GetString().ToString(), "leaf");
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
