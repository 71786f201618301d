#include "vonmir_ui/ui/x11_focus.h"

#include <QGuiApplication>
#include <QWidget>

// Xlib after Qt: its None and Bool macros would break Qt's headers.
#include <X11/Xlib.h>

namespace client_zell {

namespace {

// The engine's windows sit a few levels below ours.
constexpr int kMaxDepth = 16;

}  // namespace

Display* SharedXDisplay() {
  // Only the X11 platform's window ids are X windows.
  static Display* const display =
      QGuiApplication::platformName() == QLatin1String("xcb") ? XOpenDisplay(nullptr) : nullptr;
  return display;
}

bool XWindowWithin(Display* display, unsigned long window, unsigned long ancestor) {
  if (!display || !ancestor)
    return false;
  for (int depth = 0; window && depth < kMaxDepth; ++depth) {
    if (window == ancestor)
      return true;
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, static_cast<::Window>(window), &root, &parent, &children, &count))
      return false;
    if (children)
      XFree(children);
    if (parent == root)
      return false;
    window = parent;
  }
  return false;
}

bool XFocusWithin(Display* display, unsigned long window) {
  if (!display)
    return false;
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return focus > PointerRoot && XWindowWithin(display, focus, window);
}

void GrabKeyboardWhileFocused(QWidget* widget) {
  if (!widget->isActiveWindow())
    return;
  widget->grabKeyboard();
  // Qt takes the focus-in its own grab brings for an activation: taken after another program got the X focus
  // (a window manager handing it on while this window's activation was on its way), the grab would keep this
  // window active and every key typed anywhere.
  if (QGuiApplication::platformName() == QLatin1String("xcb") &&
      !XFocusWithin(SharedXDisplay(), widget->window()->winId()))
    widget->releaseKeyboard();
}

}  // namespace client_zell
