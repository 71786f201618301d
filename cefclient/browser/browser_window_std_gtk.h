// Placement of a browser's native X11 child window, for the browser window over GTK and Xlib.
#ifndef CEFCLIENT_BROWSER_BROWSER_WINDOW_STD_GTK_H_
#define CEFCLIENT_BROWSER_BROWSER_WINDOW_STD_GTK_H_

#include <X11/Xlib.h>

#include <cstddef>

namespace client_zell {

// Moves and resizes `xwindow` in one configure request of position and size only (border, sibling and stacking
// are left as they are). `display` must be set: a null one is a programming error and fatal.
void SetXWindowBounds(Display* display, ::Window xwindow, int x, int y, size_t width, size_t height);

// Shows or hides `xwindow` through the window-manager state alone: an empty "_NET_WM_STATE" when visible, the
// single atom "_NET_WM_STATE_HIDDEN" when hidden. The window is neither mapped nor unmapped. Fatal on a null
// display, as above.
void SetXWindowVisible(Display* display, ::Window xwindow, bool visible);

}  // namespace client_zell

#endif  // CEFCLIENT_BROWSER_BROWSER_WINDOW_STD_GTK_H_
