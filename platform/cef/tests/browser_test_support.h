// A recording client and a runtime set up per test, for the browser model's tests.
#ifndef CEF_TESTS_BROWSER_TEST_SUPPORT_H_
#define CEF_TESTS_BROWSER_TEST_SUPPORT_H_

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "include/cef_app.h"
#include "include/cef_client.h"
#include "include/cef_parser.h"
#include "include/cef_scheme.h"
#include "include/wrapper/cef_stream_resource_handler.h"
#include "platform/cef/testing/cef_task_testing.h"

namespace cef_test_support {

// The first match wins, and a thread that is none of these four gives "other", so an event always
// carries a suffix.
inline const char* ThreadName() {
  if (CefCurrentlyOn(TID_UI))
    return "UI";
  if (CefCurrentlyOn(TID_IO))
    return "IO";
  if (CefCurrentlyOn(TID_FILE_BACKGROUND))
    return "FILE";
  if (CefCurrentlyOn(TID_RENDERER))
    return "Renderer";
  return "other";
}

// Events as "what@thread", in the order they came, from any thread.
class EventLog {
 public:
  // The thread name is looked up in the caller's own thread, so the suffix tells where the
  // callback ran and not where the log is read. Add("DoClose") on the UI thread stores
  // "DoClose@UI".
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event + "@" + ThreadName());
  }
  // Swapping empties the log under the lock, so two calls in a row give the events and then an
  // empty vector, and an event added meanwhile lands in one result or the next.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(events_);
    return taken;
  }
  // Compares whole stored strings, so the caller must include the suffix: "OnLoadEnd 200@UI" can
  // match, "OnLoadEnd 200" cannot. Events already removed by Take are not found.
  bool Has(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& e : events_) {
      if (e == event)
        return true;
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

inline CefRefPtr<CefResourceHandler> TextHandler(const std::string& text, const std::string& mime = "text/html") {
  // CreateForData wants a pointer to non-const bytes, hence a copy of the const text. For an empty
  // text &copy[0] is still valid and points at the terminator, with size 0.
  std::string copy = text;
  return new CefStreamResourceHandler(mime, CefStreamReader::CreateForData(&copy[0], copy.size()));
}

// Answers each request with the same text, whatever its URL. The log is borrowed, so it must
// outlive the last reference to the factory.
class TextFactory : public CefSchemeHandlerFactory {
 public:
  TextFactory(EventLog* log, const std::string& text) : log_(log), text_(text) {}
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                       const CefString& scheme_name, CefRefPtr<CefRequest> request) override {
    log_->Add("Create " + scheme_name.ToString() + " " + request->GetURL().ToString());
    return TextHandler(text_);
  }

 private:
  EventLog* log_;
  const std::string text_;
  IMPLEMENT_REFCOUNTING(TextFactory);
};

// Records every callback; answers can be set per test.
class RecordingClient : public CefClient,
                        public CefLifeSpanHandler,
                        public CefLoadHandler,
                        public CefDisplayHandler,
                        public CefRequestHandler,
                        public CefResourceRequestHandler {
 public:
  // The client does not own the log; it must stay alive for as long as a callback can still
  // arrive.
  explicit RecordingClient(EventLog* log) : log_(log) {}

  // CEF asks the client for each handler and skips the callbacks of one that is null. Returning
  // this here brings them all to the one object, and so into the one log.
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    // The process id is logged as a number, so a message "ping" from the renderer reads "Message
    // ping from 1" before the suffix.
    log_->Add("Message " + message->GetName().ToString() + " from " + std::to_string(source_process));
    last_message = message;
    return true;
  }

  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
    log_->Add("OnAfterCreated " + std::to_string(browser->GetIdentifier()));
    // The parameter hides the field, hence this->. CreateAndLoad polls this field to learn that
    // the browser exists, and TearDown uses it to close the browser.
    this->browser = browser;
  }
  bool DoClose(CefRefPtr<CefBrowser> browser) override {
    log_->Add("DoClose");
    // False lets CEF go on with its normal closing of the browser.
    return false;
  }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override { log_->Add("OnBeforeClose"); }

  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack, bool canGoForward) override {
    log_->Add(std::string("OnLoadingStateChange ") + (isLoading ? "loading" : "done"));
  }
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, TransitionType transition_type) override {
    log_->Add("OnLoadStart");
  }
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override {
    log_->Add("OnLoadEnd " + std::to_string(httpStatusCode));
  }
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                   const CefString& errorText, const CefString& failedUrl) override {
    log_->Add("OnLoadError " + std::to_string(errorCode) + " " + failedUrl.ToString());
  }

  void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) override {
    log_->Add("OnAddressChange " + url.ToString());
  }
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override {
    log_->Add("OnTitleChange " + title.ToString());
  }

  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                      bool user_gesture, bool is_redirect) override {
    // Logged before the answer is given, so a cancelled navigation shows up in the log too.
    log_->Add("OnBeforeBrowse " + request->GetURL().ToString());
    return cancel_navigation;
  }
  CefRefPtr<CefResourceRequestHandler> GetResourceRequestHandler(CefRefPtr<CefBrowser> browser,
                                                                 CefRefPtr<CefFrame> frame,
                                                                 CefRefPtr<CefRequest> request, bool is_navigation,
                                                                 bool is_download, const CefString& request_initiator,
                                                                 bool& disable_default_handling) override {
    log_->Add("GetResourceRequestHandler");
    // Returning the client routes the three resource callbacks below to it; with null they would
    // not be called here. The disable_default_handling flag keeps the value it came with.
    return this;
  }
  void OnDocumentAvailableInMainFrame(CefRefPtr<CefBrowser> browser) override {
    log_->Add("OnDocumentAvailableInMainFrame");
  }

  ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback) override {
    log_->Add("OnBeforeResourceLoad");
    // An unset std::function tests as false, so a test that sets no hook gets RV_CONTINUE and the
    // load goes on.
    return before_resource_load ? before_resource_load(browser, frame, request, callback) : RV_CONTINUE;
  }
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request) override {
    log_->Add("GetResourceHandler");
    // Null means that no handler is supplied here and the request loads in the default way.
    return resource_handler ? resource_handler(browser, frame, request) : nullptr;
  }
  void OnProtocolExecution(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                           bool& allow_os_execution) override {
    log_->Add("OnProtocolExecution " + request->GetURL().ToString());
  }

  // True makes OnBeforeBrowse cancel each navigation from then on, until the test sets it back.
  bool cancel_navigation = false;
  // The callback reads this hook without a lock, on whichever thread CEF calls it, so set it
  // before the load that should meet it begins.
  std::function<ReturnValue(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>,
                            CefRefPtr<CefRequestCallback>)>
      before_resource_load;
  std::function<CefRefPtr<CefResourceHandler>(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>)>
      resource_handler;
  CefRefPtr<CefBrowser> browser;  // UI thread
  // Holds just the newest message; an earlier one is known only by its name in the log.
  CefRefPtr<CefProcessMessage> last_message;

 private:
  EventLog* log_;
  IMPLEMENT_REFCOUNTING(RecordingClient);
};

// Initialises the runtime for one test and shuts it down after.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An argument vector ends with a null entry that the count of 1 leaves out. The cast is needed
    // because argv holds pointers to non-const characters.
    char* argv[] = {const_cast<char*>("/opt/app/run"), nullptr};
    ASSERT_TRUE(CefInitialize(CefMainArgs(1, argv), CefSettings(), nullptr, nullptr));
    client_ = new RecordingClient(&log_);
  }
  void TearDown() override {
    // The field stays null in a test that never created a browser, and then there is nothing to
    // close. True forces the close, so a page cannot hold it up.
    if (client_->browser)
      client_->browser->GetHost()->CloseBrowser(true);
    // The IO thread goes first: what its tasks post to the UI thread is then queued in time for
    // the UI flush.
    cef_testing::FlushThread(TID_IO);
    cef_testing::FlushThread(TID_UI);
    // CEF wants references to its objects released before CefShutdown, and the client would
    // otherwise keep this one until the fixture is destroyed.
    client_->browser = nullptr;
    CefShutdown();
  }

  // Creates a browser for `url` and pumps until its load has finished.
  CefRefPtr<CefBrowser> CreateAndLoad(const std::string& url) {
    // Success means just that creation was started; the browser itself arrives later through
    // OnAfterCreated. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value.
    EXPECT_TRUE(
        CefBrowserHost::CreateBrowser(CefWindowInfo(), client_.get(), url, CefBrowserSettings(), nullptr, nullptr));
    // The null check must come first, since the browser may not exist yet when polling starts. If
    // the wait fails, the returned reference can be null.
    EXPECT_TRUE(cef_testing::RunUIUntil([this] { return client_->browser && !client_->browser->IsLoading(); }));
    return client_->browser;
  }
  // The event needs its thread suffix, as in Has. One that is already in the log ends the wait at
  // once, so call Take first when waiting for a repeat.
  bool WaitFor(const std::string& event) {
    return cef_testing::RunUIUntil([this, event] { return log_.Has(event); });
  }

  // Declared before client_ and therefore destroyed after it, which keeps the client's raw pointer
  // to the log valid.
  EventLog log_;
  CefRefPtr<RecordingClient> client_;
};

}  // namespace cef_test_support

#endif  // CEF_TESTS_BROWSER_TEST_SUPPORT_H_
