/*
 * Runs an X server of its own as a child process and drives it like a user at the keyboard and
 * mouse. SetUp forks Xvfb, learns the display number over a pipe, exports it in DISPLAY and then
 * opens GTK on it; TearDown ends the child. The free functions talk to the server through GDK's
 * default display, so they need a SetUp that succeeded. Those that send requests finish with
 * XSync, so the server has handled the requests when they return, while PumpGdkUntil lets GDK
 * handle what comes back.
 */
#include "platform/cef/testing/xvfb_environment.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace cef_testing {

namespace {

std::string g_display_name;

// The display number Xvfb writes on `fd` once it accepts connections; empty when it ended first.
std::string ReadDisplayNumber(int fd) {
  std::string number;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n')
    number += c;
  return number;
}

}  // namespace

void XvfbEnvironment::SetUp() {
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  // The write end must stay open across exec, because Xvfb writes its number there; the child has
  // no use for the read end.
  fcntl(ready[0], F_SETFD, FD_CLOEXEC);
  const std::string ready_fd = std::to_string(ready[1]);
  const pid_t parent = getpid();
  server_ = fork();
  ASSERT_GE(server_, 0);
  if (server_ == 0) {
    // The server ends with the test program, also when that one crashes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers a parent that ends after prctl. One that ended between fork and
    // prctl shows here as a changed parent id.
    if (getppid() != parent)
      _exit(127);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    execlp("Xvfb", "Xvfb", "-displayfd", ready_fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // While this copy of the write end is open, the read below would never see end of file, and a
  // server that failed to start would hang the tests.
  close(ready[1]);
  const std::string number = ReadDisplayNumber(ready[0]);
  close(ready[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start (is the xvfb package installed?)";
  g_display_name = ":" + number;
  setenv("DISPLAY", g_display_name.c_str(), 1);
  // Xlib's thread support has to be set up before its other calls, and gtk_init_check opens the
  // display that DISPLAY names by now.
  ASSERT_NE(0, XInitThreads());
  gtk_disable_setlocale();
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK cannot open " << g_display_name;
}

void XvfbEnvironment::TearDown() {
  // The guard matters beyond a skipped stop: kill with -1 would signal every process this user may
  // signal.
  if (server_ <= 0)
    return;
  kill(server_, SIGTERM);
  // Reaps the child, so no zombie is left and the server is gone on return.
  waitpid(server_, nullptr, 0);
  server_ = -1;
}

std::string XvfbEnvironment::display_name() {
  return g_display_name;
}

namespace {

Display* GdkXDisplay() {
  return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

}  // namespace

bool PumpGdkUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    // Brings events the server has already generated into Xlib's queue; False keeps them there for
    // the GDK loop below.
    XSync(GdkXDisplay(), False);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done())
      return true;
    // Tested after `done`, so a condition met during the last round still counts.
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void FakeKey(unsigned long keysym, bool press) {
  Display* display = GdkXDisplay();
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), press ? True : False, CurrentTime);
  XSync(display, False);
}

void FakeMotion(int x, int y) {
  Display* display = GdkXDisplay();
  // Screen -1 stands for the screen the pointer is on.
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XSync(display, False);
}

void FakeClick(int x, int y) {
  // Button events carry no position of their own, so the pointer has to be there first.
  FakeMotion(x, y);
  FakeButton(true);
  FakeButton(false);
}

void FakeButton(bool press) {
  Display* display = GdkXDisplay();
  XTestFakeButtonEvent(display, Button1, press ? True : False, CurrentTime);
  XSync(display, False);
}

unsigned long CreateTopLevelWindow(int width, int height) {
  Display* display = GdkXDisplay();
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, 0, 0);
  XMapWindow(display, window);
  XSync(display, False);
  return window;
}

void FocusWindow(unsigned long window) {
  Display* display = GdkXDisplay();
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
}

bool WindowOnScreen(unsigned long window, ServerRect* rect) {
  Display* display = GdkXDisplay();
  Window root = 0;
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  if (!XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth))
    return false;
  Window child = 0;
  // XGetGeometry gives a position relative to the parent window; translating the window's origin
  // to the root turns it into a screen position.
  if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
    return false;
  *rect = ServerRect{x, y, static_cast<int>(width), static_cast<int>(height)};
  return true;
}

void SendConfigureNotify(unsigned long window, int x, int y, int width, int height) {
  Display* display = GdkXDisplay();
  XEvent event{};
  event.xconfigure.type = ConfigureNotify;
  event.xconfigure.display = display;
  event.xconfigure.event = window;
  event.xconfigure.window = window;
  event.xconfigure.x = x;
  event.xconfigure.y = y;
  event.xconfigure.width = width;
  event.xconfigure.height = height;
  // The mask selects the receivers: clients that asked for structure events on this window.
  XSendEvent(display, window, False, StructureNotifyMask, &event);
  XSync(display, False);
}

std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    out.append(buffer, n);
  pclose(pipe);
  return out;
}

}  // namespace cef_testing
