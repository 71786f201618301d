// A render process whose bridge router puts `vonmir` into its pages, wired to the browser-side router of
// BridgeTest: page script runs through the real bridge both ways.
#ifndef CEF_JSAPI_RENDER_TESTS_PAGE_BRIDGE_TEST_SUPPORT_H_
#define CEF_JSAPI_RENDER_TESTS_PAGE_BRIDGE_TEST_SUPPORT_H_

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cef_jsapi/render/cef_message_router_renderer_side_impl.h"
#include "cef_jsapi/render/jsapi_sdk_description.h"
#include "cef_jsapi/tests/bridge_test_support.h"
#include "cef_jsapi/tests/log_capture.h"

namespace jsapi_testing {

// The description every page of the test process gets; composed once per process.
inline void RegisterTestSdk() {
  static bool registered = [] {
    for (std::string fragment :
         {R"(,"message": {"listMessage":"0"})", R"(,"event": {"register":"1"})",
          R"(,"app": {"getVersion":"1","getBrowserId":"1","getenv":"1"})",
          R"(,"util": {"appDataDir":"1","tempDir":"1","homeDir":"1","crashRender":"1"})",
          R"(,"deep": {"mid": {"leaf": {"go":"0"}}})", R"(,"net": {"rpc":"1"})", R"(,"platform": {"invokeAPI":"0"})"})
      __RegisterJsaipSdkItemDescription(fragment);
    return true;
  }();
  (void)registered;
}

// The render process's delegate as the web runtime host wires it: context and message events go to the router.
class RouterRenderer : public CefApp, public CefRenderProcessHandler {
 public:
  RouterRenderer()
      : router_(client_zell::CefMessageRouterRendererSide::Create(client_zell::MakeVonmirMessageRouterConfig())) {}
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      frames_[frame->GetIdentifier()] = frame;
    }
    router_->OnContextCreated(browser, frame, context);
  }
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override {
    router_->OnContextReleased(browser, frame, context);
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      received_.push_back(cef_testing::ToJson(message->GetArgumentList()));
    }
    return router_->OnProcessMessageReceived(browser, frame, source_process, message);
  }
  // The items of every message from the browser process so far, as JSON, also those no page waits for.
  std::vector<std::string> TakeReceived() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(received_);
    return taken;
  }
  CefRefPtr<CefFrame> Frame(int64_t frame_id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = frames_.find(frame_id);
    return it == frames_.end() ? nullptr : it->second;
  }
  CefRefPtr<client_zell::CefMessageRouterRendererSide> router() { return router_; }

 private:
  CefRefPtr<client_zell::CefMessageRouterRendererSide> router_;
  std::mutex mutex_;
  std::map<int64_t, CefRefPtr<CefFrame>> frames_;
  std::vector<std::string> received_;
  IMPLEMENT_REFCOUNTING(RouterRenderer);
};

// Runs `code` on the render thread in the page of the render side's frame: its value as JSON, "undefined", or
// "threw: <message>".
inline std::string EvalInPage(CefRefPtr<CefFrame> render_frame, const std::string& code) {
  std::string answer = "no frame";
  if (!render_frame)
    return answer;
  cef_testing::RunOnRenderer([&] {
    CefRefPtr<CefV8Context> context = render_frame->GetV8Context();
    if (!context || !context->Enter()) {
      answer = "no context";
      return;
    }
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    context->Eval("(function(){var v = (" + code + "); return v === undefined ? 'undefined' : JSON.stringify(v);})()",
                  "test://page", 1, result, exception);
    answer = exception ? "threw: " + exception->GetMessage().ToString() : result->GetStringValue().ToString();
    context->Exit();
  });
  return answer;
}

// A family that records what reached it, as "api arguments-as-JSON", and keeps each callback.
class RecordingHandler : public client_zell::CefMessageRouterBrowserSide::Handler {
 public:
  typedef CefRefPtr<client_zell::CefMessageRouterBrowserSide::Callback> CallbackRef;
  bool OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id, const CefString& api_name,
               CefRefPtr<CefListValue> arguments, CallbackRef callback) override {
    queries.push_back(api_name.ToString() + " " + cef_testing::ToJson(arguments));
    callbacks.push_back(callback);
    return true;
  }
  void OnQueryCanceled(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id) override {
    ++canceled;
  }
  std::vector<std::string> queries;
  std::vector<CallbackRef> callbacks;
  int canceled = 0;
};

class PageBridgeTest : public BridgeTest {
 protected:
  void SetUp() override {
    DescribeSdk();
    // The bridge's own tests load pages without the open-API script, which has tests of its own.
    saved_open_api_script_ = client_zell::CEF_V8_OPENAPI_INJECTION_CODE;
    if (!RunsOpenApiScript())
      client_zell::CEF_V8_OPENAPI_INJECTION_CODE = CefString();
    logs_ = std::make_unique<LogCapture>();
    BridgeTest::SetUp();
    page_renderer_ = new RouterRenderer();
    cef_testing::SetRendererApp(page_renderer_.get());
    AddFamilies();
  }
  void TearDown() override {
    RemoveFamilies();
    BridgeTest::TearDown();
    logs_.reset();
    client_zell::CEF_V8_OPENAPI_INJECTION_CODE = saved_open_api_script_;
  }
  virtual bool RunsOpenApiScript() const { return false; }
  // The description of every page of the process, composed once per process.
  virtual void DescribeSdk() { RegisterTestSdk(); }
  // The families the browser process's router holds for the test's length.
  virtual void AddFamilies() {
    for (const char* sdk : {"message", "leaf", "platform"})
      ASSERT_TRUE(router_->AddHandler(sdk, &handler_));
  }
  virtual void RemoveFamilies() {
    for (const char* sdk : {"message", "leaf", "platform"})
      router_->RemoveHandler(sdk);
  }

  CefRefPtr<CefBrowser> OpenPage(const std::string& url = kAppPage) {
    const size_t before = client_->browsers.size();
    EXPECT_TRUE(
        CefBrowserHost::CreateBrowser(CefWindowInfo(), client_.get(), url, CefBrowserSettings(), nullptr, nullptr));
    EXPECT_TRUE(cef_testing::RunUIUntil([&] {
      return client_->browsers.size() > before && !client_->browsers.back()->IsLoading() &&
             page_renderer_->Frame(client_->browsers.back()->GetMainFrame()->GetIdentifier());
    }));
    Settle();
    return client_->browsers.back();
  }
  // Runs `code` in the frame's page and answers its value as JSON, "undefined", or "threw: <message>".
  std::string Page(CefRefPtr<CefFrame> frame, const std::string& code) {
    return EvalInPage(page_renderer_->Frame(frame->GetIdentifier()), code);
  }
  // Every posted hop between the processes runs.
  void Flow() { Settle(); }

  std::unique_ptr<LogCapture> logs_;
  CefString saved_open_api_script_;
  CefRefPtr<RouterRenderer> page_renderer_;
  RecordingHandler handler_;
};

}  // namespace jsapi_testing

#endif  // CEF_JSAPI_RENDER_TESTS_PAGE_BRIDGE_TEST_SUPPORT_H_
