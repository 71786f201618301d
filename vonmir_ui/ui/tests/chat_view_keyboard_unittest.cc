// The chat box's hold on the X keyboard, on the tests' X server beside another program's window: the box grabs the
// keyboard only while its window holds the X focus, and keys typed once the other program has the focus reach it,
// also when the chat window's activation comes after the focus has moved on (as a window manager hands the focus
// back to a window and then to the one being opened).
#include <QApplication>
#include <QEvent>
#include <QObject>

#include "vonmir_ui/ui/tests/chat_view_test_support.h"
// After the Qt headers: Xlib's macros would break them.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using chat_view_testing::ChatPaneTest;
using web_view_testing::Pump;

// Another program on the X server: a window of its own that counts the keys it gets.
class OtherProgram {
 public:
  OtherProgram() : display_(XOpenDisplay(nullptr)) {
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 950, 20, 200, 100, 0, 0, 0);
    XSelectInput(display_, window_, KeyPressMask);
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~OtherProgram() {
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }

  // Gives the X focus to `window` as a window manager does.
  void Focus(unsigned long window) {
    XSetInputFocus(display_, static_cast<::Window>(window), RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  void TakeFocus() { Focus(window_); }
  // The focus goes to `window` and on to this program before that window's program hears of it.
  void TakeFocusPassingBy(unsigned long window) {
    XSetInputFocus(display_, static_cast<::Window>(window), RevertToParent, CurrentTime);
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  int Keys() {
    XEvent event;
    while (XCheckTypedWindowEvent(display_, window_, KeyPress, &event))
      ++keys_;
    return keys_;
  }

 private:
  Display* const display_;
  ::Window window_ = 0;
  int keys_ = 0;
};

class ActivationCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WindowActivate)
      ++count;
    return false;
  }
  int count = 0;
};

class ChatKeyboardTest : public ChatPaneTest {
 protected:
  // Types "ab" through the X server; true once both reached the other program or the box.
  bool TypeTwoKeys() {
    // What Qt asked of the server (a grab's end) goes out at the next turn of its loop.
    web_view_testing::Settle();
    const int before = Arrived();
    for (unsigned long key : {XK_a, XK_b}) {
      cef_testing::FakeKey(key, true);
      cef_testing::FakeKey(key, false);
    }
    return Pump([&] { return Arrived() >= before + 2; });
  }
  int Arrived() { return other_.Keys() + Box()->toPlainText().size(); }

  OtherProgram other_;
};

TEST_F(ChatKeyboardTest, TheBoxHoldsTheKeyboardOnlyWhileItsWindowHoldsTheFocus) {
  other_.TakeFocus();
  Box()->setFocus();
  ASSERT_TRUE(Pump([this] { return !window_->isActiveWindow() && !QWidget::keyboardGrabber(); }));
  ActivationCounter activations;
  window_->installEventFilter(&activations);

  // An activation that comes after the focus moved on: the keys go where the focus is, and the chat window learns
  // it is not the active one.
  other_.TakeFocusPassingBy(window_->winId());
  ASSERT_TRUE(Pump([&] { return activations.count > 0; }));
  ASSERT_TRUE(TypeTwoKeys());
  EXPECT_EQ(2, other_.Keys());
  EXPECT_EQ("", Box()->toPlainText().toStdString());
  EXPECT_TRUE(Pump([this] { return !window_->isActiveWindow() && !QWidget::keyboardGrabber(); }));
  window_->removeEventFilter(&activations);

  // The focus on the chat window: the box holds the keyboard, and the keys land in it.
  other_.Focus(window_->winId());
  ASSERT_TRUE(Pump([this] { return window_->isActiveWindow() && Box()->hasFocus(); }));
  EXPECT_EQ(Box(), QWidget::keyboardGrabber());
  ASSERT_TRUE(TypeTwoKeys());
  EXPECT_EQ("ab", Box()->toPlainText().toStdString());

  // The other program takes the focus: the box lets the keyboard go.
  other_.TakeFocus();
  ASSERT_TRUE(Pump([this] { return !window_->isActiveWindow() && !QWidget::keyboardGrabber(); }));
  ASSERT_TRUE(TypeTwoKeys());
  EXPECT_EQ(4, other_.Keys());
  EXPECT_EQ("ab", Box()->toPlainText().toStdString());
}

}  // namespace
