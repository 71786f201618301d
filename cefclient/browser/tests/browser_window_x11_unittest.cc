// A browser's X child window placed on a real X server, read back with xwininfo and xprop.
// Before Xlib, whose None and Bool macros would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <string>

#include "cefclient/browser/browser_window_std_gtk.h"
#include "platform/cef/testing/xvfb_environment.h"

namespace {

// Each test gets a fresh mapped child inside its own top-level window. xwininfo and xprop ask the
// server over connections of their own, so a change made through display_ has to be pushed out
// with XSync before Info() or State() is read.
class BrowserWindowX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = gdk_x11_get_default_xdisplay();
    parent_ = cef_testing::CreateTopLevelWindow(400, 300);
    // A border of 3 shows that placing the window leaves the border alone.
    child_ = XCreateSimpleWindow(display_, parent_, 0, 0, 10, 10, 3, 0, 0);
    XMapWindow(display_, child_);
    XSync(display_, False);
  }
  void TearDown() override {
    // The child goes first: destroying the parent destroys its subwindows too, and a later destroy
    // of the child would be an X error.
    XDestroyWindow(display_, child_);
    XDestroyWindow(display_, parent_);
    XSync(display_, False);
  }
  std::string Info() { return cef_testing::CommandOutput("xwininfo -id " + std::to_string(child_)); }
  std::string State() { return cef_testing::CommandOutput("xprop -id " + std::to_string(child_) + " _NET_WM_STATE"); }

  Display* display_ = nullptr;
  ::Window parent_ = 0;
  ::Window child_ = 0;
};

TEST_F(BrowserWindowX11Test, BoundsMovePositionAndSizeOnly) {
  client_zell::SetXWindowBounds(display_, child_, 7, 9, 321, 123);
  XSync(display_, False);
  const std::string info = Info();
  EXPECT_NE(info.find("Relative upper-left X:  7\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Relative upper-left Y:  9\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Width: 321\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 123\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Border width: 3\n"), std::string::npos) << info;
}

TEST_F(BrowserWindowX11Test, HideAndShowChangeOnlyTheWindowManagerState) {
  client_zell::SetXWindowVisible(display_, child_, false);
  XSync(display_, False);
  EXPECT_EQ(State(), "_NET_WM_STATE(ATOM) = _NET_WM_STATE_HIDDEN\n");
  // Hiding is a matter of the property alone. The window stays mapped, and so viewable, as its
  // parent is mapped as well.
  EXPECT_NE(Info().find("Map State: IsViewable"), std::string::npos);

  client_zell::SetXWindowVisible(display_, child_, true);
  XSync(display_, False);
  // Showing empties the state list but leaves the property in place, so xprop prints nothing after
  // the equals sign instead of reporting the property as not found.
  EXPECT_EQ(State(), "_NET_WM_STATE(ATOM) = \n");
  EXPECT_NE(Info().find("Map State: IsViewable"), std::string::npos);

  // An unmapped window stays unmapped when shown.
  XUnmapWindow(display_, child_);
  client_zell::SetXWindowVisible(display_, child_, true);
  XSync(display_, False);
  EXPECT_NE(Info().find("Map State: IsUnMapped"), std::string::npos);
}

TEST(BrowserWindowX11DeathTest, NullDisplayIsFatal) {
  // EXPECT_DEATH runs the call in a child process and matches its error output, so the test
  // process itself lives on.
  EXPECT_DEATH(client_zell::SetXWindowBounds(nullptr, 1, 0, 0, 1, 1), "Check failed: xdisplay != 0. ");
  EXPECT_DEATH(client_zell::SetXWindowVisible(nullptr, 1, true), "Check failed: xdisplay != 0. ");
}

}  // namespace
