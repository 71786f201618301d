/*
 * Plays the render process on its own thread: it keeps browsers and frames, gives each frame a
 * script context per document, and reports their lives to the app's render process handler. The
 * functions that relay events look ids up inside a posted task, not at the call, so an id that has
 * gone by then is dropped or passed on as null. Contexts are made by CreateContext and ended by
 * ReleaseContext, so the order of handler callbacks is settled there and in their callers.
 * AdvanceClock and KeyDown post nothing and must already be on the render thread.
 */
#include "renderer.h"

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "browser_impl.h"
#include "include/cef_dom.h"
#include "include/cef_render_process_handler.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "page_shim.h"
#include "runtime_state.h"
#include "v8_impl.h"

namespace cef_internal {
namespace renderer {
namespace {

class RenderBrowser;

class RenderFrame : public CefFrame {
 public:
  RenderFrame(CefRefPtr<RenderBrowser> browser, int64_t identifier, bool is_main, const std::string& name,
              CefRefPtr<RenderFrame> parent)
      : browser_(browser), identifier_(identifier), is_main_(is_main), name_(name), parent_(parent) {}

  bool IsValid() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return browser_ != nullptr;
  }
  bool IsMain() override { return is_main_; }
  // Agrees with RenderBrowser::GetFocusedFrame, which answers with the main frame: focus is not
  // tracked per frame here.
  bool IsFocused() override { return is_main_; }
  CefString GetName() override { return name_; }
  int64_t GetIdentifier() override { return identifier_; }
  CefRefPtr<CefFrame> GetParent() override { return parent_.get(); }
  CefString GetURL() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return url_;
  }
  CefRefPtr<CefBrowser> GetBrowser() override;
  void LoadURL(const CefString& url) override;
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override;
  void SendProcessMessage(cef_process_id_t target_process, CefRefPtr<CefProcessMessage> message) override;
  // Other threads get null, because context_ is read and replaced without a lock and belongs to
  // the render thread.
  CefRefPtr<CefV8Context> GetV8Context() override { return CefCurrentlyOn(TID_RENDERER) ? context_.get() : nullptr; }

  int browser_id();
  void set_url(const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    url_ = url;
  }
  void Detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    browser_ = nullptr;
  }

  // Render thread only.
  CefRefPtr<V8ContextImpl> context_;
  CefRefPtr<CefV8Value> hooks_;  // the page shim's, main frame only

 private:
  // Guards browser_ and url_, which change while other threads may ask for them. The const fields
  // below need no lock.
  std::mutex mutex_;
  CefRefPtr<RenderBrowser> browser_;  // null once detached
  const int64_t identifier_;
  const bool is_main_;
  const std::string name_;
  const CefRefPtr<RenderFrame> parent_;
  std::string url_;

  IMPLEMENT_REFCOUNTING(RenderFrame);
};

// Navigation and state questions go to the browser side's object of the same id.
class RenderBrowser : public CefBrowser {
 public:
  explicit RenderBrowser(int identifier) : identifier_(identifier) {}

  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }  // not offered to the render side
  bool CanGoBack() override {
    // Looked up on each call instead of being held, so once no browser has this id the questions
    // answer false and the commands do nothing.
    CefRefPtr<BrowserImpl> browser = FindBrowserImpl(identifier_);
    return browser && browser->CanGoBack();
  }
  void GoBack() override {
    if (CefRefPtr<BrowserImpl> browser = FindBrowserImpl(identifier_))
      browser->GoBack();
  }
  bool CanGoForward() override {
    CefRefPtr<BrowserImpl> browser = FindBrowserImpl(identifier_);
    return browser && browser->CanGoForward();
  }
  void GoForward() override {
    if (CefRefPtr<BrowserImpl> browser = FindBrowserImpl(identifier_))
      browser->GoForward();
  }
  bool IsLoading() override {
    CefRefPtr<BrowserImpl> browser = FindBrowserImpl(identifier_);
    return browser && browser->IsLoading();
  }
  void Reload() override {
    if (CefRefPtr<BrowserImpl> browser = FindBrowserImpl(identifier_))
      browser->Reload();
  }
  void StopLoad() override {
    if (CefRefPtr<BrowserImpl> browser = FindBrowserImpl(identifier_))
      browser->StopLoad();
  }
  int GetIdentifier() override { return identifier_; }
  // Compares object identity, not ids: the browser side's object with the same identifier is not
  // the same browser here.
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that.get() == static_cast<CefBrowser*>(this); }
  bool IsPopup() override { return false; }
  bool HasDocument() override {
    CefRefPtr<CefFrame> main = GetMainFrame();
    return main && !main->GetURL().empty();
  }
  // The front entry is the main frame because BrowserCreated adds it before the browser can be
  // found by id. After Detach the list is empty and the answer is null.
  CefRefPtr<CefFrame> GetMainFrame() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.empty() ? nullptr : frames_.front().get();
  }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return GetMainFrame(); }
  CefRefPtr<CefFrame> GetFrame(int64_t identifier) override { return Find(identifier).get(); }
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty name means the main frame, which is itself created with an empty name. When several
    // frames share a name, the one added first is returned.
    if (name.empty())
      return frames_.empty() ? nullptr : frames_.front().get();
    for (const auto& frame : frames_) {
      if (frame->GetName() == name)
        return frame.get();
    }
    return nullptr;
  }
  size_t GetFrameCount() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.size();
  }
  // Appends to the caller's vector without clearing it, as GetFrameNames does.
  void GetFrameIdentifiers(std::vector<int64_t>& identifiers) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& frame : frames_)
      identifiers.push_back(frame->GetIdentifier());
  }
  void GetFrameNames(std::vector<CefString>& names) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& frame : frames_)
      names.push_back(frame->GetName());
  }

  CefRefPtr<RenderFrame> Find(int64_t identifier) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& frame : frames_) {
      if (frame->GetIdentifier() == identifier)
        return frame;
    }
    return nullptr;
  }
  // The main frame first, then sub-frames in the order they were added.
  std::vector<CefRefPtr<RenderFrame>> frames() {
    // Returns a copy, so callers can loop over the frames without holding mutex_. Handler
    // callbacks made in such a loop may call back into this browser, and the mutex is not
    // recursive.
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  void Add(CefRefPtr<RenderFrame> frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(frame);
  }
  // Frames let go of the browser, so that neither keeps the other alive.
  void Detach() {
    // The list is emptied under the lock and the frames are detached after it, so no frame's mutex
    // is taken while this one is held. Frames drop their references to the browser here, so the
    // caller must hold one of its own until this returns.
    std::vector<CefRefPtr<RenderFrame>> frames;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      frames.swap(frames_);
    }
    for (auto& frame : frames)
      frame->Detach();
  }

 private:
  const int identifier_;
  std::mutex mutex_;
  std::vector<CefRefPtr<RenderFrame>> frames_;

  IMPLEMENT_REFCOUNTING(RenderBrowser);
};

CefRefPtr<CefBrowser> RenderFrame::GetBrowser() {
  std::lock_guard<std::mutex> lock(mutex_);
  return browser_.get();
}

// Gives 0 once the frame is detached, which SendProcessMessage takes as having no browser.
int RenderFrame::browser_id() {
  std::lock_guard<std::mutex> lock(mutex_);
  return browser_ ? browser_->GetIdentifier() : 0;
}

// Knows only whether it is editable, and the tag name follows from that: INPUT when true, BUTTON
// when false. Focus on nothing is passed to the handler as null, not as a Node.
class Node : public CefDOMNode {
 public:
  explicit Node(bool editable) : editable_(editable) {}
  bool IsEditable() override { return editable_; }
  bool IsElement() override { return true; }
  CefString GetElementTagName() override { return editable_ ? "INPUT" : "BUTTON"; }

 private:
  const bool editable_;
  IMPLEMENT_REFCOUNTING(Node);
};

// The render process's own state; render thread only.
struct State {
  // Null before Start, after Stop, and when the app is null or offers no handler, so tasks check
  // it before use.
  CefRefPtr<CefRenderProcessHandler> handler;
  std::map<int, CefRefPtr<RenderBrowser>> browsers;
};

State& Get() {
  static State* state = new State;  // never destroyed: the render thread may outlive static destruction
  return *state;
}

// Queues the work even when called on the render thread, so it runs after the current task and not
// inside it.
void OnRenderer(std::function<void()> work) {
  CefPostTask(TID_RENDERER, cef_base::Closure(std::move(work)));
}

// Render thread only. Null means that either the browser or the frame is unknown; browser_out is
// filled as soon as the browser is found, even if the frame is not.
CefRefPtr<RenderFrame> FindFrame(int browser_id, int64_t frame_id, CefRefPtr<RenderBrowser>* browser_out) {
  auto it = Get().browsers.find(browser_id);
  if (it == Get().browsers.end())
    return nullptr;
  if (browser_out)
    *browser_out = it->second;
  return it->second->Find(frame_id);
}

// The handler sees the context while it is still valid; afterwards its values are dead.
void ReleaseContext(CefRefPtr<RenderBrowser> browser, CefRefPtr<RenderFrame> frame, bool notify) {
  // The frame is emptied before the handler is called, so a nested release finds nothing and the
  // callback comes once per context. During OnContextReleased the handler has to use the context
  // it is given, as the frame's own is already null.
  CefRefPtr<V8ContextImpl> context = std::move(frame->context_);
  frame->context_ = nullptr;
  frame->hooks_ = nullptr;
  if (!context)
    return;
  if (notify && Get().handler)
    Get().handler->OnContextReleased(browser.get(), frame.get(), context.get());
  context->Invalidate();
}

// The caller must have checked that a handler is set, since it is called here without a test. Any
// earlier context of the frame must have been released first, or it would be replaced without
// being invalidated.
void CreateContext(CefRefPtr<RenderBrowser> browser, CefRefPtr<RenderFrame> frame) {
  CefRefPtr<V8ContextImpl> context = new V8ContextImpl(browser.get(), frame.get());
  // Stored before the handler runs, so that GetV8Context and ExecuteJavaScript on this frame
  // already work inside OnContextCreated.
  frame->context_ = context;
  if (frame->IsMain())
    frame->hooks_ = page_shim::Install(context.get(), browser->GetIdentifier(), frame.get());
  Get().handler->OnContextCreated(browser.get(), frame.get(), context.get());
  if (frame->hooks_) {
    // After whatever the handler ran at creation, as the page's own scripts come before it.
    CefRefPtr<CefV8Value> hooks = frame->hooks_;
    // The document may be replaced or closed before this task runs. ReleaseContext has then
    // invalidated the context, and the check keeps the load event from reaching a dead page.
    OnRenderer([context, hooks] {
      if (context->IsValid())
        page_shim::DispatchLoaded(context.get(), hooks);
    });
  }
}

void ForgetAll() {
  // Swapped out first, so a lookup by id finds none of these browsers while they are being taken
  // apart.
  std::map<int, CefRefPtr<RenderBrowser>> browsers;
  browsers.swap(Get().browsers);
  for (auto& entry : browsers) {
    for (auto& frame : entry.second->frames())
      ReleaseContext(entry.second, frame, false);
    entry.second->Detach();
  }
}

}  // namespace

void RenderFrame::LoadURL(const CefString& url) {
  // The load is made by the browser-side frame with the same identifier. If this frame is
  // detached, or that browser or frame is gone, the request is dropped.
  CefRefPtr<BrowserImpl> browser = FindBrowserImpl(browser_id());
  CefRefPtr<CefFrame> frame = browser ? browser->GetFrame(identifier_) : nullptr;
  if (frame)
    frame->LoadURL(url);
}

void RenderFrame::ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) {
  if (!CefCurrentlyOn(TID_RENDERER)) {
    // The reference keeps the frame alive until the task runs. Whether it still has a context is
    // decided only then, so a script for a released frame is dropped.
    CefRefPtr<RenderFrame> self = this;
    OnRenderer([self, code, script_url, start_line] { self->ExecuteJavaScript(code, script_url, start_line); });
    return;
  }
  if (!context_ || !context_->IsValid())
    return;
  CefRefPtr<CefV8Value> retval;
  CefRefPtr<CefV8Exception> exception;
  if (!context_->Eval(code, script_url, start_line, retval, exception) && exception) {
    // As a page reports what nobody caught.
    DeliverConsoleMessage(browser_id(), LOGSEVERITY_ERROR, "Uncaught " + exception->GetMessage().ToString(),
                          script_url.ToString(),
                          start_line > 0 ? start_line + exception->GetLineNumber() - 1 : exception->GetLineNumber());
  }
}

void RenderFrame::SendProcessMessage(cef_process_id_t target_process, CefRefPtr<CefProcessMessage> message) {
  const int browser = browser_id();
  if (target_process != PID_BROWSER || !message || browser == 0)
    return;
  // A copy is sent, so the sender can go on changing its own message without affecting the one
  // being delivered.
  DeliverToBrowserSide(browser, identifier_, message->Copy());
}

void Start(CefRefPtr<CefApp> app) {
  OnRenderer([app] {
    Get().handler = app ? app->GetRenderProcessHandler() : nullptr;
    if (!Get().handler)
      return;
    Get().handler->OnRenderThreadCreated(CefListValue::Create());
    Get().handler->OnWebKitInitialized();
  });
}

void Stop() {
  // Waited for: pages whose documents were committed just before would otherwise still be building script
  // engines on the render thread while the process exits and its libraries' statics go. The wait ends once
  // the tasks those pages posted meanwhile have run, and also when a stopped queue drops the task.
  auto stopped = std::make_shared<std::promise<void>>();
  std::future<void> done = stopped->get_future();
  // The promise is moved into the task so that this function keeps no reference to it. If the
  // queue drops the task, the promise is destroyed unset, which makes the future ready and lets
  // the wait end.
  OnRenderer([stopped = std::move(stopped)] {
    ForgetAll();
    Get().handler = nullptr;
    // Posted from inside the task so that it lands behind whatever was queued in the meantime.
    OnRenderer([stopped] { stopped->set_value(); });
  });
  // On the render thread the wait would block the very thread that has to run the two tasks.
  if (!CefCurrentlyOn(TID_RENDERER))
    done.wait();
}

void BrowserCreated(int browser_id, int64_t main_frame_id, CefRefPtr<CefDictionaryValue> extra_info) {
  OnRenderer([browser_id, main_frame_id, extra_info] {
    // The main frame goes in before the browser is put in the map, and the handler is told last,
    // so nothing that finds the browser by id sees it without a main frame.
    CefRefPtr<RenderBrowser> browser = new RenderBrowser(browser_id);
    browser->Add(new RenderFrame(browser, main_frame_id, true, std::string(), nullptr));
    Get().browsers[browser_id] = browser;
    if (Get().handler)
      Get().handler->OnBrowserCreated(browser.get(), extra_info);
  });
}

void FrameAdded(int browser_id, int64_t frame_id, const std::string& name) {
  OnRenderer([browser_id, frame_id, name] {
    auto it = Get().browsers.find(browser_id);
    if (it == Get().browsers.end())
      return;
    CefRefPtr<RenderBrowser> browser = it->second;
    std::vector<CefRefPtr<RenderFrame>> frames = browser->frames();
    // The front frame is needed as the parent: sub-frames hang directly below the main frame,
    // whatever their nesting in the page.
    if (frames.empty())
      return;
    CefRefPtr<RenderFrame> frame = new RenderFrame(browser, frame_id, false, name, frames.front());
    browser->Add(frame);
    // A frame added to a page that has a document gets a context of its own at once.
    if (Get().handler && frames.front()->context_)
      CreateContext(browser, frame);
  });
}

void DocumentCommitted(int browser_id, int64_t frame_id, const std::string& url) {
  OnRenderer([browser_id, frame_id, url] {
    CefRefPtr<RenderBrowser> browser;
    CefRefPtr<RenderFrame> frame = FindFrame(browser_id, frame_id, &browser);
    if (!frame)
      return;
    frame->set_url(url);
    // A new main document takes the sub-frames' documents along.
    std::vector<CefRefPtr<RenderFrame>> frames =
        frame->IsMain() ? browser->frames() : std::vector<CefRefPtr<RenderFrame>>{frame};
    // Sub-frames lose their contexts before the main frame, the latest added first. For main, a, b
    // the release order is b, a, main, and the loop below makes new ones in the order main, a, b.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
      ReleaseContext(browser, *it, true);
    // Checked after the release, so old contexts end even with no handler. No new ones are made
    // then, because CreateContext calls the handler unchecked.
    if (!Get().handler)
      return;
    for (auto& each : frames)
      CreateContext(browser, each);
  });
}

void BrowserClosed(int browser_id) {
  OnRenderer([browser_id] {
    auto it = Get().browsers.find(browser_id);
    if (it == Get().browsers.end())
      return;
    CefRefPtr<RenderBrowser> browser = it->second;
    // Erased before the callbacks, so lookups by id already fail while they run; the local
    // reference keeps the browser alive. Detach comes last so that frames can still return their
    // browser to the handler.
    Get().browsers.erase(it);
    std::vector<CefRefPtr<RenderFrame>> frames = browser->frames();
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame)
      ReleaseContext(browser, *frame, true);
    if (Get().handler)
      Get().handler->OnBrowserDestroyed(browser.get());
    browser->Detach();
  });
}

void DeliverMessage(int browser_id, int64_t frame_id, CefRefPtr<CefProcessMessage> message) {
  OnRenderer([browser_id, frame_id, message] {
    CefRefPtr<RenderBrowser> browser;
    CefRefPtr<RenderFrame> frame = FindFrame(browser_id, frame_id, &browser);
    if (frame && Get().handler)
      Get().handler->OnProcessMessageReceived(browser.get(), frame.get(), PID_BROWSER, message);
  });
}

void ExecuteJavaScript(int browser_id, int64_t frame_id, const std::string& code, const std::string& script_url,
                       int start_line) {
  OnRenderer([browser_id, frame_id, code, script_url, start_line] {
    // Found inside the task, so a frame whose creation was queued earlier is seen. The frame's
    // method then runs the script at once, being on the render thread already.
    CefRefPtr<RenderFrame> frame = FindFrame(browser_id, frame_id, nullptr);
    if (frame)
      frame->ExecuteJavaScript(code, script_url, start_line);
  });
}

void WithMainContext(int browser_id, std::function<void(CefRefPtr<CefV8Context>)> work) {
  OnRenderer([browser_id, work] {
    auto it = Get().browsers.find(browser_id);
    CefRefPtr<CefFrame> main = it == Get().browsers.end() ? nullptr : it->second->GetMainFrame();
    // The work is called even when the browser, its frame or its context is missing, and gets null
    // then, so a caller waiting for it is not left hanging.
    work(main ? main->GetV8Context() : nullptr);
  });
}

void FocusedNodeChanged(int browser_id, int64_t frame_id, const bool* editable) {
  // Read before posting, because the caller's bool may be gone when the task runs. The values are
  // -1 for no node, 0 for a node that is not editable and 1 for an editable one.
  const int node = editable ? (*editable ? 1 : 0) : -1;
  OnRenderer([browser_id, frame_id, node] {
    CefRefPtr<RenderBrowser> browser;
    CefRefPtr<RenderFrame> frame = FindFrame(browser_id, frame_id, &browser);
    if (frame && Get().handler)
      Get().handler->OnFocusedNodeChanged(browser.get(), frame.get(), node < 0 ? nullptr : new Node(node == 1));
  });
}

void AdvanceClock(int64_t ms) {
  CEF_REQUIRE_RENDERER_THREAD();
  const double target = page_shim::Now() + static_cast<double>(ms);
  // Searches all frames again after each timer, since running one may add or cancel others. With
  // the clock at 100 and ms 50, timers due at 120 and 140 run with the clock at those times, and
  // it ends at 150. One due at 160 stays for a later call.
  for (;;) {
    CefRefPtr<RenderFrame> next;
    double next_due = -1;
    for (const auto& entry : Get().browsers) {
      for (const auto& frame : entry.second->frames()) {
        if (!frame->hooks_ || !frame->context_)
          continue;
        double due = page_shim::NextDue(frame->context_.get(), frame->hooks_);
        // A negative due time is passed over as nothing to run. The strict comparison lets the
        // first frame found win a tie: lower browser id first, then the order of its frames.
        if (due >= 0 && due <= target && (!next || due < next_due)) {
          next = frame;
          next_due = due;
        }
      }
    }
    if (!next)
      break;
    // A timer that is already overdue runs at the present time, so the clock is not turned back.
    if (next_due > page_shim::Now())
      page_shim::SetNow(next_due);
    page_shim::RunNext(next->context_.get(), next->hooks_);
  }
  page_shim::SetNow(target);
}

bool KeyDown(int browser_id, const std::string& tag, const std::string& key_identifier, int key_code) {
  CEF_REQUIRE_RENDERER_THREAD();
  auto it = Get().browsers.find(browser_id);
  if (it == Get().browsers.end())
    return false;
  std::vector<CefRefPtr<RenderFrame>> frames = it->second->frames();
  // Hooks are set and cleared together with the context, so testing them is enough before the
  // context is used below.
  if (frames.empty() || !frames.front()->hooks_)
    return false;
  return page_shim::KeyDown(frames.front()->context_.get(), frames.front()->hooks_, tag, key_identifier, key_code);
}

}  // namespace renderer
}  // namespace cef_internal
