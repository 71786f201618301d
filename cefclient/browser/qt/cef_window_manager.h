// The one object through which the browser process keeps track of its page hosts and decides what all pages
// share: request contexts, popups, navigations to local files and scripts, focus observers, and the shutdown
// of the UI side. The main context owns it. UI thread, except where an operation says otherwise.
#ifndef CEFCLIENT_BROWSER_QT_CEF_WINDOW_MANAGER_H_
#define CEFCLIENT_BROWSER_QT_CEF_WINDOW_MANAGER_H_

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "cefclient/browser/qt/cef_widget.h"
#include "include/base/cef_lock.h"

namespace client_zell {

// A focus observer hears ("set_focus" or "got_focus", browser id).
typedef std::function<void(std::string name, int browser_id)> NotifyCallBack;

class CefWidgetManager : public CefWidget::Delegate {
 public:
  struct ByAddress {
    bool operator()(const CefRefPtr<CefWidget>& a, const CefRefPtr<CefWidget>& b) const {
      return std::less<CefWidget*>()(a.get(), b.get());
    }
  };
  typedef std::set<CefRefPtr<CefWidget>, ByAddress> CefWidgetSet;

  explicit CefWidgetManager(bool terminate_when_all_windows_closed);
  ~CefWidgetManager() override;

  // Makes a page host with `creator`, creates its browser with default settings and registers it.
  template <typename T>
  CefRefPtr<T> CreateCefWidget(const CefWidgetConfig& config, const std::function<CefRefPtr<T>()>& creator) {
    CefRefPtr<T> cef_widget = creator();
    cef_widget->Create(cef_widget->GetXdisplay(), cef_widget->GetHandle(), config, CefBrowserSettings(), config.url);
    OnCefWidgetCreated(cef_widget);
    return cef_widget;
  }

  // Any thread: registration moves itself to the main loop's thread.
  void OnCefWidgetCreated(CefRefPtr<CefWidget> cef_widget);
  CefRefPtr<CefWidget> GetWindowForBrowser(int browser_id) const;
  // Activation is not tracked: both stay empty.
  CefRefPtr<CefWidget> GetActiveCefWidget() const;
  CefRefPtr<CefBrowser> GetActiveBrowser() const;
  // Any thread, as OnCefWidgetCreated.
  void CloseAllWindows(bool force);

  bool request_context_per_browser() const { return request_context_per_browser_; }
  bool request_context_shared_cache() const { return request_context_shared_cache_; }

  // Any thread: waits on the UI thread, at most 60 re-posts, for the page hosts to end, then quits the main
  // message loop.
  void PostQuit();
  void CleanupOnUIThread(int iDepth);

  // From the client handlers when a page takes or gets the keyboard focus.
  void NotifySetFocus(int browser_id);
  void NotifyGotFocus(int browser_id);
  // One callback per owner; a second registration replaces the first. An empty callback is not called.
  void RegisterObserver(void* obj, NotifyCallBack call_back);
  void UnregisterObserver(void* obj);

  // CefWidget::Delegate:
  CefRefPtr<CefRequestContext> GetRequestContext(CefWidget* cef_widget) override;
  cef_base::scoped_refptr<client::ImageCache> GetImageCache() override;
  void OnExit(CefWidget* cef_widget) override;
  void OnCefWidgetDestroyed(CefWidget* cef_widget) override;
  void OnCefWidgetActivated(CefWidget* cef_widget) override;
  // Hands the URL to the helper program `corvel_shell` beside the executable, as its one argument.
  void OnBeforePopup(CefWidget* cef_widget, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                     const std::string& url) override;
  // Cancels navigations to file:// and javascript:// URLs.
  void OnBeforeBrowse(CefWidget* cef_widget, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                      CefRefPtr<CefRequest> request, bool is_redirect, bool& cancel) override;
  void OnBrowserCreated(CefWidget* cef_widget, CefRefPtr<CefBrowser> browser) override;
  void OnBrowserWindowClosing(CefWidget* cef_widget, CefRefPtr<CefBrowser> browser) override;
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override;

 private:
  void Notify(const std::string& name, int browser_id);
  // A cache folder under `root` that no context of this manager was given and that is not on disk yet.
  std::string OwnCacheFolder(const std::string& root);

  std::map<void*, NotifyCallBack> obj_map_;
  const bool terminate_when_all_windows_closed_;
  bool request_context_per_browser_;
  bool request_context_shared_cache_;
  CefWidgetSet cef_widgets_;
  CefRefPtr<CefWidget> active_cef_widget_;
  mutable cef_base::Lock active_browser_lock_;
  CefRefPtr<CefBrowser> active_browser_;
  CefRefPtr<CefRequestContext> shared_request_context_;
  ExtensionSet extensions_;
  cef_base::scoped_refptr<client::ImageCache> image_cache_;
  std::set<std::string> given_cache_folders_;
  // Tasks the manager posts to itself hold this weakly: the main context may delete the manager first.
  std::shared_ptr<CefWidgetManager*> self_;

  CefWidgetManager(const CefWidgetManager&) = delete;
  CefWidgetManager& operator=(const CefWidgetManager&) = delete;
};

}  // namespace client_zell

#endif  // CEFCLIENT_BROWSER_QT_CEF_WINDOW_MANAGER_H_
