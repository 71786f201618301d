// The input boxes' hold on the X keyboard (the chat box in its pane, the search bar's edit beside it), on the tests'
// X server beside another program's window: a box grabs the keyboard only while its window holds the X focus, and
// keys typed once the other program has the focus reach it, also when the window's activation comes after the
// focus has moved on (as a window manager hands the focus back to a window and then to the one being opened).
#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QObject>

#include "vonmir_ui/ui/search_eidt.h"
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

class BoxKeyboardTest;

struct BoxCase {
  const char* name;
  // The box, in the test window.
  QWidget* (*box)(BoxKeyboardTest& test);
  // The Qt property that holds its text.
  const char* text;
};

class BoxKeyboardTest : public ChatPaneTest, public ::testing::WithParamInterface<BoxCase> {
 public:
  QWidget* ChatBox() { return ui_->textEdit(); }
  // In the pane's window, as the message page has it.
  QWidget* SearchBox() {
    auto* edit = new client_zell::QZVSearchEidt(window_.get());
    edit->setupUi();
    window_->layout()->addWidget(edit);
    edit->show();
    return edit;
  }

 protected:
  void SetUp() override {
    ChatPaneTest::SetUp();
    box_ = GetParam().box(*this);
  }
  QString Text() { return box_->property(GetParam().text).toString(); }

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
  int Arrived() { return other_.Keys() + Text().size(); }

  OtherProgram other_;
  QWidget* box_ = nullptr;
};

TEST_P(BoxKeyboardTest, TheBoxHoldsTheKeyboardOnlyWhileItsWindowHoldsTheFocus) {
  other_.TakeFocus();
  box_->setFocus();
  ASSERT_TRUE(Pump([this] { return !window_->isActiveWindow() && !QWidget::keyboardGrabber(); }));
  ActivationCounter activations;
  window_->installEventFilter(&activations);

  // An activation that comes after the focus moved on: the keys go where the focus is, and the window learns
  // it is not the active one.
  other_.TakeFocusPassingBy(window_->winId());
  ASSERT_TRUE(Pump([&] { return activations.count > 0; }));
  ASSERT_TRUE(TypeTwoKeys());
  EXPECT_EQ(2, other_.Keys());
  EXPECT_EQ("", Text().toStdString());
  EXPECT_TRUE(Pump([this] { return !window_->isActiveWindow() && !QWidget::keyboardGrabber(); }));
  window_->removeEventFilter(&activations);

  // The focus on the window: the box holds the keyboard, and the keys land in it.
  other_.Focus(window_->winId());
  ASSERT_TRUE(Pump([this] { return window_->isActiveWindow() && box_->hasFocus(); }));
  EXPECT_EQ(box_, QWidget::keyboardGrabber());
  ASSERT_TRUE(TypeTwoKeys());
  EXPECT_EQ("ab", Text().toStdString());

  // The other program takes the focus: the box lets the keyboard go.
  other_.TakeFocus();
  ASSERT_TRUE(Pump([this] { return !window_->isActiveWindow() && !QWidget::keyboardGrabber(); }));
  ASSERT_TRUE(TypeTwoKeys());
  EXPECT_EQ(4, other_.Keys());
  EXPECT_EQ("ab", Text().toStdString());
}

const BoxCase kBoxes[] = {
    {"ChatBox", [](BoxKeyboardTest& test) { return test.ChatBox(); }, "plainText"},
    {"SearchBox", [](BoxKeyboardTest& test) { return test.SearchBox(); }, "text"},
};

INSTANTIATE_TEST_SUITE_P(Boxes, BoxKeyboardTest, ::testing::ValuesIn(kBoxes),
                         [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

}  // namespace
