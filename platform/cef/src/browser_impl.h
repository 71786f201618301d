// The in-process browser model: browsers with their frames, history and recorded host calls. Life span,
// navigation and process-message callbacks reach the client on the UI thread; page bytes come from the page
// backend.
#ifndef CEF_SRC_BROWSER_IMPL_H_
#define CEF_SRC_BROWSER_IMPL_H_

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_extension.h"
#include "include/cef_request_context.h"
#include "page_backend.h"

namespace cef_internal {

class BrowserImpl;

class FrameImpl : public CefFrame {
 public:
  FrameImpl(CefRefPtr<BrowserImpl> browser, bool is_main, const std::string& name, CefRefPtr<FrameImpl> parent);

  bool IsValid() override;
  bool IsMain() override { return is_main_; }
  bool IsFocused() override;
  CefString GetName() override { return name_; }
  int64_t GetIdentifier() override { return identifier_; }
  CefRefPtr<CefFrame> GetParent() override { return parent_.get(); }
  CefString GetURL() override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  void LoadURL(const CefString& url) override;
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override;
  void SendProcessMessage(cef_process_id_t target_process, CefRefPtr<CefProcessMessage> message) override;
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }

  void SetDocument(const std::string& url, const std::string& mime_type, const std::string& body);
  std::string document();
  std::string mime_type();
  std::vector<std::string> TakeScripts();
  // Invalidates the frame and lets go of its browser.
  void Detach();
  // A new load supersedes earlier ones still under way.
  int NextLoad();
  bool IsCurrentLoad(int load);

 private:
  const bool is_main_;
  const std::string name_;
  const int64_t identifier_;
  const CefRefPtr<FrameImpl> parent_;
  std::mutex mutex_;
  CefRefPtr<BrowserImpl> browser_;  // null once detached
  std::string url_;
  std::string mime_type_;
  std::string document_;
  std::vector<std::string> scripts_;
  int load_ = 0;

  IMPLEMENT_REFCOUNTING(FrameImpl);
};

struct DevToolsCall {
  int message_id;
  std::string method;
  CefRefPtr<CefDictionaryValue> params;
};

class BrowserImpl : public CefBrowser, public CefBrowserHost {
 public:
  BrowserImpl(CefRefPtr<CefClient> client, CefRefPtr<CefRequestContext> context, const CefWindowInfo& window_info,
              CefRefPtr<CefDictionaryValue> extra_info);

  // Makes the browser known and calls OnAfterCreated, then loads `url`; UI thread.
  static CefRefPtr<BrowserImpl> Create(CefRefPtr<CefClient> client, CefRefPtr<CefRequestContext> context,
                                       const CefWindowInfo& window_info, const std::string& url,
                                       CefRefPtr<CefDictionaryValue> extra_info);

  // CefBrowser
  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  bool CanGoBack() override;
  void GoBack() override;
  bool CanGoForward() override;
  void GoForward() override;
  bool IsLoading() override;
  void Reload() override;
  void StopLoad() override;
  int GetIdentifier() override { return identifier_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == static_cast<CefBrowser*>(this); }
  bool IsPopup() override { return false; }
  bool HasDocument() override;
  CefRefPtr<CefFrame> GetMainFrame() override;
  CefRefPtr<CefFrame> GetFocusedFrame() override { return GetMainFrame(); }
  CefRefPtr<CefFrame> GetFrame(int64_t identifier) override;
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override;
  size_t GetFrameCount() override;
  void GetFrameIdentifiers(std::vector<int64_t>& identifiers) override;
  void GetFrameNames(std::vector<CefString>& names) override;

  // CefBrowserHost
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  void CloseBrowser(bool force_close) override;
  bool TryCloseBrowser() override;
  void SetFocus(bool focus) override;
  CefWindowHandle GetWindowHandle() override { return window_; }
  CefWindowHandle GetOpenerWindowHandle() override { return 0; }
  bool HasView() override { return false; }
  CefRefPtr<CefClient> GetClient() override { return client_; }
  CefRefPtr<CefRequestContext> GetRequestContext() override { return context_; }
  double GetZoomLevel() override;
  void SetZoomLevel(double zoomLevel) override;
  void DownloadImage(const CefString& image_url, bool is_favicon, uint32_t max_image_size, bool bypass_cache,
                     CefRefPtr<CefDownloadImageCallback> callback) override;
  void SetMouseCursorChangeDisabled(bool disabled) override;
  bool IsMouseCursorChangeDisabled() override;
  void WasResized() override {}
  void WasHidden(bool hidden) override {}
  void NotifyScreenInfoChanged() override {}
  void NotifyMoveOrResizeStarted() override {}
  void SetAutoResizeEnabled(bool enabled, const CefSize& min_size, const CefSize& max_size) override;
  CefRefPtr<CefExtension> GetExtension() override;
  bool IsBackgroundHost() override { return false; }
  int ExecuteDevToolsMethod(int message_id, const CefString& method, CefRefPtr<CefDictionaryValue> params) override;
  bool HasDevTools() override { return false; }
  void CloseDevTools() override {}

  // Loads `url` into `frame` (posted to the UI thread when called elsewhere).
  void Navigate(CefRefPtr<FrameImpl> frame, const std::string& url, bool user_gesture, bool add_history);
  CefRefPtr<FrameImpl> AddSubFrame(const std::string& name);
  // Forgets the browser without callbacks (runtime shutdown).
  void Forget();

  // What tests read back.
  std::vector<DevToolsCall> devtools_calls();
  bool auto_resize_enabled();
  bool closed();
  void set_extension(CefRefPtr<CefExtension> extension);

 private:
  void FinishLoad(CefRefPtr<FrameImpl> frame, int load, bool add_history, const PageLoadResult& result);
  void NotifyLoadingState(bool loading);
  void DoClose();

  const int identifier_;
  const CefRefPtr<CefClient> client_;
  const CefRefPtr<CefRequestContext> context_;
  const CefRefPtr<CefDictionaryValue> extra_info_;
  CefWindowHandle window_ = 0;  // set once at creation (x11_browser_window.h)
  std::mutex mutex_;
  std::map<int64_t, CefRefPtr<FrameImpl>> frames_;
  CefRefPtr<FrameImpl> main_frame_;
  std::vector<std::string> history_;
  int history_index_ = -1;
  int loads_under_way_ = 0;
  bool closing_ = false;
  bool closed_ = false;
  bool cursor_change_disabled_ = false;
  bool auto_resize_ = false;
  double zoom_ = 0;
  int next_devtools_id_ = 1;
  std::vector<DevToolsCall> devtools_calls_;
  CefRefPtr<CefExtension> extension_;

  IMPLEMENT_REFCOUNTING(BrowserImpl);
};

// Forgets every request context but the global one's state (runtime shutdown).
void ForgetRequestContexts();

// The live browser of `browser_id`, or null; any thread.
CefRefPtr<BrowserImpl> FindBrowserImpl(int browser_id);
// What the render side sends to the browser side, from any thread: delivered in a posted UI task to the
// browser's client, and dropped when the browser or frame has gone by then. `message` is already a copy.
void DeliverToBrowserSide(int browser_id, int64_t frame_id, CefRefPtr<CefProcessMessage> message);
void DeliverConsoleMessage(int browser_id, cef_log_severity_t level, const std::string& message,
                           const std::string& source, int line);

}  // namespace cef_internal

#endif  // CEF_SRC_BROWSER_IMPL_H_
