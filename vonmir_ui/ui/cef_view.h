// The Qt widget every web page of the client is shown in. It is a QWidget for its owner's layout and the host
// of one browser (CefWidget): on a display connection of its own it makes a plain X child window inside its
// native window, offers that window as the browser's parent and keeps it sized with the widget. It turns the
// browser's notifications into signals, supplies the page's file-chooser handler and places popups.
//
// Owners hold it by CefRefPtr, never by Qt parent ownership: construct it with the owner's widget as parent,
// Create its browser, register it with the widget manager, bind handlers; when done unbindHandler, setParent
// (nullptr) and drop the reference. Main thread only.
#ifndef VONMIR_UI_UI_CEF_VIEW_H_
#define VONMIR_UI_UI_CEF_VIEW_H_

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "cefclient/browser/qt/cef_widget.h"
#include "include/cef_dialog_handler.h"

class QDropEvent;

namespace client_zell {

// How the page widget shows a toast (kind 1 is an error): the UI application object installs its own, as it
// sits above every view. Without one nothing is shown. Any thread.
using PageToastHook = std::function<void(const std::string& message, int type)>;
void SetPageToastHook(PageToastHook hook);
// Shows a toast through the installed hook; nothing without one. Any thread.
void ShowPageToast(const std::string& message, int type);

class ZVCefView : public QWidget, public CefWidget {
  Q_OBJECT

 public:
  explicit ZVCefView(QWidget* parent);

  uint64_t GetXdisplay() override;
  // The child window's X id.
  CefWindowHandle GetHandle() override;
  CefSize cefSize() override;

  // The browser takes cefSize() whatever the arguments; the child window takes them. Before the browser
  // exists the resize is retried on each turn of the Qt loop, at the widget's size then.
  void nativeResize(int w, int h);
  void forceUpdateCef();
  void SetNativeFocus();
  // Whether the X keyboard focus is in the page's window or one below it (a click in the page puts it there).
  bool HoldsNativeFocus();
  // While the page holds the X keyboard, gives it to X window `window`, at the server's current time as a press
  // in the page took it: Qt's own request for its window carries an older time, which the server refuses.
  void ReturnNativeFocus(unsigned long window);
  // Whether X window `window` is the page's window or one below it.
  bool ContainsNativeWindow(unsigned long window);
  // Replaces the callback run once the browser window is gone.
  void SetDestroyCallBack(const std::function<void()>& callback);
  // Closes the browser, then runs the runtime's loop twice so that its close tasks get their turn.
  void Close(bool force) override;

  // A new file-chooser handler on every call.
  CefRefPtr<CefDialogHandler> GetDialogHandler() override;
  // None: the page gets the runtime's default context menu.
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override;

  // BrowserWindow::Delegate:
  void OnBrowserWindowDestroyed() override;
  void OnSetTitle(const std::string& title) override;
  void OnSetFullscreen(bool fullscreen) override;
  void OnSetLoadingState(bool is_loading, bool can_go_back, bool can_go_forward) override;
  // Never consumes the key.
  bool OnPreKeyEvent(const CefKeyEvent& event, CefEventHandle os_event, bool* is_keyboard_shortcut) override;
  void OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const std::string& url) override;
  // The widget manager's filter (file:// and javascript://) and nothing more; derived views add their policy.
  void OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                      bool is_redirect, bool& cancel) override;

 Q_SIGNALS:
  void loadingStateChanged(bool is_loadding, bool can_go_back, bool can_go_forward);
  // Every event of the key (down, up, character) emits escapePrePress; only its going down emits escapePressed.
  void escapePrePress();
  void escapePressed();
  void onDropEvent(QDropEvent* event);
  void titleChanged(const std::string& title);
  void requestFullscreenMode(bool fullscreen);

 protected:
  // The last reference ends the widget (CefWidget's deletion on the main thread).
  ~ZVCefView() override;

  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void ScheduleResize();

  uint64_t window_ = 0;
  uint64_t x_display_ = 0;
  std::function<void()> destroy_callback_;
  // One retry chain at a time; none once the browser window is gone, as nothing is left to size.
  bool resize_pending_ = false;
  bool browser_gone_ = false;
};

// How an owner lets its page widget go, so that nothing of the owner runs afterwards: unbinds the handlers bound
// under `token`, detaches the widget from its Qt parent, closes its browser with force and drops the reference.
// Nothing for a null widget.
void ReleasePageWidget(CefRefPtr<ZVCefView>& page, uint64_t token);

// A page widget on `parent` whose browser is being made for `config.url`, registered with the main context's
// widget manager as owners do it. Without a manager (no browser process) it has no browser; `owner` says whose
// in the log.
CefRefPtr<ZVCefView> MakePageWidget(QWidget* parent, const CefWidgetConfig& config, const char* owner);

}  // namespace client_zell

#endif  // VONMIR_UI_UI_CEF_VIEW_H_
