/*
 * Runs script in the engine and checks that the native CEF V8 interfaces and the page see the same
 * values, calls and errors. The ScriptTest cases share one entered context: code goes in through
 * Eval and comes back as a native value, while values built natively go onto the global object and
 * are read back by evaluating script. Native objects can be created only while a context is
 * current, so those cases depend on the fixture having entered its own. The last test uses no
 * fixture and enters, nests and releases contexts itself.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "include/cef_v8.h"
#include "qt_application.h"
#include "platform/cef/testing/cef_v8_testing.h"

namespace {

using cef_test_support::EnsureApplication;

// A context entered for the test's length.
class ScriptTest : public ::testing::Test {
 protected:
  // Enter makes the context current for the test body. A failed assertion here is fatal, so the
  // body is then skipped.
  void SetUp() override {
    EnsureApplication();
    context_ = cef_testing::CreateScriptContext();
    ASSERT_TRUE(context_->Enter());
  }
  // Exit comes before the release, because a released context is no longer valid.
  void TearDown() override {
    context_->Exit();
    cef_testing::ReleaseScriptContext(context_);
  }

  // Runs code that must not throw. The check is an EXPECT because ASSERT needs a void function,
  // and the message after it is built only on failure, when the exception is known to be set.
  CefRefPtr<CefV8Value> Eval(const std::string& code) {
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    context_->Eval(code, "test://script", 1, result, exception);
    EXPECT_FALSE(exception) << code << ": " << exception->GetMessage().ToString();
    return result;
  }
  // For code that yields a value: the result is used without a null check.
  std::string EvalString(const std::string& code) { return Eval(code)->GetStringValue().ToString(); }

  CefRefPtr<CefV8Context> context_;
};

// The language's own ToInt32, from an independent engine; empty when it cannot run.
std::string NodeInt32(const std::string& literal) {
  // The literal sits inside single quotes for the shell, so it must not contain one. The inner
  // parentheses apply |0 to the whole literal, and dropping stderr keeps a missing node quiet.
  std::string command = "node -e 'console.log((" + literal + ")|0)' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return "";
  char line[64] = {};
  // fgets gives null when the command printed nothing, which becomes the empty string.
  std::string out = fgets(line, sizeof line, pipe) ? line : "";
  pclose(pipe);
  // console.log ends its line with a newline, which would spoil the comparison with
  // std::to_string.
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

// The cases sit on both sides of the int and unsigned int limits, where the class of a number and
// its wrapped value part ways.
TEST_F(ScriptTest, NumberClassesAndInt32WrapFollowTheLanguage) {
  struct Case {
    const char* literal;
    bool is_int;
    bool is_uint;
    int32_t int_value;
  };
  // The int value is the number cut to a whole and wrapped modulo 2^32: 2147483648 - 4294967296
  // gives -2147483648, and -2147483649 + 4294967296 gives 2147483647. The lowest int is written as
  // -2147483647 - 1 because 2147483648 itself does not fit an int. Negative zero counts as neither
  // int nor uint, though it converts to 0.
  const Case cases[] = {
      {"2147483647", true, true, 2147483647},
      {"2147483648", false, true, -2147483647 - 1},
      {"4294967295", false, true, -1},
      {"4294967296", false, false, 0},
      {"-2147483649", false, false, 2147483647},
      {"-0", false, false, 0},
      {"1.5", false, false, 1},
      {"-1", true, false, -1},
      {"NaN", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    CefRefPtr<CefV8Value> value = Eval(c.literal);
    ASSERT_TRUE(value);
    // Every number is a double to the interface, even one that is also an int.
    EXPECT_TRUE(value->IsDouble());
    EXPECT_EQ(c.is_int, value->IsInt());
    EXPECT_EQ(c.is_uint, value->IsUInt());
    EXPECT_EQ(c.int_value, value->GetIntValue());
    const std::string oracle = NodeInt32(c.literal);
    // Without node only the table's own values are checked.
    if (!oracle.empty()) {
      EXPECT_EQ(oracle, std::to_string(value->GetIntValue()));
    }
  }
}

TEST_F(ScriptTest, KindsOfValues) {
  EXPECT_TRUE(Eval("undefined")->IsUndefined());
  EXPECT_TRUE(Eval("null")->IsNull());
  EXPECT_TRUE(Eval("true")->GetBoolValue());
  EXPECT_EQ("x", EvalString("'x'"));
  // A date is also an object, and its string value is what the script's toString gives.
  CefRefPtr<CefV8Value> date = Eval("new Date(0)");
  EXPECT_TRUE(date->IsDate());
  EXPECT_TRUE(date->IsObject());
  EXPECT_EQ(EvalString("new Date(0).toString()"), date->GetStringValue().ToString());
  // The hole still counts towards the length of 3 and reads as undefined.
  CefRefPtr<CefV8Value> array = Eval("[1, , 3]");
  EXPECT_TRUE(array->IsArray());
  EXPECT_EQ(3, array->GetArrayLength());
  EXPECT_TRUE(array->GetValue(1)->IsUndefined());
  EXPECT_EQ(3, array->GetValue(2)->GetIntValue());
  EXPECT_TRUE(Eval("(function () {})")->IsFunction());
}

TEST_F(ScriptTest, ObjectsKeepKeysInTheEnginesOrder) {
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr, nullptr);
  ASSERT_TRUE(object);
  object->SetValue("b", CefV8Value::CreateInt(1), V8_PROPERTY_ATTRIBUTE_NONE);
  object->SetValue("a", CefV8Value::CreateString("s"), V8_PROPERTY_ATTRIBUTE_NONE);
  // DONTENUM keeps this key out of both GetKeys and JSON.stringify below.
  object->SetValue("hidden", CefV8Value::CreateNull(), V8_PROPERTY_ATTRIBUTE_DONTENUM);
  // Only index 1 is set, so index 0 stays empty and JSON.stringify writes it as null.
  CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(2);
  array->SetValue(1, CefV8Value::CreateDouble(2.5));
  object->SetValue("list", array, V8_PROPERTY_ATTRIBUTE_NONE);
  std::vector<CefString> keys;
  ASSERT_TRUE(object->GetKeys(keys));
  std::vector<std::string> names;
  for (const auto& key : keys)
    names.push_back(key.ToString());
  // The keys come in the order they were set, "b" before "a", not sorted.
  EXPECT_EQ((std::vector<std::string>{"b", "a", "list"}), names);
  context_->GetGlobal()->SetValue("o", object, V8_PROPERTY_ATTRIBUTE_NONE);
  EXPECT_EQ("{\"b\":1,\"a\":\"s\",\"list\":[null,2.5]}", EvalString("JSON.stringify(o)"));
}

// Native side of the script function echo: the first argument chooses whether the call returns an
// object, throws or is left unhandled.
class EchoHandler : public CefV8Handler {
 public:
  // The outcome rests on two things: true with an exception text makes the script throw, true with
  // retval returns that value, and false gives undefined. The name is recorded before any return,
  // so refused calls count too.
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    calls.push_back(name.ToString());
    if (arguments.empty())
      return false;
    const std::string mode = arguments[0]->GetStringValue().ToString();
    if (mode == "throw") {
      exception = "handler refused";
      return true;
    }
    if (mode == "unhandled")
      return false;
    // The current context is the one the page runs in: objects may be made here.
    CefRefPtr<CefV8Value> result = CefV8Value::CreateObject(nullptr, nullptr);
    // The count includes the mode argument itself.
    result->SetValue("count", CefV8Value::CreateInt(static_cast<int>(arguments.size())), V8_PROPERTY_ATTRIBUTE_NONE);
    // True only if the script's "this" reached the handler, since the test puts the marker on that
    // object.
    result->SetValue("self", CefV8Value::CreateBool(object->IsObject() && object->HasValue("marker")),
                     V8_PROPERTY_ATTRIBUTE_NONE);
    retval = result;
    return true;
  }

  std::vector<std::string> calls;

  IMPLEMENT_REFCOUNTING(EchoHandler);
};

TEST_F(ScriptTest, NativeFunctionReturnsThrowsOrGivesUndefined) {
  // The test keeps its own reference, so that it can read the recorded calls at the end.
  CefRefPtr<EchoHandler> handler = new EchoHandler;
  CefRefPtr<CefV8Value> function = CefV8Value::CreateFunction("echo", handler.get());
  ASSERT_TRUE(function);
  EXPECT_EQ("echo", function->GetFunctionName().ToString());
  context_->GetGlobal()->SetValue("echo", function, V8_PROPERTY_ATTRIBUTE_NONE);

  EXPECT_EQ("{\"count\":3,\"self\":true}", EvalString("JSON.stringify(echo.call({marker: 1}, 'ok', 2, null))"));
  EXPECT_EQ("caught: handler refused", EvalString("(function () { try { echo('throw'); return 'no'; } catch (e) {"
                                                  " return 'caught: ' + e.message; } })()"));
  EXPECT_TRUE(Eval("echo('unhandled')")->IsUndefined());
  EXPECT_TRUE(Eval("echo()")->IsUndefined());
  // One call each for the object, the throw, the unhandled mode and the empty argument list.
  EXPECT_EQ(4u, handler->calls.size());
  EXPECT_EQ("echo", handler->calls[0]);
}

TEST_F(ScriptTest, ExecuteFunctionPassesThisAndKeepsTheException) {
  CefRefPtr<CefV8Value> add = Eval(
      "(function (a, b) { if (a < 0) throw new Error('negative'); "
      "return a + b + this.base; })");
  CefRefPtr<CefV8Value> self = CefV8Value::CreateObject(nullptr, nullptr);
  self->SetValue("base", CefV8Value::CreateInt(100), V8_PROPERTY_ATTRIBUTE_NONE);
  // The object passed first becomes "this", so the sum is 1 + 2 + 100 = 103.
  CefRefPtr<CefV8Value> sum = add->ExecuteFunction(self, {CefV8Value::CreateInt(1), CefV8Value::CreateInt(2)});
  ASSERT_TRUE(sum);
  EXPECT_EQ(103, sum->GetIntValue());
  EXPECT_FALSE(add->HasException());

  // A throw gives a null result, and the exception is kept on the function value that was called.
  EXPECT_FALSE(add->ExecuteFunction(self, {CefV8Value::CreateInt(-1), CefV8Value::CreateInt(2)}));
  ASSERT_TRUE(add->HasException());
  EXPECT_EQ("negative", add->GetException()->GetMessage().ToString());

  // A function returning an Error object did not throw.
  CefRefPtr<CefV8Value> maker = Eval("(function () { return new Error('made'); })");
  CefRefPtr<CefV8Value> made = maker->ExecuteFunction(nullptr, {});
  ASSERT_TRUE(made);
  EXPECT_FALSE(maker->HasException());
}

// Answers reads of "name" alone; for another name it returns false, which the script sees as
// undefined.
class NameAccessor : public CefV8Accessor {
 public:
  bool Get(const CefString& name, const CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval,
           CefString& exception) override {
    if (name.ToString() != "name")
      return false;
    retval = CefV8Value::CreateString("vonmir");
    return true;
  }
  bool Set(const CefString& name, const CefRefPtr<CefV8Value> object, const CefRefPtr<CefV8Value> value,
           CefString& exception) override {
    ++sets;
    return true;
  }

  // Stays 0 in the test below, because a write to a read-only member must not reach Set.
  int sets = 0;

  IMPLEMENT_REFCOUNTING(NameAccessor);
};

TEST_F(ScriptTest, ReadOnlyMembersRejectWritesInStrictAndSloppyCode) {
  CefRefPtr<NameAccessor> accessor = new NameAccessor;
  CefRefPtr<CefV8Value> sdk = CefV8Value::CreateObject(accessor.get(), nullptr);
  // This form of SetValue takes no value: reads of the member go to the accessor. "version" below
  // holds a plain value instead, so both kinds are tried.
  ASSERT_TRUE(sdk->SetValue("name", V8_ACCESS_CONTROL_DEFAULT, V8_PROPERTY_ATTRIBUTE_READONLY));
  ASSERT_TRUE(sdk->SetValue("other", V8_ACCESS_CONTROL_DEFAULT, V8_PROPERTY_ATTRIBUTE_READONLY));
  sdk->SetValue("version", CefV8Value::CreateInt(1), V8_PROPERTY_ATTRIBUTE_READONLY);
  context_->GetGlobal()->SetValue("sdk", sdk, V8_PROPERTY_ATTRIBUTE_READONLY);

  EXPECT_EQ("vonmir", EvalString("sdk.name"));
  EXPECT_TRUE(Eval("sdk.other")->IsUndefined());

  struct Case {
    const char* write;
    const char* read_back;
    const char* expected;
  };
  const Case cases[] = {
      {"sdk.name = 'x'", "sdk.name", "vonmir"},
      {"sdk.version = 2", "String(sdk.version)", "1"},
      {"sdk = null", "typeof sdk", "object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write);
    Eval(c.write);  // sloppy: ignored
    EXPECT_EQ(c.expected, EvalString(c.read_back));
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    // Strict code must throw where sloppy code ignores the write. The context is called directly
    // because the fixture's Eval treats an exception as a failure.
    EXPECT_FALSE(context_->Eval(std::string("'use strict'; ") + c.write, "", 1, result, exception));
    ASSERT_TRUE(exception);
    EXPECT_EQ(c.expected, EvalString(c.read_back));
  }
  EXPECT_EQ(0, accessor->sets);
  // The accessor's bookkeeping stays out of the page's sight.
  EXPECT_EQ("name,other,version", EvalString("Object.getOwnPropertyNames(sdk).join()"));
}

TEST(ScriptContextTest, ContextsAreEnteredReleasedAndComparedByEngine) {
  EnsureApplication();
  EXPECT_FALSE(CefV8Context::InContext());
  // With no context current there is nowhere to make an object, so the result is null.
  EXPECT_FALSE(CefV8Value::CreateObject(nullptr, nullptr));
  CefRefPtr<CefV8Context> first = cef_testing::CreateScriptContext();
  CefRefPtr<CefV8Context> second = cef_testing::CreateScriptContext();
  EXPECT_FALSE(first->IsSame(second));
  ASSERT_TRUE(first->Enter());
  ASSERT_TRUE(second->Enter());
  EXPECT_TRUE(CefV8Context::GetCurrentContext()->IsSame(second));
  EXPECT_FALSE(first->Exit());  // not the innermost
  EXPECT_TRUE(second->Exit());
  EXPECT_TRUE(CefV8Context::GetCurrentContext()->IsSame(first));
  // Made while first is current, so it belongs to first and must become invalid with it.
  CefRefPtr<CefV8Value> kept = CefV8Value::CreateObject(nullptr, nullptr);
  EXPECT_TRUE(first->Exit());
  EXPECT_FALSE(CefV8Context::InContext());

  cef_testing::ReleaseScriptContext(first);
  EXPECT_FALSE(first->IsValid());
  EXPECT_FALSE(first->Enter());
  EXPECT_FALSE(kept->IsValid());
  EXPECT_FALSE(kept->GetValue("x"));
  // Releasing one context leaves the other usable.
  EXPECT_TRUE(second->IsValid());
}

}  // namespace
