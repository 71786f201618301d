// The client's own page with the `vonmir` object that the registry describes, in a browser process whose
// router holds a new instance of every family of the registry: a family's tests call
// `vonmir.<namespace>.<api>` from page script through the real bridge, and read what the page's callback
// received, the dispatch lines on standard output and the log.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_FAMILY_PAGE_TEST_SUPPORT_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_FAMILY_PAGE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cef_jsapi/render/tests/page_bridge_test_support.h"
#include "vonmir_jsapi_handlers/browser/vonmir_runner.h"

namespace family_testing {

// The items of the reply that cancels a query, as the render process receives them.
inline std::string Canceled(int context_id, int request_id) {
  return "[[" + std::to_string(context_id) + "," + std::to_string(request_id) + "],false," + jsapi_testing::kCanceled +
         "]";
}

// What the page's callback receives for a refusal of the family's own: the 306 object.
inline std::string Refused(const std::string& path) {
  return R"([[{"code":306,"message":")" + path + R"( invalid arguments"}]])";
}

class FamilyPageTest : public jsapi_testing::PageBridgeTest {
 protected:
  static constexpr int kForgedContext = 9999;

  void DescribeSdk() override { client_zell::vonmir_runner::InitMessageHandlersDescription(); }
  void AddFamilies() override {
    client_zell::vonmir_runner::CreateMessageHandlers(families_);
    for (const auto& family : families_)
      ASSERT_TRUE(router_->AddHandler(family.first, family.second));
  }
  void RemoveFamilies() override {
    for (const auto& family : families_) {
      router_->RemoveHandler(family.first);
      delete family.second;
    }
    families_.clear();
  }

  // Opens a page at `url` for Call and Forge; the client's own content by default.
  void OpenFamilyPage(const std::string& url = jsapi_testing::kAppPage) {
    frame_ = OpenPage(url)->GetMainFrame();
    PrepareAnswers(frame_);
  }
  // The page keeps its callbacks' answers for StartCall.
  void PrepareAnswers(CefRefPtr<CefFrame> frame) { ASSERT_EQ(Page(frame, "(window.answers = [], 0)"), "0"); }

  // Calls `vonmir.<api_path>(<arguments>, callback)` in the page and answers, once every hop has run, the
  // argument lists that the callback received as JSON: `[[null,"true"]]`, `[]` when it was never called, or
  // "threw: ..." when the call threw.
  std::string Call(const std::string& api_path, const std::string& arguments = "") {
    StartCapture();
    std::string slot;
    const std::string thrown = StartCall(frame_, api_path, arguments, std::string(), &slot);
    Flow();
    StopCapture();
    return thrown == "0" ? Page(frame_, slot) : thrown;
  }
  // Starts `vonmir.<api_path>(<arguments>, callback)` in the frame's page, whose callback pushes its argument
  // list, or what `view` (a script function of that list) makes of it, to a new slot of `answers`. Answers
  // "0", or "threw: ..." when the call threw; `slot` names the slot.
  std::string StartCall(CefRefPtr<CefFrame> frame, const std::string& api_path, const std::string& arguments,
                        const std::string& view, std::string* slot) {
    *slot = "answers[" + std::to_string(next_slot_++) + "]";
    const std::string answer = view.empty() ? "a" : "(" + view + ")(a)";
    return Page(frame, "(" + *slot + " = [], vonmir." + api_path + "(" + arguments + (arguments.empty() ? "" : ", ") +
                           "function() { var a = Array.prototype.slice.call(arguments); " + *slot + ".push(" + answer +
                           "); }), 0)");
  }

  // Sends what the render process would send for `vonmir.<sdk>.<api>` though the page has no such function
  // (context kForgedContext, request ids from 1), and answers the items of every reply to it, as JSON.
  std::vector<std::string> Forge(const char* sdk, const char* api,
                                 CefRefPtr<CefListValue> arguments = CefListValue::Create()) {
    return Forge(frame_, sdk, api, arguments);
  }
  std::vector<std::string> Forge(CefRefPtr<CefFrame> frame, const char* sdk, const char* api,
                                 CefRefPtr<CefListValue> arguments = CefListValue::Create()) {
    page_renderer_->TakeReceived();
    StartCapture();
    Query(frame, kForgedContext, ++forged_requests_, sdk, api, arguments);
    Flow();
    StopCapture();
    return page_renderer_->TakeReceived();
  }
  int forged_requests() const { return forged_requests_; }

  // What calls wrote to standard output since the last take; only calls capture it, so that a failing check
  // still shows. A take during a call (from a callback of the test's) gets what the call wrote so far.
  std::string TakeOutput() {
    if (capturing_) {
      StopCapture();
      StartCapture();
    }
    std::string taken;
    taken.swap(output_);
    return taken;
  }
  void StartCapture() {
    testing::internal::CaptureStdout();
    capturing_ = true;
  }
  void StopCapture() {
    output_ += testing::internal::GetCapturedStdout();
    capturing_ = false;
  }

  client_zell::vonmir_runner::MessageHandlerMap families_;
  CefRefPtr<CefFrame> frame_;
  std::string output_;
  bool capturing_ = false;
  int next_slot_ = 0;
  int forged_requests_ = 0;
};

}  // namespace family_testing

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_FAMILY_PAGE_TEST_SUPPORT_H_
