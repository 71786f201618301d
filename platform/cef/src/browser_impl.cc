/*
 * Keeps browsers and their frames, and turns navigations into the callbacks a CefClient expects. A
 * navigation goes through Navigate on the UI thread to the backend's Load, and comes back as a
 * posted task to FinishLoad, which commits the document and tells the client. Open browsers are
 * registered in RuntimeState under its mutex, and messages look them up there by id. A browser and
 * its frames hold references to each other until DoClose or Forget detaches the frames. Mutexes
 * are released before client handlers are called, since a handler may call back into the same
 * objects.
 */
#include "browser_impl.h"

#include <utility>

#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "renderer.h"
#include "runtime_state.h"
#include "x11_browser_window.h"

namespace cef_internal {

// FrameImpl

FrameImpl::FrameImpl(CefRefPtr<BrowserImpl> browser, bool is_main, const std::string& name, CefRefPtr<FrameImpl> parent)
    : is_main_(is_main),
      name_(name),
      identifier_(RuntimeState::Get()->next_frame_id++),
      parent_(parent),
      browser_(browser) {}

bool FrameImpl::IsValid() {
  std::lock_guard<std::mutex> lock(mutex_);
  return browser_ != nullptr;
}

// No focus is tracked: the main frame always answers true and a subframe always false.
bool FrameImpl::IsFocused() {
  return is_main_;
}

CefString FrameImpl::GetURL() {
  std::lock_guard<std::mutex> lock(mutex_);
  return url_;
}

CefRefPtr<CefBrowser> FrameImpl::GetBrowser() {
  std::lock_guard<std::mutex> lock(mutex_);
  return browser_.get();
}

void FrameImpl::LoadURL(const CefString& url) {
  CefRefPtr<BrowserImpl> browser;
  {
    // Only the reference is taken under the lock. On the UI thread Navigate runs at once and locks
    // this same mutex again through IsValid and NextLoad, which would deadlock if it were still
    // held.
    std::lock_guard<std::mutex> lock(mutex_);
    browser = browser_;
  }
  if (browser)
    browser->Navigate(this, url.ToString(), false, true);
}

void FrameImpl::ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) {
  int browser_id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!browser_)
      return;
    // Kept until TakeScripts collects it, besides being passed to the renderer side and the
    // backend below. A detached frame returned above, so it records nothing.
    scripts_.push_back(code.ToString());
    browser_id = browser_->GetIdentifier();
  }
  renderer::ExecuteJavaScript(browser_id, identifier_, code.ToString(), script_url.ToString(), start_line);
  RuntimeState::Get()->GetBackend()->ExecuteJavaScript(this, code.ToString());
}

void FrameImpl::SendProcessMessage(cef_process_id_t target_process, CefRefPtr<CefProcessMessage> message) {
  int browser_id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!browser_ || !message)
      return;
    browser_id = browser_->GetIdentifier();
  }
  // A copy now, so that what the sender changes afterwards never arrives; delivered after the send returns.
  CefRefPtr<CefProcessMessage> copy = message->Copy();
  // Any target other than PID_RENDERER goes to the browser side.
  if (target_process == PID_RENDERER)
    renderer::DeliverMessage(browser_id, identifier_, copy);
  else
    DeliverToBrowserSide(browser_id, identifier_, copy);
}

void FrameImpl::SetDocument(const std::string& url, const std::string& mime_type, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  url_ = url;
  mime_type_ = mime_type;
  document_ = body;
}

std::string FrameImpl::document() {
  std::lock_guard<std::mutex> lock(mutex_);
  return document_;
}

std::string FrameImpl::mime_type() {
  std::lock_guard<std::mutex> lock(mutex_);
  return mime_type_;
}

// Hands over the scripts recorded since the last call and leaves the list empty, so each script is
// returned once.
std::vector<std::string> FrameImpl::TakeScripts() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> scripts;
  scripts.swap(scripts_);
  return scripts;
}

// Afterwards IsValid is false, GetBrowser returns null, and LoadURL, ExecuteJavaScript and
// SendProcessMessage do nothing. IsCurrentLoad is false for every number, so a load still under
// way no longer changes the document.
void FrameImpl::Detach() {
  std::lock_guard<std::mutex> lock(mutex_);
  browser_ = nullptr;
}

// Numbers a new load and thereby makes earlier ones stale. If load 1 is under way and a second
// navigation takes number 2, IsCurrentLoad(1) is false when the first result arrives, and
// FinishLoad drops it.
int FrameImpl::NextLoad() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ++load_;
}

bool FrameImpl::IsCurrentLoad(int load) {
  std::lock_guard<std::mutex> lock(mutex_);
  return load_ == load && browser_ != nullptr;
}

// BrowserImpl

BrowserImpl::BrowserImpl(CefRefPtr<CefClient> client, CefRefPtr<CefRequestContext> context,
                         const CefWindowInfo& window_info, CefRefPtr<CefDictionaryValue> extra_info)
    : identifier_(RuntimeState::Get()->next_browser_id++),
      client_(client),
      context_(context ? context : CefRequestContext::GetGlobalContext()),
      extra_info_(extra_info) {}

// Must run on the UI thread. The steps are ordered: the browser gets its main frame and is
// registered before a window is made, the client hears OnAfterCreated next, and only then do the
// renderer side and the first navigation start. An empty url gives a browser without a document.
CefRefPtr<BrowserImpl> BrowserImpl::Create(CefRefPtr<CefClient> client, CefRefPtr<CefRequestContext> context,
                                           const CefWindowInfo& window_info, const std::string& url,
                                           CefRefPtr<CefDictionaryValue> extra_info) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<BrowserImpl> browser = new BrowserImpl(client, context, window_info, extra_info);
  browser->main_frame_ = new FrameImpl(browser, true, std::string(), nullptr);
  browser->frames_[browser->main_frame_->GetIdentifier()] = browser->main_frame_;
  RuntimeState* state = RuntimeState::Get();
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->browsers[browser->identifier_] = browser;
  }
  // The backend is asked for a window first; when it returns none, CreateBrowserWindow supplies
  // one.
  browser->window_ = state->GetBackend()->CreateWindow(browser.get(), window_info);
  if (!browser->window_)
    browser->window_ = CreateBrowserWindow(browser.get(), window_info);
  CefRefPtr<CefLifeSpanHandler> life_span = client ? client->GetLifeSpanHandler() : nullptr;
  if (life_span)
    life_span->OnAfterCreated(browser.get());
  renderer::BrowserCreated(browser->identifier_, browser->main_frame_->GetIdentifier(),
                           extra_info ? extra_info->Copy(false) : nullptr);
  if (!url.empty())
    browser->Navigate(browser->main_frame_, url, false, true);
  return browser;
}

bool BrowserImpl::CanGoBack() {
  std::lock_guard<std::mutex> lock(mutex_);
  return history_index_ > 0;
}

// Moves the index and loads that entry with add_history false, so that FinishLoad leaves the list
// as it is. With entries a, b, c and index 2, the index becomes 1 and b is loaded; CanGoForward is
// then true, as 1 + 1 < 3.
void BrowserImpl::GoBack() {
  std::string url;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (history_index_ <= 0)
      return;
    url = history_[--history_index_];
  }
  Navigate(main_frame_, url, false, false);
}

bool BrowserImpl::CanGoForward() {
  std::lock_guard<std::mutex> lock(mutex_);
  return history_index_ + 1 < static_cast<int>(history_.size());
}

void BrowserImpl::GoForward() {
  std::string url;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (history_index_ + 1 >= static_cast<int>(history_.size()))
      return;
    url = history_[++history_index_];
  }
  Navigate(main_frame_, url, false, false);
}

bool BrowserImpl::IsLoading() {
  std::lock_guard<std::mutex> lock(mutex_);
  return loads_under_way_ > 0;
}

void BrowserImpl::Reload() {
  CefRefPtr<FrameImpl> frame = main_frame_;
  if (frame)
    Navigate(frame, frame->GetURL().ToString(), false, false);
}

// IsLoading stays true until the backend answers, because the count of loads drops only in
// FinishLoad. The late answer then carries an old number, so it sets no document and sends no load
// start, end or error.
void BrowserImpl::StopLoad() {
  CefRefPtr<FrameImpl> frame = main_frame_;
  if (frame)
    frame->NextLoad();  // what is under way no longer lands
}

bool BrowserImpl::HasDocument() {
  CefRefPtr<FrameImpl> frame = main_frame_;
  return frame && !frame->GetURL().empty();
}

// Still returns the main frame after a close, though detached, so callers need IsValid to tell.
// The lookups by identifier find nothing by then, since frames_ has been emptied.
CefRefPtr<CefFrame> BrowserImpl::GetMainFrame() {
  std::lock_guard<std::mutex> lock(mutex_);
  return main_frame_.get();
}

CefRefPtr<CefFrame> BrowserImpl::GetFrame(int64_t identifier) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = frames_.find(identifier);
  return it == frames_.end() ? nullptr : it->second.get();
}

// An empty name means the main frame. Among subframes of the same name the one with the lowest
// identifier is found, as the map is walked in key order.
CefRefPtr<CefFrame> BrowserImpl::GetFrame(const CefString& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (name.empty())
    return main_frame_.get();
  for (const auto& entry : frames_) {
    if (entry.second->GetName() == name)
      return entry.second.get();
  }
  return nullptr;
}

size_t BrowserImpl::GetFrameCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_.size();
}

// Appends in ascending identifier order; whatever the vector already holds stays.
void BrowserImpl::GetFrameIdentifiers(std::vector<int64_t>& identifiers) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& entry : frames_)
    identifiers.push_back(entry.first);
}

void BrowserImpl::GetFrameNames(std::vector<CefString>& names) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& entry : frames_)
    names.push_back(entry.second->GetName());
}

CefRefPtr<FrameImpl> BrowserImpl::AddSubFrame(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A frame added after the close would never be detached, and it and the browser would keep each
  // other alive.
  if (closed_)
    return nullptr;
  CefRefPtr<FrameImpl> frame = new FrameImpl(this, false, name, main_frame_);
  frames_[frame->GetIdentifier()] = frame;
  renderer::FrameAdded(identifier_, frame->GetIdentifier(), name);
  return frame;
}

// The close is posted even from the UI thread, so it has not happened yet when this returns. The
// task's reference keeps the browser alive until then.
void BrowserImpl::CloseBrowser(bool force_close) {
  CefRefPtr<BrowserImpl> self = this;
  CefPostTask(TID_UI, cef_base::Closure([self] { self->DoClose(); }));
}

// Unlike CloseBrowser, closes before returning. A call made while a close is under way, such as
// from the client's own DoClose, returns true without starting another.
bool BrowserImpl::TryCloseBrowser() {
  CEF_REQUIRE_UI_THREAD();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_ || closed_)
      return true;
  }
  DoClose();
  return true;
}

void BrowserImpl::DoClose() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_ || closed_)
      return;
    // Set before the client is called, so that a close requested from inside its handler returns
    // early instead of running these steps twice.
    closing_ = true;
  }
  CefRefPtr<CefLifeSpanHandler> life_span = client_ ? client_->GetLifeSpanHandler() : nullptr;
  // The stand-in has no window for a client to close on its own: the close goes on whatever DoClose answers.
  if (life_span)
    life_span->DoClose(this);
  std::map<int64_t, CefRefPtr<FrameImpl>> frames;
  {
    // Setting closed_ and emptying frames_ under one lock leaves AddSubFrame no gap: it either
    // adds its frame before the swap, and the frame is detached below, or it sees closed_ and
    // returns null.
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    frames.swap(frames_);
  }
  // A backend's window goes before OnBeforeClose, while the client's parent window still exists.
  RuntimeState* state = RuntimeState::Get();
  state->GetBackend()->BrowserClosed(identifier_);
  if (life_span)
    life_span->OnBeforeClose(this);
  {
    // Removed only after OnBeforeClose, so the browser can still be found by id during that
    // callback. Messages whose tasks run later find nothing and are dropped.
    std::lock_guard<std::mutex> lock(state->mutex);
    state->browsers.erase(identifier_);
  }
  renderer::BrowserClosed(identifier_);
  DestroyBrowserWindow(identifier_);
  // Frames let go of the browser, so that neither keeps the other alive.
  for (auto& entry : frames)
    entry.second->Detach();
}

// Closes without telling the client: no DoClose or OnBeforeClose is sent. The entry in the state's
// browser map is not removed here either, nor is the renderer side told.
void BrowserImpl::Forget() {
  RuntimeState::Get()->GetBackend()->BrowserClosed(identifier_);
  DestroyBrowserWindow(identifier_);
  std::map<int64_t, CefRefPtr<FrameImpl>> frames;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    frames.swap(frames_);
  }
  for (auto& entry : frames)
    entry.second->Detach();
}

void BrowserImpl::SetFocus(bool focus) {
  if (!focus)
    return;
  CefRefPtr<BrowserImpl> self = this;
  CefPostTask(TID_UI, cef_base::Closure([self] {
                CefRefPtr<CefFocusHandler> handler = self->client_ ? self->client_->GetFocusHandler() : nullptr;
                // OnSetFocus returning true refuses the focus, and OnGotFocus is then not sent.
                if (handler && !handler->OnSetFocus(self.get(), FOCUS_SOURCE_SYSTEM))
                  handler->OnGotFocus(self.get());
              }));
}

double BrowserImpl::GetZoomLevel() {
  std::lock_guard<std::mutex> lock(mutex_);
  return zoom_;
}

void BrowserImpl::SetZoomLevel(double zoomLevel) {
  std::lock_guard<std::mutex> lock(mutex_);
  zoom_ = zoomLevel;
}

void BrowserImpl::DownloadImage(const CefString& image_url, bool is_favicon, uint32_t max_image_size, bool bypass_cache,
                                CefRefPtr<CefDownloadImageCallback> callback) {
  if (!callback)
    return;
  // No network: the download fails, as the callback is told on the UI thread.
  CefPostTask(TID_UI,
              cef_base::Closure([callback, image_url] { callback->OnDownloadImageFinished(image_url, 0, nullptr); }));
}

void BrowserImpl::SetMouseCursorChangeDisabled(bool disabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  cursor_change_disabled_ = disabled;
}

bool BrowserImpl::IsMouseCursorChangeDisabled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return cursor_change_disabled_;
}

void BrowserImpl::SetAutoResizeEnabled(bool enabled, const CefSize& min_size, const CefSize& max_size) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto_resize_ = enabled;
}

CefRefPtr<CefExtension> BrowserImpl::GetExtension() {
  std::lock_guard<std::mutex> lock(mutex_);
  return extension_;
}

void BrowserImpl::set_extension(CefRefPtr<CefExtension> extension) {
  std::lock_guard<std::mutex> lock(mutex_);
  extension_ = extension;
}

// Records the call for devtools_calls() and returns its id, or 0 for an empty method, which is not
// recorded. A message_id of 0 takes the next number from the counter; any other is used as given
// and leaves the counter alone. The parameters are copied, so later changes by the caller do not
// show.
int BrowserImpl::ExecuteDevToolsMethod(int message_id, const CefString& method, CefRefPtr<CefDictionaryValue> params) {
  if (method.empty())
    return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  int id = message_id != 0 ? message_id : next_devtools_id_++;
  devtools_calls_.push_back({id, method.ToString(), params ? params->Copy(false) : nullptr});
  return id;
}

std::vector<DevToolsCall> BrowserImpl::devtools_calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return devtools_calls_;
}

bool BrowserImpl::auto_resize_enabled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return auto_resize_;
}

bool BrowserImpl::closed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

// Call without holding mutex_: CanGoBack and CanGoForward each lock it.
void BrowserImpl::NotifyLoadingState(bool loading) {
  CefRefPtr<CefLoadHandler> load = client_ ? client_->GetLoadHandler() : nullptr;
  if (load)
    load->OnLoadingStateChange(this, loading, CanGoBack(), CanGoForward());
}

void BrowserImpl::Navigate(CefRefPtr<FrameImpl> frame, const std::string& url, bool user_gesture, bool add_history) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefRefPtr<BrowserImpl> self = this;
    CefPostTask(TID_UI, cef_base::Closure([self, frame, url, user_gesture, add_history] {
                  self->Navigate(frame, url, user_gesture, add_history);
                }));
    return;
  }
  // The frame may have been detached while the task was waiting.
  if (!frame->IsValid())
    return;
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(url);
  CefRefPtr<CefRequestHandler> request_handler = client_ ? client_->GetRequestHandler() : nullptr;
  // Returning true cancels the navigation. This is asked before NextLoad, so a cancelled
  // navigation leaves a load already under way current.
  if (request_handler && request_handler->OnBeforeBrowse(this, frame.get(), request, user_gesture, false))
    return;
  int load = frame->NextLoad();
  bool first;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the load that raises the count from 0 to 1 reports the loading state; one started
    // meanwhile makes it 2 and reports nothing.
    first = loads_under_way_++ == 0;
  }
  if (first)
    NotifyLoadingState(true);
  std::shared_ptr<PageBackend> backend = RuntimeState::Get()->GetBackend();
  CefRefPtr<BrowserImpl> self = this;
  // The result is posted even if the backend answers inside Load, so FinishLoad never runs within
  // Navigate. The backend must answer each load exactly once, as every answer lowers the count by
  // one.
  backend->Load(this, frame.get(), client_, request, [self, frame, load, add_history](const PageLoadResult& result) {
    CefPostTask(TID_UI, cef_base::Closure([self, frame, load, add_history, result] {
                  self->FinishLoad(frame, load, add_history, result);
                }));
  });
}

void BrowserImpl::FinishLoad(CefRefPtr<FrameImpl> frame, int load, bool add_history, const PageLoadResult& result) {
  bool last;
  {
    // Lowered for stale loads too, since Navigate counted them; otherwise IsLoading would stay
    // true for good.
    std::lock_guard<std::mutex> lock(mutex_);
    last = --loads_under_way_ == 0;
  }
  if (frame->IsCurrentLoad(load)) {
    CefRefPtr<CefLoadHandler> load_handler = client_ ? client_->GetLoadHandler() : nullptr;
    if (result.ok) {
      // Committed before any callback, so that a handler asking the frame for its URL gets the new
      // one. A failed load skips this and leaves the previous document in place.
      frame->SetDocument(result.url, result.mime_type, result.body);
      renderer::DocumentCommitted(identifier_, frame->GetIdentifier(), result.url);
      if (frame->IsMain() && add_history) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cuts the entries ahead of the current one before adding. With a, b, c and index 0, the
        // list shrinks to a, becomes a, d, and the index ends at 1, so there is nothing to go
        // forward to.
        history_.resize(static_cast<size_t>(history_index_ + 1));
        history_.push_back(result.url);
        history_index_ = static_cast<int>(history_.size()) - 1;
      }
      CefRefPtr<CefDisplayHandler> display = client_ ? client_->GetDisplayHandler() : nullptr;
      if (display)
        display->OnAddressChange(this, frame.get(), result.url);
      if (load_handler)
        load_handler->OnLoadStart(this, frame.get(), TT_EXPLICIT);
      CefRefPtr<CefRequestHandler> request_handler = client_ ? client_->GetRequestHandler() : nullptr;
      if (frame->IsMain() && request_handler)
        request_handler->OnDocumentAvailableInMainFrame(this);
      if (load_handler)
        load_handler->OnLoadEnd(this, frame.get(), result.status);
    } else if (load_handler) {
      load_handler->OnLoadError(this, frame.get(), result.error, "net error " + std::to_string(result.error),
                                result.url);
    }
  }
  // A browser closed while the load was under way gets no further state change.
  if (last && !closed())
    NotifyLoadingState(false);
}

// Returns null for an id that is not registered. The reference is taken under the lock, so the
// browser stays alive for the caller even if it is closed right after.
CefRefPtr<BrowserImpl> FindBrowserImpl(int browser_id) {
  RuntimeState* state = RuntimeState::Get();
  std::lock_guard<std::mutex> lock(state->mutex);
  auto it = state->browsers.find(browser_id);
  return it == state->browsers.end() ? nullptr : it->second;
}

// Carries ids rather than references, so a waiting message does not keep a browser alive. Browser,
// frame and client are looked up when the task runs, and the message is dropped if one of them is
// gone.
void DeliverToBrowserSide(int browser_id, int64_t frame_id, CefRefPtr<CefProcessMessage> message) {
  CefPostTask(TID_UI, cef_base::Closure([browser_id, frame_id, message] {
                CefRefPtr<BrowserImpl> browser = FindBrowserImpl(browser_id);
                CefRefPtr<CefFrame> frame = browser ? browser->GetFrame(frame_id) : nullptr;
                CefRefPtr<CefClient> client = browser ? browser->GetClient() : nullptr;
                if (frame && frame->IsValid() && client)
                  client->OnProcessMessageReceived(browser.get(), frame, PID_RENDERER, message);
              }));
}

void DeliverConsoleMessage(int browser_id, cef_log_severity_t level, const std::string& message,
                           const std::string& source, int line) {
  CefPostTask(TID_UI, cef_base::Closure([browser_id, level, message, source, line] {
                CefRefPtr<BrowserImpl> browser = FindBrowserImpl(browser_id);
                CefRefPtr<CefClient> client = browser ? browser->GetClient() : nullptr;
                CefRefPtr<CefDisplayHandler> display = client ? client->GetDisplayHandler() : nullptr;
                if (display)
                  display->OnConsoleMessage(browser.get(), level, message, source, line);
              }));
}

}  // namespace cef_internal

using cef_internal::BrowserImpl;

namespace {

// The lock is released on return, so the answer may already be outdated when it is used.
bool RuntimeRunning() {
  cef_internal::RuntimeState* state = cef_internal::RuntimeState::Get();
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->initialized;
}

}  // namespace

// True means the task was posted, not that a browser exists. The extra info is copied now, so what
// the caller changes afterwards does not reach the task.
bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const CefString& url,
                                   const CefBrowserSettings& settings, CefRefPtr<CefDictionaryValue> extra_info,
                                   CefRefPtr<CefRequestContext> request_context) {
  if (!RuntimeRunning())
    return false;
  std::string address = url.ToString();
  CefRefPtr<CefDictionaryValue> extra = extra_info ? extra_info->Copy(false) : nullptr;
  return CefPostTask(TID_UI, cef_base::Closure([windowInfo, client, address, extra, request_context] {
                       // Asked again, because the runtime may have stopped between the post and
                       // this task.
                       if (RuntimeRunning())
                         BrowserImpl::Create(client, request_context, windowInfo, address, extra);
                     }));
}

CefRefPtr<CefBrowser> CefBrowserHost::CreateBrowserSync(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                                        const CefString& url, const CefBrowserSettings& settings,
                                                        CefRefPtr<CefDictionaryValue> extra_info,
                                                        CefRefPtr<CefRequestContext> request_context) {
  // Off the UI thread this returns null instead of reaching the thread check in Create, which
  // aborts the process where checks are on.
  if (!RuntimeRunning() || !CefCurrentlyOn(TID_UI))
    return nullptr;
  return BrowserImpl::Create(client, request_context, windowInfo, url.ToString(), extra_info).get();
}
