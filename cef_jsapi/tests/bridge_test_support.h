// A browser process wired as the web runtime host wires it (every process message and navigation reaches the
// router first) over the runtime stand-in, with the render process's end recorded: tests send what a page's
// renderer sends and read what comes back.
#ifndef CEF_JSAPI_TESTS_BRIDGE_TEST_SUPPORT_H_
#define CEF_JSAPI_TESTS_BRIDGE_TEST_SUPPORT_H_

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "biz/biz_others/web_constants.h"
#include "cef_jsapi/browser/cef_message_router_browser_side_impl.h"
#include "cef_jsapi/browser/jsapi_origin_policy.h"
#include "cef_jsapi/cef_jsapi_protocol.h"
#include "cef_jsapi/render/cefvalue_to_v8value.h"
#include "include/cef_app.h"
#include "include/cef_client.h"
#include "include/cef_display_handler.h"
#include "include/cef_render_process_handler.h"
#include "include/cef_scheme.h"
#include "include/wrapper/cef_stream_resource_handler.h"
#include "platform/cef/testing/cef_browser_testing.h"
#include "platform/cef/testing/cef_renderer_testing.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/cef/testing/cef_value_json.h"

namespace jsapi_testing {

using client_zell::CefMessageRouterBrowserSide;
using client_zell::CefMessageRouterBrowserSideImpl;

inline const std::string kAppPage = biz::URL_APP_DESKTOP + "web_content/index.html";
inline const char kCanceled[] = "[-1,\"The query has been canceled\"]";

// The render process's end: what it received from the browser process, as "browser-id name items", and what a
// page would see of each reply's results once they are script values, as JSON. It keeps the render-side frames
// so that tests send from there, as the renderer does.
class RendererEnd : public CefApp, public CefRenderProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_[frame->GetIdentifier()] = frame;
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    const std::string seen = InPage(frame, message->GetArgumentList()->GetValue(2));
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(std::to_string(browser->GetIdentifier()) + " " + message->GetName().ToString() + " " +
                        cef_testing::ToJson(message->GetArgumentList()));
    page_.push_back(seen);
    return true;
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(received_);
    return taken;
  }
  std::vector<std::string> TakePage() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(page_);
    return taken;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_.size();
  }
  // The render side's frame of that id, or null.
  CefRefPtr<CefFrame> Frame(int64_t frame_id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = frames_.find(frame_id);
    return it == frames_.end() ? nullptr : it->second;
  }

 private:
  static std::string InPage(CefRefPtr<CefFrame> frame, CefRefPtr<CefValue> results) {
    CefRefPtr<CefV8Context> context = frame->GetV8Context();
    if (!results || !context || !context->Enter())
      return "no context";
    context->GetGlobal()->SetValue("bridgeResults", client_zell::CefValueToCefV8Value(results),
                                   V8_PROPERTY_ATTRIBUTE_NONE);
    CefRefPtr<CefV8Value> json;
    CefRefPtr<CefV8Exception> exception;
    context->Eval("JSON.stringify(bridgeResults)", "test://page", 1, json, exception);
    context->Exit();
    return json ? json->GetStringValue().ToString() : "threw";
  }

  std::mutex mutex_;
  std::vector<std::string> received_;
  std::vector<std::string> page_;
  std::map<int64_t, CefRefPtr<CefFrame>> frames_;
  IMPLEMENT_REFCOUNTING(RendererEnd);
};

class PageFactory : public CefSchemeHandlerFactory {
 public:
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                       const CefString& scheme_name, CefRefPtr<CefRequest> request) override {
    std::string page = "<p>page</p>";
    return new CefStreamResourceHandler("text/html", CefStreamReader::CreateForData(&page[0], page.size()));
  }
  IMPLEMENT_REFCOUNTING(PageFactory);
};

// The browser process's client as the web runtime host wires it: every process message and every navigation
// reaches the router first.
class Client : public CefClient, public CefLifeSpanHandler, public CefRequestHandler, public CefDisplayHandler {
 public:
  explicit Client(CefRefPtr<CefMessageRouterBrowserSide> router) : router_(router) {}
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override { browsers.push_back(browser); }
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                      bool user_gesture, bool is_redirect) override {
    router_->OnBeforeBrowse(browser, frame);
    return false;
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    const bool handled = router_->OnProcessMessageReceived(browser, frame, source_process, message);
    if (!handled) {
      unhandled.push_back(message->GetName().ToString());
      unhandled_items.push_back(cef_testing::ToJson(message->GetArgumentList()));
    }
    return handled;
  }

  bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, cef_log_severity_t level, const CefString& message,
                        const CefString& source, int line) override {
    console.push_back(std::to_string(browser->GetIdentifier()) + " " + message.ToString());
    return true;
  }

  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override {
    titles[browser->GetIdentifier()] = title.ToString();
  }

  std::vector<CefRefPtr<CefBrowser>> browsers;
  std::map<int, std::string> titles;  // by browser id, on the UI thread
  std::vector<std::string> console;   // "browser-id message", on the UI thread
  std::vector<std::string> unhandled;
  std::vector<std::string> unhandled_items;  // each unhandled message's items, as JSON

 private:
  CefRefPtr<CefMessageRouterBrowserSide> router_;
  IMPLEMENT_REFCOUNTING(Client);
};

// The client, recording the addresses its pages open in new windows and refusing each: the client's own handler
// opens them.
class PopupRecordingClient : public Client {
 public:
  using Client::Client;
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                     const CefString& target_frame_name, CefLifeSpanHandler::WindowOpenDisposition target_disposition,
                     bool user_gesture, const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                     CefRefPtr<CefDictionaryValue>& extra_info, bool* no_javascript_access) override {
    popups.push_back(target_url.ToString());
    return true;
  }
  std::vector<std::string> popups;  // on the UI thread
};

// Families are added by each test.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loaded pages get script contexts, which want an application object as the client's own would be.
    static int qt_argc = 1;
    static char qt_name[] = "vonmir_bridge_tests";
    static char* qt_argv[] = {qt_name, nullptr};
    if (!QCoreApplication::instance())
      new QCoreApplication(qt_argc, qt_argv);
    char* argv[] = {const_cast<char*>("/opt/app/run"), nullptr};
    ASSERT_TRUE(CefInitialize(CefMainArgs(1, argv), CefSettings(), nullptr, nullptr));
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory(biz::SCHEME_APP, biz::DOMAIN_DESKTOP_VONMIR, new PageFactory()));
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "outside.example", new PageFactory()));
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory("http", biz::DOMAIN_DESKTOP_VONMIR, new PageFactory()));
    renderer_ = new RendererEnd();
    cef_testing::SetRendererApp(renderer_.get());
    router_ = new CefMessageRouterBrowserSideImpl(client_zell::MakeVonmirMessageRouterConfig());
    client_ = new Client(router_.get());
  }
  void TearDown() override {
    for (auto& browser : client_->browsers)
      browser->GetHost()->CloseBrowser(true);
    cef_testing::FlushThread(TID_IO);
    cef_testing::FlushThread(TID_UI);
    client_->browsers.clear();
    CefShutdown();
    client_zell::SetJsapiTrustedHosts({});
  }

  CefRefPtr<CefBrowser> Open(const std::string& url) {
    const size_t before = client_->browsers.size();
    EXPECT_TRUE(
        CefBrowserHost::CreateBrowser(CefWindowInfo(), client_.get(), url, CefBrowserSettings(), nullptr, nullptr));
    EXPECT_TRUE(cef_testing::RunUIUntil([&] {
      return client_->browsers.size() > before && !client_->browsers.back()->IsLoading() &&
             renderer_->Frame(client_->browsers.back()->GetMainFrame()->GetIdentifier());
    }));
    return client_->browsers.back();
  }

  // What the renderer would send for `vonmir.<sdk>.<api>(arguments...)`.
  void Query(CefRefPtr<CefFrame> frame, int context_id, int request_id, const char* sdk, const char* api,
             CefRefPtr<CefListValue> arguments = CefListValue::Create()) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("vonmir_jsapi_rpc_msg_id");
    client_zell::add_cef_protocol_values(message->GetArgumentList(), context_id, request_id);
    client_zell::add_render_vonmir_protocol_values(message->GetArgumentList(), sdk, api);
    message->GetArgumentList()->SetList(2, arguments);
    SendFromRenderer(frame, message);
  }
  void Cancel(CefRefPtr<CefFrame> frame, int context_id, int request_id) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("vonmir_jsapi_rpc_msg_cancel_id");
    client_zell::add_cef_protocol_values(message->GetArgumentList(), context_id, request_id);
    SendFromRenderer(frame, message);
  }
  // From the render side's frame of the same id, on the render thread; a frame without a script context (a
  // sub-frame) sends from the browser side's object.
  void SendFromRenderer(CefRefPtr<CefFrame> frame, CefRefPtr<CefProcessMessage> message) {
    CefRefPtr<CefFrame> render_frame = renderer_->Frame(frame->GetIdentifier());
    if (!render_frame) {
      frame->SendProcessMessage(PID_BROWSER, message);
      return;
    }
    cef_testing::RunOnRenderer([render_frame, message] { render_frame->SendProcessMessage(PID_BROWSER, message); });
  }
  // Lets every posted hop (message, answer, reply, delivery in the render process) run.
  void Settle() {
    for (int i = 0; i < 4; ++i) {
      cef_testing::FlushThread(TID_UI);
      cef_testing::FlushThread(TID_RENDERER);
    }
  }
  std::vector<std::string> Replies(size_t count) {
    EXPECT_TRUE(cef_testing::RunUIUntil([&] { return renderer_->Count() >= count; }));
    Settle();
    return renderer_->Take();
  }
  std::string Reply(CefRefPtr<CefBrowser> browser, const std::string& items) {
    return std::to_string(browser->GetIdentifier()) + " vonmir_jsapi_rpc_msg_id " + items;
  }
  std::string Refusal(CefRefPtr<CefBrowser> browser, int context_id, int request_id) {
    return Reply(browser,
                 "[[" + std::to_string(context_id) + "," + std::to_string(request_id) + "],false," + kCanceled + "]");
  }

  CefRefPtr<RendererEnd> renderer_;
  CefRefPtr<CefMessageRouterBrowserSideImpl> router_;
  CefRefPtr<Client> client_;
};

}  // namespace jsapi_testing

#endif  // CEF_JSAPI_TESTS_BRIDGE_TEST_SUPPORT_H_
