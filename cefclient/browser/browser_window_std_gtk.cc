/*
 * Creates the browser as a child X window and then steers it by the window id its host reports.
 * The constructor makes the handler, CreateBrowser hands it to the runtime, and the base class
 * stores the browser when creation is reported. Until then the calls that move, show or focus it
 * return without remembering what was asked, so the caller has to repeat them afterwards.
 */
#include "cefclient/browser/browser_window_std_gtk.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "base/logging.h"
#include "cefclient/browser/client_handler_std.h"
#include "include/wrapper/cef_helpers.h"

namespace client_zell {

namespace {

::Window XWindowOf(CefRefPtr<CefBrowser> browser) {
  // On X11 the runtime's window handle is the X window id, so the cast changes only the type. The
  // browser must not be null.
  return static_cast<::Window>(browser->GetHost()->GetWindowHandle());
}

}  // namespace

BrowserWindowStdGtk::BrowserWindowStdGtk(Delegate* delegate, const std::string& startup_url)
    : BrowserWindow(delegate), xdisplay_(nullptr) {
  // The handler's constructor calls back into this window for its dialog and menu handlers. That
  // works because the base constructor has already stored the delegate.
  client_handler_ = new ClientHandlerStd(this, startup_url);
}

void BrowserWindowStdGtk::set_xdisplay(Display* display) {
  xdisplay_ = display;
}

void BrowserWindowStdGtk::CreateBrowser(CefWindowHandle parent_handle, const CefRect& rect,
                                        const CefBrowserSettings& settings, CefRefPtr<CefDictionaryValue> extra_info,
                                        CefRefPtr<CefRequestContext> request_context) {
  CEF_REQUIRE_UI_THREAD();
  CefWindowInfo window_info;
  window_info.SetAsChild(parent_handle, rect);
  CefBrowserHost::CreateBrowser(window_info, client_handler_, client_handler_->startup_url(), settings, extra_info,
                                request_context);
}

void BrowserWindowStdGtk::GetPopupConfig(CefWindowHandle temp_handle, CefWindowInfo& window_info,
                                         CefRefPtr<CefClient>& client, CefBrowserSettings& /*settings*/) {
  // The popup is sized once it exists.
  window_info.SetAsChild(temp_handle, CefRect());
  // A popup would share this window's handler, so its notifications would reach the same delegate.
  client = client_handler_.get();
}

void BrowserWindowStdGtk::ShowPopup(CefWindowHandle parent_handle, int x, int y, size_t width, size_t height) {
  CEF_REQUIRE_UI_THREAD();
  if (!browser_)
    return;
  // A browser without a display is fatal here, while SetBounds quietly returns.
  CHECK(xdisplay_ != 0);
  const ::Window xwindow = XWindowOf(browser_);
  // Reparenting comes first because x and y count from the parent's corner; the window is marked
  // visible only once it is in place.
  XReparentWindow(xdisplay_, xwindow, static_cast<::Window>(parent_handle), x, y);
  SetXWindowBounds(xdisplay_, xwindow, x, y, width, height);
  SetXWindowVisible(xdisplay_, xwindow, true);
}

void BrowserWindowStdGtk::Show() {
  CEF_REQUIRE_UI_THREAD();
  if (!browser_)
    return;
  SetXWindowVisible(xdisplay_, XWindowOf(browser_), true);
}

void BrowserWindowStdGtk::Hide() {
  CEF_REQUIRE_UI_THREAD();
  if (!browser_)
    return;
  SetXWindowVisible(xdisplay_, XWindowOf(browser_), false);
}

void BrowserWindowStdGtk::SetBounds(int x, int y, size_t width, size_t height) {
  CEF_REQUIRE_UI_THREAD();
  if (!xdisplay_ || !browser_)
    return;
  SetXWindowBounds(xdisplay_, XWindowOf(browser_), x, y, width, height);
}

void BrowserWindowStdGtk::SetFocus(bool focus) {
  CEF_REQUIRE_UI_THREAD();
  if (browser_)
    browser_->GetHost()->SetFocus(focus);
}

GtkWidget* BrowserWindowStdGtk::GetWindowHandle() const {
  return nullptr;
}

void SetXWindowBounds(Display* xdisplay, unsigned long xwindow, int x, int y, size_t width, size_t height) {
  CHECK(xdisplay != 0);
  XWindowChanges changes = {};
  changes.x = x;
  changes.y = y;
  changes.width = static_cast<int>(width);
  changes.height = static_cast<int>(height);
  // The mask is 1 + 2 + 4 + 8 = 15, and the server reads only the fields it names, so the zeroed
  // border and stacking fields have no effect.
  const unsigned int mask = CWX | CWY | CWWidth | CWHeight;
  XConfigureWindow(xdisplay, xwindow, mask, &changes);
}

void SetXWindowVisible(Display* xdisplay, unsigned long xwindow, bool visible) {
  CHECK(xdisplay != 0);
  const char* names[] = {"_NET_WM_STATE", "ATOM", "_NET_WM_STATE_HIDDEN"};
  Atom atoms[3] = {};
  // One round trip fetches all three atoms, in the order of the names: property, type, value.
  // False creates an atom that does not exist yet.
  XInternAtoms(xdisplay, const_cast<char**>(names), 3, False, atoms);
  if (visible) {
    // Replacing with zero elements leaves the property present but empty, which also drops any
    // other state it held.
    XChangeProperty(xdisplay, xwindow, atoms[0], atoms[1], 32, PropModeReplace, nullptr, 0);
  } else {
    // Format 32 makes Xlib read an array of longs, even where these have 64 bits; Atom is an
    // unsigned long, so its address can be passed as it is.
    XChangeProperty(xdisplay, xwindow, atoms[0], atoms[1], 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&atoms[2]), 1);
  }
}

}  // namespace client_zell
