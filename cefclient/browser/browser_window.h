// One browser of the web runtime and the client handler the runtime calls for it. The window records the
// browser once created, marks itself closing, detaches its client handler when the browser is gone and passes
// the handler's notifications on to its own delegate, the page host that owns it.
//
// Main thread only, except GetPopupConfig.
#ifndef CEFCLIENT_BROWSER_BROWSER_WINDOW_H_
#define CEFCLIENT_BROWSER_BROWSER_WINDOW_H_

#include <cstddef>
#include <string>
#include <vector>

#include "cefclient/browser/client_handler.h"
#include "include/cef_browser.h"
#include "include/cef_request_context.h"

typedef struct _GtkWidget GtkWidget;

namespace client_zell {

class BrowserWindow : public ClientHandler::Delegate {
 public:
  // What the owner of a browser window implements; notifications come on the main thread.
  class Delegate {
   public:
    virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser) = 0;
    virtual void OnBrowserWindowClosing(CefRefPtr<CefBrowser> browser) = 0;
    // The last notification: the delegate may delete the window in it.
    virtual void OnBrowserWindowDestroyed() = 0;
    virtual void OnSetAddress(const std::string& url) = 0;
    virtual void OnSetTitle(const std::string& title) = 0;
    virtual void OnSetFullscreen(bool fullscreen) = 0;
    virtual void OnAutoResize(const CefSize& new_size) = 0;
    virtual void OnSetLoadingState(bool is_loading, bool can_go_back, bool can_go_forward) = 0;
    // True consumes the key before the page sees it.
    virtual bool OnPreKeyEvent(const CefKeyEvent& event, CefEventHandle os_event, bool* is_keyboard_shortcut) {
      return false;
    }
    // True cancels the drag.
    virtual bool OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> drag_data,
                             CefDragHandler::DragOperationsMask mask) {
      return false;
    }
    virtual CefRefPtr<CefDialogHandler> GetDialogHandler() { return nullptr; }
    virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
    virtual void OnSetDraggableRegions(const std::vector<CefDraggableRegion>& regions) = 0;
    // The runtime opens no popup: the target URL is the delegate's to place.
    virtual void OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                               const std::string& target_url) = 0;
    // Setting `cancel` stops the navigation.
    virtual void OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                                bool is_redirect, bool& cancel) = 0;
    virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) = 0;

    virtual ~Delegate() {}
  };

  // ClientHandler::Delegate
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserClosing(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserClosed(CefRefPtr<CefBrowser> browser) override;
  void OnSetAddress(const std::string& url) override;
  void OnSetTitle(const std::string& title) override;
  void OnSetFullscreen(bool fullscreen) override;
  void OnAutoResize(const CefSize& new_size) override;
  void OnSetLoadingState(bool is_loading, bool can_go_back, bool can_go_forward) override;
  bool OnPreKeyEvent(const CefKeyEvent& event, CefEventHandle os_event, bool* is_keyboard_shortcut) override;
  CefRefPtr<CefDialogHandler> GetDialogHandler() override;
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override;
  void OnSetDraggableRegions(const std::vector<CefDraggableRegion>& regions) override;
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override;
  void OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const std::string& target_url) override;
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                      bool is_redirect) override;

  ~BrowserWindow() override;

  // Starts the browser's creation; the runtime reports it later through OnBrowserCreated.
  virtual void CreateBrowser(CefWindowHandle parent_handle, const CefRect& rect, const CefBrowserSettings& settings,
                             CefRefPtr<CefDictionaryValue> extra_info,
                             CefRefPtr<CefRequestContext> request_context) = 0;
  // Any thread: a popup's window description and client, were the runtime to make one.
  virtual void GetPopupConfig(CefWindowHandle temp_handle, CefWindowInfo& window_info, CefRefPtr<CefClient>& client,
                              CefBrowserSettings& settings) = 0;
  virtual void ShowPopup(CefWindowHandle parent_handle, int x, int y, size_t width, size_t height) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void SetBounds(int x, int y, size_t width, size_t height) = 0;
  virtual void SetFocus(bool focus) = 0;
  virtual void SetDeviceScaleFactor(float device_scale_factor);
  virtual float GetDeviceScaleFactor() const;
  virtual GtkWidget* GetWindowHandle() const = 0;

  // A new reference; empty before creation and after the close.
  CefRefPtr<CefBrowser> GetBrowser() const;
  bool IsClosing() const;

 protected:
  explicit BrowserWindow(Delegate* delegate);

  Delegate* delegate_;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<ClientHandler> client_handler_;
  bool is_closing_;

 private:
  BrowserWindow(const BrowserWindow&) = delete;
  BrowserWindow& operator=(const BrowserWindow&) = delete;
};

}  // namespace client_zell

#endif  // CEFCLIENT_BROWSER_BROWSER_WINDOW_H_
