// The one object through which the browser process keeps track of its page hosts and decides what all pages
// share.
#ifndef CEFCLIENT_BROWSER_QT_CEF_WINDOW_MANAGER_H_
#define CEFCLIENT_BROWSER_QT_CEF_WINDOW_MANAGER_H_

namespace client_zell {

class CefWidgetManager {
 public:
  explicit CefWidgetManager(bool terminate_when_all_windows_closed);
  ~CefWidgetManager();

  bool request_context_per_browser() const { return request_context_per_browser_; }
  bool request_context_shared_cache() const { return request_context_shared_cache_; }

  // A page asked for, or got, the keyboard focus (from the client handler).
  void NotifySetFocus(int browser_id);
  void NotifyGotFocus(int browser_id);

 private:
  const bool terminate_when_all_windows_closed_;
  bool request_context_per_browser_;
  bool request_context_shared_cache_;

  CefWidgetManager(const CefWidgetManager&) = delete;
  CefWidgetManager& operator=(const CefWidgetManager&) = delete;
};

}  // namespace client_zell

#endif  // CEFCLIENT_BROWSER_QT_CEF_WINDOW_MANAGER_H_
