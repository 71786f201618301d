// The input boxes' hold on the X keyboard (the chat box in its pane, the search bar's edit beside it), on the tests'
// X server beside another program's window: a box grabs the keyboard only while its window holds the X focus, and
// keys typed once the other program has the focus reach it, also when the window's activation comes after the
// focus has moved on (as a window manager hands the focus back to a window and then to the one being opened).
// Then where the keys typed after a click in the chat page, a chat opened or a quote go, clicks and keys through
// XTest as a user's.
#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QLineEdit>
#include <QObject>
#include <QWindow>

#include "vonmir_ui/ui/search_eidt.h"
#include "vonmir_ui/ui/tests/chat_view_test_support.h"
// After the Qt headers: Xlib's macros would break them.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using chat_view_testing::ChatPaneTest;
using client_zell::Variant;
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

// The page engine's window takes the X keyboard at a press in the page, as a browser window does; the in-process
// page backend of these tests does not, so the pane's page widget does it here. It counts the releases Qt had.
class EngineClicks : public QObject {
 public:
  explicit EngineClicks(client_zell::ZVCefView* page) : page_(page) { page->windowHandle()->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress)
      page_->SetNativeFocus();
    else if (event->type() == QEvent::MouseButtonRelease)
      ++releases;
    return false;
  }
  int releases = 0;

 private:
  client_zell::ZVCefView* const page_;
};

class ChatKeyboardTest : public ChatPaneTest {
 protected:
  void SetUp() override {
    ChatPaneTest::SetUp();
    elsewhere_ = new QLineEdit(window_.get());
    window_->layout()->addWidget(elsewhere_);
    elsewhere_->show();
    engine_ = std::make_unique<EngineClicks>(ui_->cefWidget().get());
    // As a window manager gives a window shown the focus; clicks go where the server and Qt agree it is.
    cef_testing::FocusWindow(window_->winId());
    ASSERT_TRUE(Pump([this] {
      return window_->isActiveWindow() &&
             web_view_testing::ServerGeometry(window_.get()).topLeft() == window_->geometry().topLeft();
    }));
  }
  void TearDown() override {
    engine_.reset();
    ChatPaneTest::TearDown();
  }

  // The box has the Qt focus and the keyboard, and the page does not hold the X keyboard.
  bool BoxHasKeyboard() {
    return Box()->hasFocus() && QWidget::keyboardGrabber() == Box() && !ui_->cefWidget()->HoldsNativeFocus();
  }
  // Another field of the window has the focus, the box is empty; with `in_page`, the page holds the keyboard.
  void KeyboardAway(bool in_page) {
    Box()->clearContent();
    elsewhere_->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(Pump([this] { return elsewhere_->hasFocus() && !QWidget::keyboardGrabber(); }));
    if (in_page) {
      ui_->cefWidget()->SetNativeFocus();
      ASSERT_TRUE(Pump([this] { return ui_->cefWidget()->HoldsNativeFocus(); }));
    }
  }
  static void Type(const char* letters) {
    // What Qt asked of the server (a grab, a focus) goes out at the next turn of its loop.
    web_view_testing::Settle();
    for (const char* letter = letters; *letter; ++letter) {
      cef_testing::FakeKey(static_cast<unsigned char>(*letter), true);
      cef_testing::FakeKey(static_cast<unsigned char>(*letter), false);
    }
  }
  static QPoint Centre(QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }
  void Raise(const std::string& name, const Variant::Map& param) {
    ui_->cefWidget()->OnHandlerEvent(name, client_zell::VariantToLDict(Variant(param)));
  }

  QLineEdit* elsewhere_ = nullptr;
  std::unique_ptr<EngineClicks> engine_;
};

// A click on the page (a control of it, or anywhere) gives the keys typed next to the box, a double click too; a
// drag, which selects text, leaves them in the page. Keys typed into the box afterwards show which went there.
TEST_F(ChatKeyboardTest, AClickInThePageGivesTheBoxTheKeysTypedNextADragLeavesThemInThePage) {
  using cef_testing::FakeButton;
  using cef_testing::FakeClick;
  using cef_testing::FakeMotion;
  const struct {
    const char* name;
    void (*gesture)(QPoint at);
    int releases;
    bool box_takes_keys;
  } kCases[] = {
      {"a click", [](QPoint at) { FakeClick(at.x(), at.y()); }, 1, true},
      {"a double click",
       [](QPoint at) {
         FakeClick(at.x(), at.y());
         FakeClick(at.x(), at.y());
       },
       2, true},
      {"a drag",
       [](QPoint at) {
         FakeMotion(at.x() - 60, at.y());
         FakeButton(true);
         FakeMotion(at.x(), at.y());
         FakeMotion(at.x() + 60, at.y());
         FakeButton(false);
       },
       1, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KeyboardAway(false);
    const int before = engine_->releases;
    c.gesture(Centre(ui_->cefWidget().get()));
    ASSERT_TRUE(Pump([&] { return engine_->releases == before + c.releases; }));
    web_view_testing::Settle();
    if (c.box_takes_keys) {
      ASSERT_TRUE(Pump([this] { return BoxHasKeyboard(); }));
    } else {
      EXPECT_TRUE(ui_->cefWidget()->HoldsNativeFocus());
      EXPECT_FALSE(Box()->hasFocus());
    }
    Type("ab");
    // A press on the box takes the keyboard back from the page.
    FakeClick(Centre(Box()).x(), Centre(Box()).y());
    ASSERT_TRUE(Pump([this] { return BoxHasKeyboard(); }));
    Type("cd");
    ASSERT_TRUE(Pump([this] { return Box()->toPlainText().endsWith("cd"); }));
    EXPECT_EQ(Box()->toPlainText().toStdString(), c.box_takes_keys ? "abcd" : "cd");
  }
}

// However a chat is opened (the pane is told to switch), the keys typed next land in its box: from another field,
// and from the page, which a click had given the keyboard.
TEST_F(ChatKeyboardTest, AChatOpenedTakesTheKeysTypedNext) {
  for (const bool in_page : {false, true}) {
    SCOPED_TRACE(in_page ? "the page had the keyboard" : "another field had the focus");
    KeyboardAway(in_page);
    view_->notify(client_zell::chat_view::kViewEventSwitchConversation,
                  Map({{"cid", Variant("10001:10002")}, {"type", Variant("single")}}));
    ASSERT_TRUE(Pump([this] { return BoxHasKeyboard(); }));
    Type("ab");
    EXPECT_TRUE(Pump([this] { return Box()->toPlainText() == "ab"; })) << Box()->toPlainText().toStdString();
  }
}

// 引用 in the page's menu gives the box the keyboard for the answer; the quote's mention of the sender stays in the
// box when the quote is cancelled (its ×), with the user's own mention and text.
TEST_F(ChatKeyboardTest, AQuoteGivesTheBoxTheKeyboardAndItsCancelLeavesTheBoxAsItIs) {
  KeyboardAway(true);
  Raise("reply_msg", {{"cid", Variant("c1")}, {"mid", Variant("m1")}});
  EXPECT_TRUE(Pump([this] { return BoxHasKeyboard(); }));
  Set("member_at", Variant(Variant::Map{{"member_at", Variant("Li Lei")}, {"uid", Variant("u1")}}));
  Set("member_at", Variant(Variant::Map{{"member_at", Variant("Han Meimei")}, {"uid", Variant("u7")}}));
  Type("ok");
  ASSERT_TRUE(Pump([this] { return Box()->toPlainText().endsWith("ok"); }));
  EXPECT_EQ(
      "[{member:Li Lei; no_text:true; type:1; uid:u1; }, {member:Han Meimei; no_text:true; type:1; uid:u7; }, "
      "{text:@u1 @u7 ok; type:0; }, ]",
      Box()->content()->dump());
  const std::string before = Box()->content()->dump();
  Raise("clear_reply_msg", {{"cid", Variant("c1")}});
  EXPECT_EQ(before, Box()->content()->dump());
}

}  // namespace
