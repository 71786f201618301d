// A GoogleTest environment for tests on a real X server: it starts its own Xvfb on a free display, sets
// DISPLAY (so that programs the tests start, such as xwininfo, see it too), initialises Xlib threads and GTK
// with GDK's default display on it, and ends that Xvfb by its process id after the last test. A test program
// registers it once, at namespace scope of one of its files:
//
//   const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);
//
// GTK is initialised without touching the process's locale.
#ifndef CEF_TESTING_XVFB_ENVIRONMENT_H_
#define CEF_TESTING_XVFB_ENVIRONMENT_H_

#include <sys/types.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace cef_testing {

class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

  // ":N" once set up.
  static std::string display_name();

 private:
  pid_t server_ = -1;
};

// Helpers on GDK's display, main thread.

// Runs GDK's pending events until `done()` is true; false after ten seconds.
bool PumpGdkUntil(const std::function<bool()>& done);
// Presses or releases the key of `keysym` through XTest, as a user would; the server has sent the key event
// when it returns.
void FakeKey(unsigned long keysym, bool press);
// Moves the pointer to (`x`, `y`) on the screen through XTest, as a user would; the server has sent the event
// when it returns.
void FakeMotion(int x, int y);
// Clicks the left button at (`x`, `y`) on the screen through XTest, as a user would; the server has sent the
// events when it returns.
void FakeClick(int x, int y);
// Presses or releases the left button where the pointer is, through XTest; the server has sent the event when it
// returns.
void FakeButton(bool press);
// A mapped top-level window.
unsigned long CreateTopLevelWindow(int width, int height);
// Gives the keyboard focus to a mapped window.
void FocusWindow(unsigned long window);
// Where the server has a window, on the screen: false when it has no such window.
struct ServerRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
bool WindowOnScreen(unsigned long window, ServerRect* rect);
// Tells the window's owner that it is at (`x`, `y`) with `width` x `height`, as a configure event does that the
// server sent before a later change; the server keeps the window as it is.
void SendConfigureNotify(unsigned long window, int x, int y, int width, int height);
// Standard output of a shell command (xwininfo, xprop, xmodmap... on this display).
std::string CommandOutput(const std::string& command);

}  // namespace cef_testing

#endif  // CEF_TESTING_XVFB_ENVIRONMENT_H_
