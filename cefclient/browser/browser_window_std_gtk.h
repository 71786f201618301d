// The browser window whose browser is a native X11 child of a window the page host gives, placed with Xlib on
// an X display the page host also gives.
#ifndef CEFCLIENT_BROWSER_BROWSER_WINDOW_STD_GTK_H_
#define CEFCLIENT_BROWSER_BROWSER_WINDOW_STD_GTK_H_

#include <cstddef>
#include <string>

#include "cefclient/browser/browser_window.h"

// Xlib's own header is kept out: its macros (Success, None, Bool) break the runtime's headers included after it.
typedef struct _XDisplay Display;

namespace client_zell {

class BrowserWindowStdGtk : public BrowserWindow {
 public:
  // Makes the window's client handler, which will load `startup_url`.
  BrowserWindowStdGtk(Delegate* delegate, const std::string& startup_url);

  // Right after CreateBrowser: the display every Xlib call of this window uses.
  void set_xdisplay(Display* display);

  void CreateBrowser(CefWindowHandle parent_handle, const CefRect& rect, const CefBrowserSettings& settings,
                     CefRefPtr<CefDictionaryValue> extra_info, CefRefPtr<CefRequestContext> request_context) override;
  void GetPopupConfig(CefWindowHandle temp_handle, CefWindowInfo& window_info, CefRefPtr<CefClient>& client,
                      CefBrowserSettings& settings) override;
  void ShowPopup(CefWindowHandle parent_handle, int x, int y, size_t width, size_t height) override;
  void Show() override;
  void Hide() override;
  // Nothing before the browser exists or without a display.
  void SetBounds(int x, int y, size_t width, size_t height) override;
  void SetFocus(bool focus) override;
  // Null: the browser has no GTK widget of its own.
  GtkWidget* GetWindowHandle() const override;

 private:
  Display* xdisplay_;

  BrowserWindowStdGtk(const BrowserWindowStdGtk&) = delete;
  BrowserWindowStdGtk& operator=(const BrowserWindowStdGtk&) = delete;
};

// The window's Xlib helpers.

// Moves and resizes `xwindow` in one configure request of position and size only (border, sibling and stacking
// are left as they are). `display` must be set: a null one is a programming error and fatal.
void SetXWindowBounds(Display* display, unsigned long xwindow, int x, int y, size_t width, size_t height);

// Shows or hides `xwindow` through the window-manager state alone: an empty "_NET_WM_STATE" when visible, the
// single atom "_NET_WM_STATE_HIDDEN" when hidden. The window is neither mapped nor unmapped. Fatal on a null
// display, as above.
void SetXWindowVisible(Display* display, unsigned long xwindow, bool visible);

}  // namespace client_zell

#endif  // CEFCLIENT_BROWSER_BROWSER_WINDOW_STD_GTK_H_
