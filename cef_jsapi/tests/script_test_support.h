// A script context of no page, entered for a test's length, over the runtime's script engine.
#ifndef CEF_JSAPI_TESTS_SCRIPT_TEST_SUPPORT_H_
#define CEF_JSAPI_TESTS_SCRIPT_TEST_SUPPORT_H_

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <string>

#include "include/cef_v8.h"
#include "platform/cef/testing/cef_v8_testing.h"

namespace jsapi_testing {

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "vonmir_cef_jsapi_tests";
    static char* argv[] = {name, nullptr};
    // The engine wants an application object, as the client's own would be.
    if (!QCoreApplication::instance())
      new QCoreApplication(argc, argv);
    context_ = cef_testing::CreateScriptContext();
    ASSERT_TRUE(context_->Enter());
  }
  void TearDown() override {
    context_->Exit();
    cef_testing::ReleaseScriptContext(context_);
  }

  CefRefPtr<CefV8Value> Eval(const std::string& code) {
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    context_->Eval(code, "test://script", 1, result, exception);
    EXPECT_FALSE(exception) << code;
    return result;
  }

  CefRefPtr<CefV8Context> context_;
};

}  // namespace jsapi_testing

#endif  // CEF_JSAPI_TESTS_SCRIPT_TEST_SUPPORT_H_
