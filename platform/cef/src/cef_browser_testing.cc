/*
 * Raises browser events at a client's handlers on behalf of tests and reads back what the
 * in-process model has recorded. An event goes from the browser through its host to the client and
 * then to the matching handler; a missing client or handler means no call. Handlers that answer
 * through a callback get a Recorder, which fills an Answer shared with the test, possibly after
 * the firing function has returned. UI events run directly on the calling thread, while
 * authentication, quota and protocol events are posted to the IO thread and waited for.
 * Runtime-wide records live in RuntimeState and are accessed under its mutex.
 */
#include "platform/cef/testing/cef_browser_testing.h"

#include "browser_impl.h"
#include "include/cef_client.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/cef/testing/cef_value_json.h"
#include "renderer.h"
#include "runtime_state.h"
#include "task_threads.h"

namespace cef_testing {
namespace {

using cef_internal::BrowserImpl;
using cef_internal::FrameImpl;
using cef_internal::RuntimeState;

// Null in, null out: a null browser or one created without a client both give null, so callers
// need a single check before asking for a handler.
CefRefPtr<CefClient> ClientOf(CefRefPtr<CefBrowser> browser) {
  return browser ? browser->GetHost()->GetClient() : nullptr;
}

CefRefPtr<CefRequestHandler> RequestHandlerOf(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<CefClient> client = ClientOf(browser);
  return client ? client->GetRequestHandler() : nullptr;
}

// The downcast is unchecked and holds only for frames made by this browser model. A null frame
// stays null, so callers test for that before using the result.
FrameImpl* FrameOf(CefRefPtr<CefFrame> frame) {
  return static_cast<FrameImpl*>(frame.get());
}

// One callback object for every kind of answer a handler can give.
class Recorder : public CefRequestCallback,
                 public CefAuthCallback,
                 public CefBeforeDownloadCallback,
                 public CefSelectClientCertificateCallback,
                 public CefMediaAccessCallback {
 public:
  // `media_asked`: the kinds a media access request asked for; a grant never goes beyond them.
  explicit Recorder(std::shared_ptr<Answer> answer, uint32_t media_asked = 0)
      : answer_(answer), media_asked_(media_asked) {}

  // Each answer also raises `calls`, which lets a test tell "not answered yet" (0) from "refused"
  // (1 with `allowed` false) and notice a callback used twice.
  void Continue(bool allow) override {
    std::lock_guard<std::mutex> lock(answer_->mutex);
    ++answer_->calls;
    answer_->allowed = allow;
  }
  void Continue(const CefString& username, const CefString& password) override {
    std::lock_guard<std::mutex> lock(answer_->mutex);
    ++answer_->calls;
    answer_->allowed = true;
    answer_->first = username.ToString();
    answer_->second = password.ToString();
  }
  void Continue(const CefString& download_path, bool show_dialog) override {
    std::lock_guard<std::mutex> lock(answer_->mutex);
    ++answer_->calls;
    answer_->allowed = true;
    answer_->first = download_path.ToString();
    answer_->show_dialog = show_dialog;
  }
  void Select(CefRefPtr<CefX509Certificate> cert) override {
    std::lock_guard<std::mutex> lock(answer_->mutex);
    ++answer_->calls;
    // Selecting no certificate still counts as an answer: `calls` goes up, `allowed` is false and
    // `first` is empty. Otherwise `first` names the chosen subject.
    answer_->allowed = cert != nullptr;
    answer_->first = cert ? cert->GetSubject()->GetDisplayName().ToString() : std::string();
  }
  void Continue(uint32_t allowed_permissions) override {
    std::lock_guard<std::mutex> lock(answer_->mutex);
    ++answer_->calls;
    // Masks the grant with what was asked. If 1 was asked and the handler grants 3, 3 & 1 leaves 1
    // and the request is allowed; a grant of 2 leaves 0, which counts as a refusal.
    answer_->media = allowed_permissions & media_asked_;
    answer_->allowed = answer_->media != 0;
  }
  // One override serves the callback bases that declare Cancel. It leaves `allowed` as it was, so
  // a cancelled answer is told by `cancelled`.
  void Cancel() override {
    std::lock_guard<std::mutex> lock(answer_->mutex);
    ++answer_->calls;
    answer_->cancelled = true;
  }

 private:
  // Shared with the test, so a handler may keep the callback and answer later, even if the test
  // has let go of its own pointer.
  const std::shared_ptr<Answer> answer_;
  const uint32_t media_asked_;
  IMPLEMENT_REFCOUNTING(Recorder);
};

class Principal : public CefX509CertPrincipal {
 public:
  explicit Principal(const std::string& name) : name_(name) {}
  CefString GetDisplayName() override { return name_; }
  CefString GetCommonName() override { return name_; }
  CefString GetLocalityName() override { return CefString(); }
  CefString GetStateOrProvinceName() override { return CefString(); }
  CefString GetCountryName() override { return CefString(); }

 private:
  const std::string name_;
  IMPLEMENT_REFCOUNTING(Principal);
};

// Subject and issuer are the same principal object, as in a self-signed certificate, and both show
// the one name given.
class Certificate : public CefX509Certificate {
 public:
  explicit Certificate(const std::string& subject) : subject_(new Principal(subject)) {}
  CefRefPtr<CefX509CertPrincipal> GetSubject() override { return subject_; }
  CefRefPtr<CefX509CertPrincipal> GetIssuer() override { return subject_; }

 private:
  const CefRefPtr<CefX509CertPrincipal> subject_;
  IMPLEMENT_REFCOUNTING(Certificate);
};

// A fixed picture of a download that has just begun: it stays in progress with nothing received,
// whatever the handler does with its callback.
class DownloadItem : public CefDownloadItem {
 public:
  DownloadItem(const std::string& url, const std::string& name) : url_(url), name_(name) {}
  bool IsValid() override { return true; }
  bool IsInProgress() override { return true; }
  bool IsComplete() override { return false; }
  bool IsCanceled() override { return false; }
  int64_t GetTotalBytes() override { return -1; }
  int64_t GetReceivedBytes() override { return 0; }
  uint32_t GetId() override { return 1; }
  CefString GetURL() override { return url_; }
  CefString GetSuggestedFileName() override { return name_; }
  CefString GetMimeType() override { return CefString(); }
  CefString GetFullPath() override { return CefString(); }

 private:
  const std::string url_, name_;
  IMPLEMENT_REFCOUNTING(DownloadItem);
};

// Runs `work` on the IO thread and waits for it.
void OnIO(const std::function<void()>& work) {
  // A closure posted here may refer to the caller's locals only because the flush below keeps the
  // caller waiting until the work has run.
  CefPostTask(TID_IO, cef_base::Closure(work));
  FlushThread(TID_IO);
}

}  // namespace

void SetRendererApp(CefRefPtr<CefApp> app) {
  RuntimeState* state = RuntimeState::Get();
  {
    // The lock ends with this block, before the renderer is started and flushed, so the state
    // mutex is not held while waiting for another thread.
    std::lock_guard<std::mutex> lock(state->mutex);
    state->renderer_app = app;
  }
  cef_internal::renderer::Start(app);
  FlushThread(TID_RENDERER);
}

std::string GetDocument(CefRefPtr<CefFrame> frame) {
  return frame ? FrameOf(frame)->document() : std::string();
}

std::string GetDocumentMimeType(CefRefPtr<CefFrame> frame) {
  return frame ? FrameOf(frame)->mime_type() : std::string();
}

std::vector<std::string> TakeExecutedScripts(CefRefPtr<CefFrame> frame) {
  return frame ? FrameOf(frame)->TakeScripts() : std::vector<std::string>();
}

CefRefPtr<CefFrame> AddSubFrame(CefRefPtr<CefBrowser> browser, const std::string& name) {
  // The temporary reference returned by AddSubFrame lives until the end of this statement, so the
  // result takes its own reference before that one is dropped.
  return browser ? static_cast<BrowserImpl*>(browser.get())->AddSubFrame(name).get() : nullptr;
}

CefRefPtr<CefBrowser> FindBrowser(int browser_id) {
  RuntimeState* state = RuntimeState::Get();
  std::lock_guard<std::mutex> lock(state->mutex);
  auto it = state->browsers.find(browser_id);
  // The returned reference is taken while the lock is still held, so the browser cannot be removed
  // from the map and freed in between.
  return it == state->browsers.end() ? nullptr : it->second.get();
}

size_t BrowserCount() {
  RuntimeState* state = RuntimeState::Get();
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->browsers.size();
}

void FireTitleChange(CefRefPtr<CefBrowser> browser, const std::string& title) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefClient> client = ClientOf(browser);
  CefRefPtr<CefDisplayHandler> display = client ? client->GetDisplayHandler() : nullptr;
  if (display)
    display->OnTitleChange(browser, title);
}

// True means the handler has dealt with the message and it should not be logged as well; without a
// display handler the result is false.
bool FireConsoleMessage(CefRefPtr<CefBrowser> browser, cef_log_severity_t level, const std::string& message,
                        const std::string& source, int line) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefClient> client = ClientOf(browser);
  CefRefPtr<CefDisplayHandler> display = client ? client->GetDisplayHandler() : nullptr;
  return display && display->OnConsoleMessage(browser, level, message, source, line);
}

void FireFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefClient> client = ClientOf(browser);
  CefRefPtr<CefDisplayHandler> display = client ? client->GetDisplayHandler() : nullptr;
  if (display)
    display->OnFullscreenModeChange(browser, fullscreen);
}

bool FireAutoResize(CefRefPtr<CefBrowser> browser, const CefSize& new_size) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefClient> client = ClientOf(browser);
  CefRefPtr<CefDisplayHandler> display = client ? client->GetDisplayHandler() : nullptr;
  return display && display->OnAutoResize(browser, new_size);
}

void FireFaviconURLChange(CefRefPtr<CefBrowser> browser, const std::vector<std::string>& icon_urls) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefClient> client = ClientOf(browser);
  CefRefPtr<CefDisplayHandler> display = client ? client->GetDisplayHandler() : nullptr;
  std::vector<CefString> urls(icon_urls.begin(), icon_urls.end());
  if (display)
    display->OnFaviconURLChange(browser, urls);
}

// Returns true when the handler refuses the focus. OnGotFocus follows only when it was not
// refused, so a refusing handler sees one call and an accepting one sees two, in this order.
bool FireSetFocus(CefRefPtr<CefBrowser> browser, cef_focus_source_t source) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefClient> client = ClientOf(browser);
  CefRefPtr<CefFocusHandler> focus = client ? client->GetFocusHandler() : nullptr;
  if (!focus)
    return false;
  if (focus->OnSetFocus(browser, source))
    return true;
  focus->OnGotFocus(browser);
  return false;
}

void FireTakeFocus(CefRefPtr<CefBrowser> browser, bool next) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefClient> client = ClientOf(browser);
  CefRefPtr<CefFocusHandler> focus = client ? client->GetFocusHandler() : nullptr;
  if (focus)
    focus->OnTakeFocus(browser, next);
}

// Offers the event twice, as CEF does: OnPreKeyEvent first, then OnKeyEvent if the first did not
// consume it. Flagging a shortcut does not by itself stop the second call.
bool FireKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event,
                  bool* is_keyboard_shortcut) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefClient> client = ClientOf(browser);
  CefRefPtr<CefKeyboardHandler> keyboard = client ? client->GetKeyboardHandler() : nullptr;
  if (!keyboard)
    return false;
  // Takes the flag when the caller passes null, so the handler can write through its pointer. A
  // caller's own flag is passed on as it stands and should be set beforehand.
  bool shortcut = false;
  bool consumed =
      keyboard->OnPreKeyEvent(browser, event, os_event, is_keyboard_shortcut ? is_keyboard_shortcut : &shortcut);
  return consumed || keyboard->OnKeyEvent(browser, event, os_event);
}

// Returns true when the handler blocks the popup. False means it would be let through, or that
// there is no life span handler; no browser is created in either case.
bool FirePopup(CefRefPtr<CefBrowser> browser, const std::string& target_url, bool user_gesture) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefClient> client = ClientOf(browser);
  CefRefPtr<CefLifeSpanHandler> life_span = client ? client->GetLifeSpanHandler() : nullptr;
  if (!life_span)
    return false;
  CefPopupFeatures features;
  CefWindowInfo window_info;
  // Starts as the opener's client, which a popup inherits unless the handler replaces it. This and
  // the other in-out values are discarded after the call.
  CefRefPtr<CefClient> popup_client = client;
  CefBrowserSettings settings;
  CefRefPtr<CefDictionaryValue> extra_info;
  bool no_javascript_access = false;
  // The browser cannot be null here, because ClientOf would have given no client and the function
  // would have returned above.
  return life_span->OnBeforePopup(browser, browser->GetMainFrame(), target_url, CefString(), WOD_NEW_FOREGROUND_TAB,
                                  user_gesture, features, window_info, popup_client, settings, extra_info,
                                  &no_javascript_access);
}

bool FireCtrlClick(CefRefPtr<CefBrowser> browser, const std::string& target_url,
                   cef_window_open_disposition_t disposition) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefRequestHandler> handler = RequestHandlerOf(browser);
  // The request handler is asked first, and true from it ends the click there. Otherwise the click
  // goes on as a popup request made by a user gesture; `disposition` reaches only this first
  // handler.
  if (handler && handler->OnOpenURLFromTab(browser, browser->GetMainFrame(), target_url, disposition, true))
    return true;
  return FirePopup(browser, target_url, true);
}

// Only notifies the handler; the browser and its frames are left as they were.
void FireRendererCrash(CefRefPtr<CefBrowser> browser, cef_termination_status_t status) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefRequestHandler> handler = RequestHandlerOf(browser);
  if (handler)
    handler->OnRenderProcessTerminated(browser, status);
}

std::shared_ptr<Answer> FireCertificateError(CefRefPtr<CefBrowser> browser, cef_errorcode_t error,
                                             const std::string& url) {
  CEF_REQUIRE_UI_THREAD();
  auto answer = std::make_shared<Answer>();
  CefRefPtr<CefRequestHandler> handler = RequestHandlerOf(browser);
  // No Recorder is made when there is no handler, so the answer then keeps zero calls and
  // `handled` false.
  bool handled = handler && handler->OnCertificateError(browser, error, url, nullptr, new Recorder(answer));
  // Locked only after the handler has returned. A handler may answer from inside its own call, and
  // Recorder takes this same non-recursive mutex, so holding it across the call would deadlock.
  // The other functions that fill in `handled` keep this order too.
  std::lock_guard<std::mutex> lock(answer->mutex);
  answer->handled = handled;
  return answer;
}

std::shared_ptr<Answer> FireMediaAccessRequest(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                               const std::string& origin, uint32_t kinds) {
  CEF_REQUIRE_UI_THREAD();
  auto answer = std::make_shared<Answer>();
  CefRefPtr<CefClient> client = ClientOf(browser);
  CefRefPtr<CefPermissionHandler> handler = client ? client->GetPermissionHandler() : nullptr;
  bool handled =
      handler && handler->OnRequestMediaAccessPermission(browser, frame, origin, kinds, new Recorder(answer, kinds));
  std::lock_guard<std::mutex> lock(answer->mutex);
  answer->handled = handled;
  return answer;
}

std::shared_ptr<Answer> FireSelectClientCertificate(CefRefPtr<CefBrowser> browser, bool is_proxy,
                                                    const std::string& host, int port,
                                                    const std::vector<std::string>& subjects) {
  CEF_REQUIRE_UI_THREAD();
  auto answer = std::make_shared<Answer>();
  CefRequestHandler::X509CertificateList certificates;
  // Certificates keep the order of `subjects`. An empty list is still offered to the handler, as a
  // request with nothing to choose from.
  for (const std::string& subject : subjects)
    certificates.push_back(CreateCertificate(subject));
  CefRefPtr<CefRequestHandler> handler = RequestHandlerOf(browser);
  bool handled =
      handler && handler->OnSelectClientCertificate(browser, is_proxy, host, port, certificates, new Recorder(answer));
  std::lock_guard<std::mutex> lock(answer->mutex);
  answer->handled = handled;
  return answer;
}

std::shared_ptr<Answer> FireDownload(CefRefPtr<CefBrowser> browser, const std::string& url,
                                     const std::string& suggested_name) {
  CEF_REQUIRE_UI_THREAD();
  auto answer = std::make_shared<Answer>();
  CefRefPtr<CefClient> client = ClientOf(browser);
  CefRefPtr<CefDownloadHandler> download = client ? client->GetDownloadHandler() : nullptr;
  if (download) {
    download->OnBeforeDownload(browser, new DownloadItem(url, suggested_name), suggested_name, new Recorder(answer));
    std::lock_guard<std::mutex> lock(answer->mutex);
    // OnBeforeDownload returns nothing, so `handled` only says that a download handler was asked.
    // Whether the download goes ahead shows in `allowed` once the callback is used.
    answer->handled = true;
  }
  return answer;
}

// Simulates dragging a link into the browser. True means the handler cancels the drag; without a
// drag handler the result is false.
bool FireDragEnter(CefRefPtr<CefBrowser> browser, const std::string& link_url, cef_drag_operations_mask_t mask) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefClient> client = ClientOf(browser);
  CefRefPtr<CefDragHandler> drag = client ? client->GetDragHandler() : nullptr;
  if (!drag)
    return false;
  CefRefPtr<CefDragData> data = CefDragData::Create();
  data->SetLinkURL(link_url);
  return drag->OnDragEnter(browser, data, mask);
}

void FireDraggableRegions(CefRefPtr<CefBrowser> browser, const std::vector<CefDraggableRegion>& regions) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefClient> client = ClientOf(browser);
  CefRefPtr<CefDragHandler> drag = client ? client->GetDragHandler() : nullptr;
  if (drag)
    drag->OnDraggableRegionsChanged(browser, browser->GetMainFrame(), regions);
}

void FireFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const bool* editable) {
  if (!browser || !frame)
    return;
  // Hands over identifiers rather than the objects, because this event starts on the render side.
  // The flush then waits for the renderer thread, but messages sent on to the browser side are
  // delivered in a posted UI task and may still be pending on return.
  cef_internal::renderer::FocusedNodeChanged(browser->GetIdentifier(), frame->GetIdentifier(), editable);
  FlushThread(TID_RENDERER);
}

std::shared_ptr<Answer> FireAuth(CefRefPtr<CefBrowser> browser, const std::string& origin_url, bool is_proxy,
                                 const std::string& host, int port, const std::string& realm,
                                 const std::string& scheme) {
  auto answer = std::make_shared<Answer>();
  // Captures by copy, so the closure holds its own references to the browser and the answer.
  // `handled` is settled when OnIO returns, while the credentials may come later through the
  // Recorder.
  OnIO([=] {
    CefRefPtr<CefRequestHandler> handler = RequestHandlerOf(browser);
    bool handled = handler && handler->GetAuthCredentials(browser, origin_url, is_proxy, host, port, realm, scheme,
                                                          new Recorder(answer));
    std::lock_guard<std::mutex> lock(answer->mutex);
    answer->handled = handled;
  });
  return answer;
}

std::shared_ptr<Answer> FireQuotaRequest(CefRefPtr<CefBrowser> browser, const std::string& origin_url,
                                         int64_t new_size) {
  auto answer = std::make_shared<Answer>();
  // Runs like FireAuth: the handler's return value is recorded before this function returns, and
  // the decision itself may follow.
  OnIO([=] {
    CefRefPtr<CefRequestHandler> handler = RequestHandlerOf(browser);
    bool handled = handler && handler->OnQuotaRequest(browser, origin_url, new_size, new Recorder(answer));
    std::lock_guard<std::mutex> lock(answer->mutex);
    answer->handled = handled;
  });
  return answer;
}

bool FireProtocolExecution(CefRefPtr<CefBrowser> browser, const std::string& url) {
  // Stays false unless a resource handler sets it, so without a client, request handler or
  // resource handler the external protocol is not run.
  bool allow = false;
  // Capturing by reference is possible only because OnIO waits; `allow` and `url` must outlive the
  // closure.
  OnIO([&] {
    CefRefPtr<CefRequestHandler> handler = RequestHandlerOf(browser);
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(url);
    bool disable_default_handling = false;
    // Asks as for a navigation that is not a download, with an empty initiator. The handler's wish
    // to disable default handling is not used afterwards.
    CefRefPtr<CefResourceRequestHandler> resource =
        handler ? handler->GetResourceRequestHandler(browser, browser->GetMainFrame(), request, true, false,
                                                     CefString(), disable_default_handling)
                : nullptr;
    if (resource)
      resource->OnProtocolExecution(browser, browser->GetMainFrame(), request, allow);
  });
  return allow;
}

CefRefPtr<CefX509Certificate> CreateCertificate(const std::string& subject_display_name) {
  return new Certificate(subject_display_name);
}

void SetCrashReportingEnabled(bool enabled) {
  RuntimeState* state = RuntimeState::Get();
  std::lock_guard<std::mutex> lock(state->mutex);
  state->crash_reporting = enabled;
}

// Returns a copy made under the lock, so the caller can walk it freely but does not see keys set
// later. The other record getters work the same way.
std::vector<std::pair<std::string, std::string>> GetCrashKeys() {
  RuntimeState* state = RuntimeState::Get();
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->crash_keys;
}

std::vector<std::string> GetCRLSetsFiles() {
  RuntimeState* state = RuntimeState::Get();
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->crl_files;
}

std::vector<std::string> GetWidevineCdmPaths() {
  RuntimeState* state = RuntimeState::Get();
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->cdm_paths;
}

void ClearRecords() {
  RuntimeState* state = RuntimeState::Get();
  std::lock_guard<std::mutex> lock(state->mutex);
  // Needs the state mutex to be held by the caller, as its name says, hence the lock above.
  state->ForgetRecordsLocked();
}

std::vector<std::pair<std::string, int>> GetCustomSchemes() {
  RuntimeState* state = RuntimeState::Get();
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->custom_schemes;
}

std::vector<std::string> GetDevToolsCalls(CefRefPtr<CefBrowser> browser) {
  std::vector<std::string> calls;
  if (!browser)
    return calls;
  // Each call becomes one line of text: id 7 and method "Page.enable" give "7 Page.enable "
  // followed by the parameters as JSON. The loop walks a copy of the recorded calls, in order.
  for (const cef_internal::DevToolsCall& call : static_cast<BrowserImpl*>(browser.get())->devtools_calls())
    calls.push_back(std::to_string(call.message_id) + " " + call.method + " " + ToJson(call.params));
  return calls;
}

bool IsAutoResizeEnabled(CefRefPtr<CefBrowser> browser) {
  return browser && static_cast<BrowserImpl*>(browser.get())->auto_resize_enabled();
}

CefSettings GetSettings() {
  RuntimeState* state = RuntimeState::Get();
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->settings;
}

uint64_t MessageLoopWorkRuns() {
  return cef_internal::TaskThreads::Get()->message_loop_work_runs();
}

void SetBrowserExtension(CefRefPtr<CefBrowser> browser, CefRefPtr<CefExtension> extension) {
  if (browser)
    static_cast<BrowserImpl*>(browser.get())->set_extension(extension);
}

}  // namespace cef_testing
