/*
 * Checks the browser runtime from the outside: which client callbacks run, in which order and on
 * which thread. Most tests load a page with the fixture's client, trigger something and compare
 * the shared log, whose entries end in "@" and the thread they were made on. Taking the log also
 * empties it, so a test takes it before an action to leave just that action's events. Work is
 * posted between threads, so tests wait for an event or flush a thread before they look.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_command_line.h"
#include "include/cef_crash_util.h"
#include "include/wrapper/cef_closure_task.h"
#include "platform/cef/testing/cef_browser_testing.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/cef/testing/cef_value_json.h"
#include "platform/cef/tests/browser_test_support.h"

namespace {

using cef_test_support::EventLog;
using cef_test_support::RecordingClient;
using cef_test_support::RuntimeTest;
using cef_test_support::TextFactory;
using cef_test_support::TextHandler;
using Events = std::vector<std::string>;

// Gives these tests a suite name of their own; the log, the client and the CreateAndLoad and
// WaitFor helpers are inherited from RuntimeTest.
class BrowserModelTest : public RuntimeTest {};

TEST_F(BrowserModelTest, CreateNavigateAndCloseInOrderOnTheirThreads) {
  ASSERT_TRUE(CefRegisterSchemeHandlerFactory("app", "desktop", new TextFactory(&log_, "<p>desk</p>")));
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client_.get(), "app://desktop/index.html",
                                            CefBrowserSettings(), nullptr, nullptr));
  EXPECT_TRUE(log_.Take().empty());  // nothing happens inside the call
  // The "done" state change is the last event of a load, so the whole sequence is in the log once
  // it appears.
  ASSERT_TRUE(cef_testing::RunUIUntil([this] { return log_.Has("OnLoadingStateChange done@UI"); }));
  CefRefPtr<CefBrowser> browser = client_->browser;
  ASSERT_TRUE(browser);
  const std::string id = std::to_string(browser->GetIdentifier());
  // Compared as one list, so a missing, extra or reordered callback fails the test, as does one on
  // another thread. The navigation is decided on UI, the resource is looked up on IO, and the
  // results come back on UI.
  EXPECT_EQ((Events{"OnAfterCreated " + id + "@UI", "OnBeforeBrowse app://desktop/index.html@UI",
                    "OnLoadingStateChange loading@UI", "GetResourceRequestHandler@IO", "OnBeforeResourceLoad@IO",
                    "GetResourceHandler@IO", "Create app app://desktop/index.html@IO",
                    "OnAddressChange app://desktop/index.html@UI", "OnLoadStart@UI",
                    "OnDocumentAvailableInMainFrame@UI", "OnLoadEnd 200@UI", "OnLoadingStateChange done@UI"}),
            log_.Take());
  EXPECT_GE(browser->GetIdentifier(), 1);
  EXPECT_EQ("<p>desk</p>", cef_testing::GetDocument(browser->GetMainFrame()));
  EXPECT_EQ("app://desktop/index.html", browser->GetMainFrame()->GetURL().ToString());
  EXPECT_TRUE(browser->GetMainFrame()->IsMain());

  browser->GetHost()->CloseBrowser(false);
  // Closing is posted like creating: no callback runs inside the call.
  EXPECT_TRUE(log_.Take().empty());
  ASSERT_TRUE(WaitFor("OnBeforeClose@UI"));
  EXPECT_EQ((Events{"DoClose@UI", "OnBeforeClose@UI"}), log_.Take());
  // `browser` still holds a reference here, so objects outlive the close, but the frame reports
  // itself invalid and the browser is no longer counted.
  EXPECT_FALSE(browser->GetMainFrame()->IsValid());
  EXPECT_EQ(0u, cef_testing::BrowserCount());
  client_->browser = nullptr;
}

TEST_F(BrowserModelTest, WhoServesARequest) {
  // A factory for the exact host goes before the scheme's; the client's own handler before both.
  ASSERT_TRUE(CefRegisterSchemeHandlerFactory("http", "pic.vonmir", new TextFactory(&log_, "exact")));
  ASSERT_TRUE(CefRegisterSchemeHandlerFactory("http", "", new TextFactory(&log_, "any host")));
  // Host matching ignores case and port: "PIC.vonmir:8080" finds the factory registered for
  // "pic.vonmir". The client has no handler of its own yet, so this load compares the two
  // factories alone.
  CefRefPtr<CefBrowser> browser = CreateAndLoad("http://PIC.vonmir:8080/a.png");
  EXPECT_EQ("exact", cef_testing::GetDocument(browser->GetMainFrame()));

  struct Case {
    const char* url;
    const char* document;  // null: the load fails
    const char* error;
  };
  client_->resource_handler = [](CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest> request) {
    return request->GetURL().ToString().find("own") != std::string::npos ? TextHandler("client's own") : nullptr;
  };
  // The https address has a known scheme but no factory and fails with -105; "spotify" is a scheme
  // without any registration and fails with -302.
  const Case cases[] = {
      {"http://other.host/x", "any host", nullptr},
      {"http://pic.vonmir/own", "client's own", nullptr},
      {"https://nobody.serves/", nullptr, "OnLoadError -105 https://nobody.serves/@UI"},
      {"spotify:track:1", nullptr, "OnLoadError -302 spotify:track:1@UI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Drops the previous load's events; otherwise the wait below would be met at once by the old
    // "done" entry.
    log_.Take();
    browser->GetMainFrame()->LoadURL(c.url);
    // A failed load ends with "done" too, so one wait serves both kinds of case.
    ASSERT_TRUE(WaitFor("OnLoadingStateChange done@UI"));
    if (c.document) {
      EXPECT_EQ(c.document, cef_testing::GetDocument(browser->GetMainFrame()));
      EXPECT_EQ(c.url, browser->GetMainFrame()->GetURL().ToString());
    } else {
      EXPECT_TRUE(log_.Has(c.error));
    }
  }
  // Only a scheme nothing knows is offered to the operating system.
  EXPECT_TRUE(log_.Has("OnProtocolExecution spotify:track:1@IO"));

  // A cancelled navigation reaches no resource callback and leaves the page as it was.
  client_->cancel_navigation = true;
  log_.Take();
  browser->GetMainFrame()->LoadURL("http://other.host/y");
  ASSERT_TRUE(WaitFor("OnBeforeBrowse http://other.host/y@UI"));
  // An absence can only be checked after everything had its chance to run. A stray resource
  // callback would run on IO and might post back to UI, so the threads are flushed in that order.
  ASSERT_TRUE(cef_testing::FlushThread(TID_IO));
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ((Events{"OnBeforeBrowse http://other.host/y@UI"}), log_.Take());
  // Still the address of the second case: the two failed loads after it did not replace the page's
  // address either.
  EXPECT_EQ("http://pic.vonmir/own", browser->GetMainFrame()->GetURL().ToString());
}

TEST_F(BrowserModelTest, ResourceLoadsMayContinueLater) {
  ASSERT_TRUE(CefRegisterSchemeHandlerFactory("app", "", new TextFactory(&log_, "late")));
  CefRefPtr<CefRequestCallback> held;
  client_->before_resource_load = [&held](CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>,
                                          CefRefPtr<CefRequestCallback> callback) {
    // Keeps the callback beyond the handler's return; with RV_CONTINUE_ASYNC the load stands still
    // until Continue is called on it.
    held = callback;
    return RV_CONTINUE_ASYNC;
  };
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client_.get(), "app://x/", CefBrowserSettings(), nullptr,
                                            nullptr));
  ASSERT_TRUE(WaitFor("OnBeforeResourceLoad@IO"));
  // Lets the handler finish on IO, so `held` is set before it is read below. It also shows that
  // the load really waits, since the next step would have been logged by then.
  ASSERT_TRUE(cef_testing::FlushThread(TID_IO));
  EXPECT_FALSE(log_.Has("GetResourceHandler@IO"));
  // The join ends the thread before `held` can go out of scope, and shows that Continue returns
  // without waiting for the load.
  std::thread([&held] { held->Continue(true); }).join();  // from any thread
  ASSERT_TRUE(WaitFor("OnLoadEnd 200@UI"));
  EXPECT_EQ("late", cef_testing::GetDocument(client_->browser->GetMainFrame()));

  // Refused: the load fails.
  client_->before_resource_load = [](CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>,
                                     CefRefPtr<CefRequestCallback> callback) {
    // Answers before the handler has returned its "async" result. The runtime has to accept that
    // order too, and false makes the load end with error -3.
    callback->Continue(false);
    return RV_CONTINUE_ASYNC;
  };
  client_->browser->GetMainFrame()->LoadURL("app://x/refused");
  ASSERT_TRUE(WaitFor("OnLoadError -3 app://x/refused@UI"));
}

TEST_F(BrowserModelTest, ProcessMessagesArriveAsSentAndNeverInsideTheSend) {
  CefRefPtr<CefBrowser> browser = CreateAndLoad("about:blank");
  CefRefPtr<CefFrame> sub = cef_testing::AddSubFrame(browser, "child");
  ASSERT_TRUE(sub);
  // The added frame counts as a second frame of the same browser with an identifier of its own.
  EXPECT_NE(sub->GetIdentifier(), browser->GetMainFrame()->GetIdentifier());
  EXPECT_EQ(2u, browser->GetFrameCount());
  log_.Take();

  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("vonmir_jsapi_rpc_msg_id");
  message->GetArgumentList()->SetInt(0, 1);
  message->GetArgumentList()->SetList(1, CefListValue::Create());
  // Sent towards the browser process, so it arrives with the renderer as its source, the 1 in the
  // log entry.
  sub->SendProcessMessage(PID_BROWSER, message);
  EXPECT_TRUE(log_.Take().empty());
  // Changes both a plain value and the nested list after the send but before delivery. The client
  // still receives [1,[]], so the content was fixed at the time of sending.
  message->GetArgumentList()->SetInt(0, 2);
  message->GetArgumentList()->GetList(1)->SetString(0, "changed");
  ASSERT_TRUE(WaitFor("Message vonmir_jsapi_rpc_msg_id from 1@UI"));
  EXPECT_EQ("[1,[]]", cef_testing::ToJson(client_->last_message->GetArgumentList()));
  log_.Take();

  // To the renderer side, from a worker.
  class Renderer : public CefApp, public CefRenderProcessHandler {
   public:
    // One object is both the app and its render process handler, so GetRenderProcessHandler can
    // return itself. Its entries carry "@Renderer" in the log.
    explicit Renderer(EventLog* log) : log_(log) {}
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
    void OnWebKitInitialized() override { log_->Add("OnWebKitInitialized"); }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source_process,
                                  CefRefPtr<CefProcessMessage> message) override {
      log_->Add("Renderer got " + message->GetName().ToString() + " from " + std::to_string(source_process) + " in " +
                frame->GetName().ToString());
      return true;
    }

   private:
    EventLog* log_;
    IMPLEMENT_REFCOUNTING(Renderer);
  };
  cef_testing::SetRendererApp(new Renderer(&log_));
  // There is no wait before this check: OnWebKitInitialized has run by the time SetRendererApp
  // returns.
  EXPECT_EQ((Events{"OnWebKitInitialized@Renderer"}), log_.Take());
  // The task holds its own reference to the frame. The entry then shows source 0, the browser
  // process, and the name of the subframe the message was sent through.
  CefPostTask(TID_FILE,
              [sub] { sub->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("vonmir_jsapi_event_msg_id")); });
  ASSERT_TRUE(WaitFor("Renderer got vonmir_jsapi_event_msg_id from 0 in child@Renderer"));
}

TEST_F(BrowserModelTest, TestControlsReachTheHandlersOnTheirThreads) {
  class Handlers : public RecordingClient,
                   public CefFocusHandler,
                   public CefKeyboardHandler,
                   public CefDownloadHandler {
   public:
    // The handlers below differ on purpose in their answers: some claim the event, some decline
    // it, and some reply through a callback. The checks further down can thus tell a return value
    // from an answer.
    explicit Handlers(EventLog* log) : RecordingClient(log), log_(log) {}
    CefRefPtr<CefFocusHandler> GetFocusHandler() override { return this; }
    CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
    CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
    bool OnConsoleMessage(CefRefPtr<CefBrowser>, cef_log_severity_t level, const CefString& message,
                          const CefString& source, int line) override {
      log_->Add("Console " + std::to_string(level) + " " + message.ToString() + " " + source.ToString() + ":" +
                std::to_string(line));
      return false;
    }
    bool OnSetFocus(CefRefPtr<CefBrowser>, FocusSource) override {
      log_->Add("OnSetFocus");
      return true;
    }
    bool OnPreKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent& event, CefEventHandle, bool*) override {
      log_->Add("OnPreKeyEvent " + std::to_string(event.windows_key_code));
      // Claims the space key alone, 0x20, which is the 32 in the log.
      return event.windows_key_code == 0x20;
    }
    void OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item, const CefString& name,
                          CefRefPtr<CefBeforeDownloadCallback> callback) override {
      // The name offered by the runtime goes into the path, and true asks for the dialog; both
      // come back in the result of FireDownload.
      callback->Continue("/tmp/" + name.ToString(), true);
    }
    bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& url, const CefString&,
                       cef_window_open_disposition_t, bool, const CefPopupFeatures&, CefWindowInfo&,
                       CefRefPtr<CefClient>&, CefBrowserSettings&, CefRefPtr<CefDictionaryValue>&, bool*) override {
      log_->Add("OnBeforePopup " + url.ToString());
      return true;
    }
    bool OnOpenURLFromTab(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& url,
                          cef_window_open_disposition_t disposition, bool) override {
      log_->Add("OnOpenURLFromTab " + std::to_string(disposition));
      // Claims links meant for a new tab. A Ctrl-click arrives with disposition 4, which is one of
      // these two, so FireCtrlClick returns true.
      return disposition == WOD_NEW_FOREGROUND_TAB || disposition == WOD_NEW_BACKGROUND_TAB;
    }
    void OnRenderProcessTerminated(CefRefPtr<CefBrowser>, TerminationStatus status) override {
      log_->Add("OnRenderProcessTerminated " + std::to_string(status));
    }
    bool GetAuthCredentials(CefRefPtr<CefBrowser>, const CefString&, bool is_proxy, const CefString& host, int,
                            const CefString&, const CefString&, CefRefPtr<CefAuthCallback> callback) override {
      log_->Add("GetAuthCredentials " + host.ToString());
      // Credentials go to proxies only; a server's request is declined without touching the
      // callback.
      if (!is_proxy)
        return false;
      callback->Continue("user", "secret");
      return true;
    }
    bool OnQuotaRequest(CefRefPtr<CefBrowser>, const CefString&, int64_t new_size,
                        CefRefPtr<CefRequestCallback> callback) override {
      log_->Add("OnQuotaRequest");
      // The limit itself is still allowed: 20971520 passes and 20971521 is refused. The request
      // counts as handled in both cases, as the callback gets an answer either way.
      callback->Continue(new_size <= 20971520);
      return true;
    }
    bool OnCertificateError(CefRefPtr<CefBrowser>, cef_errorcode_t error, const CefString&, CefRefPtr<CefSSLInfo>,
                            CefRefPtr<CefRequestCallback>) override {
      log_->Add("OnCertificateError " + std::to_string(error));
      // Returns without using the callback, so the result is neither handled nor answered.
      return false;
    }
    bool OnSelectClientCertificate(CefRefPtr<CefBrowser>, bool, const CefString&, int,
                                   const X509CertificateList& certificates,
                                   CefRefPtr<CefSelectClientCertificateCallback> callback) override {
      // Picks the second certificate, so that a runtime which simply took the first would be
      // noticed. With fewer than two it selects none.
      callback->Select(certificates.size() > 1 ? certificates[1] : nullptr);
      return true;
    }

   private:
    EventLog* log_;
  };
  CefRefPtr<Handlers> handlers = new Handlers(&log_);
  // The client has to be replaced before CreateAndLoad, so that the browser is created with these
  // handlers.
  client_ = handlers.get();
  CefRefPtr<CefBrowser> browser = CreateAndLoad("about:blank");
  log_.Take();

  cef_testing::FireTitleChange(browser, "Title");
  // False means that the message was not suppressed; the handler has still logged it.
  EXPECT_FALSE(cef_testing::FireConsoleMessage(browser, LOGSEVERITY_WARNING, "careful", "app://x/a.js", 7));
  EXPECT_TRUE(cef_testing::FireSetFocus(browser, FOCUS_SOURCE_SYSTEM));
  CefKeyEvent space;
  space.windows_key_code = 0x20;
  EXPECT_TRUE(cef_testing::FireKeyEvent(browser, space, nullptr, nullptr));
  EXPECT_TRUE(cef_testing::FirePopup(browser, "http://popup/", true));
  EXPECT_TRUE(cef_testing::FireCtrlClick(browser, "http://link/"));
  cef_testing::FireRendererCrash(browser);
  // No wait is needed: each of these calls has run its handler on UI by the time it returns.
  EXPECT_EQ(
      (Events{"OnTitleChange Title@UI", "Console 3 careful app://x/a.js:7@UI", "OnSetFocus@UI", "OnPreKeyEvent 32@UI",
              "OnBeforePopup http://popup/@UI", "OnOpenURLFromTab 4@UI", "OnRenderProcessTerminated 2@UI"}),
      log_.Take());

  auto certificate = cef_testing::FireCertificateError(browser, ERR_CERT_AUTHORITY_INVALID, "https://x/");
  // In these results `handled` is what the handler returned, and `answered` tells whether its
  // callback was used. `first` holds the first text of the answer, such as the user name.
  EXPECT_FALSE(certificate->handled);
  EXPECT_FALSE(certificate->answered());
  auto proxy = cef_testing::FireAuth(browser, "http://x/", true, "proxy.local", 3128, "realm", "basic");
  EXPECT_TRUE(proxy->handled);
  EXPECT_EQ("user", proxy->first);
  auto server = cef_testing::FireAuth(browser, "http://x/", false, "server.local", 80, "realm", "basic");
  EXPECT_FALSE(server->handled);
  auto small = cef_testing::FireQuotaRequest(browser, "app://x/", 20971520);
  auto large = cef_testing::FireQuotaRequest(browser, "app://x/", 20971521);
  EXPECT_TRUE(small->allowed);
  // A refusal is an answer too: `answered` is true while `allowed` is false, unlike the
  // certificate error above, which got no answer.
  EXPECT_TRUE(large->answered());
  EXPECT_FALSE(large->allowed);
  EXPECT_FALSE(cef_testing::FireProtocolExecution(browser, "spotify:x"));
  auto download = cef_testing::FireDownload(browser, "http://x/f.zip", "f.zip");
  EXPECT_EQ("/tmp/f.zip", download->first);
  EXPECT_TRUE(download->show_dialog);
  auto chosen = cef_testing::FireSelectClientCertificate(browser, false, "h", 443, {"Alice", "Bob"});
  EXPECT_TRUE(chosen->handled);
  EXPECT_EQ("Bob", chosen->first);
  // Certificate errors are reported on UI, the credential, quota and protocol questions on IO. The
  // download and the certificate choice are missing from the list because their handlers log
  // nothing.
  EXPECT_EQ((Events{"OnCertificateError -202@UI", "GetAuthCredentials proxy.local@IO",
                    "GetAuthCredentials server.local@IO", "OnQuotaRequest@IO", "OnQuotaRequest@IO",
                    "GetResourceRequestHandler@IO", "OnProtocolExecution spotify:x@IO"}),
            log_.Take());
}

TEST_F(BrowserModelTest, MediaAccessIsGrantedOnlyByThePermissionHandlerAndOnlyWhatWasAsked) {
  class Permissions : public RecordingClient, public CefPermissionHandler {
   public:
    explicit Permissions(EventLog* log) : RecordingClient(log), log_(log) {}
    CefRefPtr<CefPermissionHandler> GetPermissionHandler() override { return this; }
    bool OnRequestMediaAccessPermission(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& origin,
                                        uint32_t kinds, CefRefPtr<CefMediaAccessCallback> callback) override {
      log_->Add("OnRequestMediaAccessPermission " + origin.ToString() + " " + std::to_string(kinds));
      // Declines without answering the callback, so nothing may be granted.
      if (origin == "https://refused/")
        return false;
      // Grants every kind, more than was asked: the runtime gives only what the page asked for.
      callback->Continue(0xF);
      return true;
    }

   private:
    EventLog* log_;
  };

  // No permission handler: nothing granted.
  CefRefPtr<CefBrowser> plain = CreateAndLoad("about:blank");
  // The plain client offers no permission handler, so the request stays unhandled and unanswered,
  // and the media bits remain 0.
  auto none = cef_testing::FireMediaAccessRequest(plain, plain->GetMainFrame(), "https://a/",
                                                  CEF_MEDIA_PERMISSION_DEVICE_AUDIO_CAPTURE);
  EXPECT_FALSE(none->handled);
  EXPECT_FALSE(none->answered());
  EXPECT_EQ(0u, none->media);
  // The first browser is closed and the close is run on UI before the client is exchanged. After
  // that `client_` means another object, and the old client's browser reference could no longer be
  // dropped through it.
  plain->GetHost()->CloseBrowser(true);
  cef_testing::FlushThread(TID_UI);
  client_->browser = nullptr;

  CefRefPtr<Permissions> permissions = new Permissions(&log_);
  client_ = permissions.get();
  CefRefPtr<CefBrowser> browser = CreateAndLoad("about:blank");
  log_.Take();
  // The two bits together make 3, the number in the log entries below.
  const uint32_t camera_and_mic = CEF_MEDIA_PERMISSION_DEVICE_AUDIO_CAPTURE | CEF_MEDIA_PERMISSION_DEVICE_VIDEO_CAPTURE;
  auto granted = cef_testing::FireMediaAccessRequest(browser, browser->GetMainFrame(), "https://a/", camera_and_mic);
  EXPECT_TRUE(granted->handled);
  // The handler offered 0xF, but 0xF & 3 is 3: the kinds that were not requested are left out.
  EXPECT_EQ(camera_and_mic, granted->media);
  auto refused =
      cef_testing::FireMediaAccessRequest(browser, browser->GetMainFrame(), "https://refused/", camera_and_mic);
  EXPECT_FALSE(refused->handled);
  EXPECT_EQ(0u, refused->media);
  EXPECT_EQ((Events{"OnRequestMediaAccessPermission https://a/ 3@UI",
                    "OnRequestMediaAccessPermission https://refused/ 3@UI"}),
            log_.Take());
}

TEST_F(BrowserModelTest, RecordsWhatTheRuntimeOnlyRecords) {
  CefRefPtr<CefBrowser> browser = CreateAndLoad("about:blank");
  CefRefPtr<CefDictionaryValue> conditions = CefDictionaryValue::Create();
  conditions->SetBool("offline", true);
  conditions->SetDouble("latency", 0);
  // A message id of 0 asks the runtime to choose one, and the first it gives is 1. An id from the
  // caller, such as 9, is kept and returned as it is.
  EXPECT_EQ(1, browser->GetHost()->ExecuteDevToolsMethod(0, "Network.emulateNetworkConditions", conditions));
  EXPECT_EQ(9, browser->GetHost()->ExecuteDevToolsMethod(9, "Page.reload", nullptr));
  // The parameters are recorded as JSON with "latency" before "offline", although they were set
  // the other way round. The double 0 is written as 0.0, and missing parameters appear as
  // "undefined".
  EXPECT_EQ(
      (Events{"1 Network.emulateNetworkConditions {\"latency\":0.0,\"offline\":true}", "9 Page.reload undefined"}),
      cef_testing::GetDevToolsCalls(browser));
  browser->GetHost()->SetAutoResizeEnabled(true, CefSize(20, 20), CefSize(1000, 1000));
  EXPECT_TRUE(cef_testing::IsAutoResizeEnabled(browser));

  EXPECT_FALSE(CefCrashReportingEnabled());
  cef_testing::SetCrashReportingEnabled(true);
  EXPECT_TRUE(CefCrashReportingEnabled());
  CefSetCrashKeyValue("testkey_small1", "value1_small_browser");
  CefSetCrashKeyValue("testkey_small2", "value2_small_browser");
  // Setting a key again replaces its value and moves it to the end: "testkey_small1" was set first
  // but is listed after "testkey_small2".
  CefSetCrashKeyValue("testkey_small1", "again");
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"testkey_small2", "value2_small_browser"},
                                                              {"testkey_small1", "again"}}),
            cef_testing::GetCrashKeys());
  // Back to the state found at the start, since the setting is not tied to this browser and would
  // carry over into later tests.
  cef_testing::SetCrashReportingEnabled(false);

  // Measured as a difference, because the counter may already have counted runs from before this
  // point.
  uint64_t runs = cef_testing::MessageLoopWorkRuns();
  CefDoMessageLoopWork();
  CefDoMessageLoopWork();
  EXPECT_EQ(runs + 2, cef_testing::MessageLoopWorkRuns());
}

}  // namespace
