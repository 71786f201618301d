#include "cefclient/browser/browser_window_std_gtk.h"

#include <X11/Xatom.h>

#include "base/logging.h"

namespace client_zell {

void SetXWindowBounds(Display* xdisplay, ::Window xwindow, int x, int y, size_t width, size_t height) {
  CHECK(xdisplay != 0);
  XWindowChanges changes = {};
  changes.x = x;
  changes.y = y;
  changes.width = static_cast<int>(width);
  changes.height = static_cast<int>(height);
  const unsigned int mask = CWX | CWY | CWWidth | CWHeight;
  XConfigureWindow(xdisplay, xwindow, mask, &changes);
}

void SetXWindowVisible(Display* xdisplay, ::Window xwindow, bool visible) {
  CHECK(xdisplay != 0);
  const char* names[] = {"_NET_WM_STATE", "ATOM", "_NET_WM_STATE_HIDDEN"};
  Atom atoms[3] = {};
  XInternAtoms(xdisplay, const_cast<char**>(names), 3, False, atoms);
  if (visible) {
    XChangeProperty(xdisplay, xwindow, atoms[0], atoms[1], 32, PropModeReplace, nullptr, 0);
  } else {
    XChangeProperty(xdisplay, xwindow, atoms[0], atoms[1], 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&atoms[2]), 1);
  }
}

}  // namespace client_zell
