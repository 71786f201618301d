// Real X key events for the input-method tests: a window under a top-level one that takes the keyboard focus,
// and the key events XTest makes there, taken off GDK's connection before GDK reads them.
#ifndef CEFCLIENT_BROWSER_TESTS_X11_KEY_TEST_SUPPORT_H_
#define CEFCLIENT_BROWSER_TESTS_X11_KEY_TEST_SUPPORT_H_

// Before Xlib, whose None and Bool macros would break GoogleTest.
#include "platform/cef/testing/xvfb_environment.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace ime_test {

inline Display* GdkXDisplay() {
  return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

class KeyWindow {
 public:
  KeyWindow(Window parent, int x) {
    window_ = XCreateSimpleWindow(GdkXDisplay(), parent, x, 0, 100, 100, 0, 0, 0);
    XSelectInput(GdkXDisplay(), window_, KeyPressMask | KeyReleaseMask);
    XMapWindow(GdkXDisplay(), window_);
    XSync(GdkXDisplay(), False);
  }
  ~KeyWindow() {
    XDestroyWindow(GdkXDisplay(), window_);
    XSync(GdkXDisplay(), False);
  }
  KeyWindow(const KeyWindow&) = delete;
  KeyWindow& operator=(const KeyWindow&) = delete;

  Window id() const { return window_; }

  // XTest presses or releases the key of `keysym` with the focus here; the event it made.
  XEvent Key(KeySym keysym, bool press) {
    cef_testing::FocusWindow(window_);
    cef_testing::FakeKey(keysym, press);
    XEvent event{};
    for (int tries = 0; tries < 1000; ++tries) {
      if (XCheckWindowEvent(GdkXDisplay(), window_, KeyPressMask | KeyReleaseMask, &event))
        break;
      XSync(GdkXDisplay(), False);
    }
    return event;  // type 0 when no key came
  }

 private:
  Window window_;
};

}  // namespace ime_test

#endif  // CEFCLIENT_BROWSER_TESTS_X11_KEY_TEST_SUPPORT_H_
