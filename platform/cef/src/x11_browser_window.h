// The X11 side of the browser model: each browser made as a child of a parent window gets a real X window on
// the runtime's display, and key presses and releases on it take the raw-key road: the browser's input-method
// handler first, then, when it did not consume the key, the client's keyboard handler (the road another page
// backend's windows take too).
#ifndef CEF_SRC_X11_BROWSER_WINDOW_H_
#define CEF_SRC_X11_BROWSER_WINDOW_H_

#include "include/cef_browser.h"

namespace cef_internal {

// Makes the window of a new browser when `window_info` names a parent: a mapped X child window when there is a
// display, else a made-up id; 0 without a parent. With GTK initialised it also asks the application for the
// browser's input-method handler and creates its context. UI thread.
CefWindowHandle CreateBrowserWindow(CefRefPtr<CefBrowser> browser, const CefWindowInfo& window_info);

// Destroys the browser's X window and lets go of its input-method handler.
void DestroyBrowserWindow(int browser_id);

// The client's side of the raw-key road, for a key of `browser`'s page that a toolkit of its own delivered: the
// press (else release) of X key code `keycode` with X modifier state `state` goes to the client's keyboard
// handler's OnPreKeyEvent, then, when that did not consume it, OnKeyEvent. `editable`: the page's focus is in an
// editable field. True when the client consumed the key. UI thread.
bool RunClientKeyRoad(CefRefPtr<CefBrowser> browser, bool press, unsigned int keycode, unsigned int state,
                      bool editable);

}  // namespace cef_internal

#endif  // CEF_SRC_X11_BROWSER_WINDOW_H_
