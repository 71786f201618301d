/*
 * Sends hand-made mouse events and state flags to buttons, labels and a hover popup, then checks
 * what they paint, where they appear and what they report. Events go through sendEvent, so the
 * widget's handlers have run when the call returns; anything on a timer needs WaitFor or
 * RunEventsFor to turn the event loop. Buttons are grabbed into an image and judged by the colour
 * of chosen pixels. The link tests replace the system calls of EasyClickLabel with lambdas that
 * the class itself keeps, so those tests must clear them at the end.
 */
#include <string>
#include <vector>

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/i18n_manager.h"
#include "utility/os_shell.h"
#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/testing/client_fonts.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/easy_float_widget.h"
#include "vonmir_ui/ui/icon_tool_button.h"
#include "vonmir_ui/ui/interactive_label.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/vonmir_application.h"

namespace client_zell {
namespace {

using ui_testing::App;
using ui_testing::CountPixels;
using ui_testing::RunEventsFor;
using ui_testing::WaitFor;

using ui_testing::LoadFonts;

// A solid square in the icon fonts.
QString SquareGlyph() {
  // The glyph has an outline only in the icon fonts, so a test calls LoadFonts before it paints
  // this.
  return QString(IconFontText("&#xe619;"));
}

void SendEnter(QWidget* widget) {
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(widget, &enter);
}

void SendLeave(QWidget* widget) {
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(widget, &leave);
}

// Takes the position in the widget's own coordinates and derives the global one. The held buttons
// are none, because the left button is already up when a release is reported.
void SendRelease(QWidget* widget, const QPoint& at) {
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

// A 180 x 70 button with twelve different colours, one for each pairing of a part (glyph, circle,
// caption) with a state (normal, hover, pressed, checked). One pixel colour therefore tells both
// which part was painted and in which state.
class IconToolButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadFonts();
    button_.resize(180, 70);
    // This is the circle's diameter. Centred in a width of 180 it spans x 70 to 110, since (180 -
    // 40) / 2 = 70, and the pixel positions in the tests follow from that.
    button_.setIconTextSize(40);
    QFont big = button_.font();
    big.setPixelSize(20);
    big.setBold(true);
    button_.setFont(big);
    button_.iSetIconText(SquareGlyph());
    button_.iSetText("MMMM");
    button_.iSetCheckedText("WWWW");
    button_.setIconTextColor("#ff0000", "#00ff00", "#0000ff", "#ffff00");
    button_.setIconBgColor("#800000", "#008000", "#000080", "#808000");
    button_.setTextColor("#ff00ff", "#00ffff", "#804000", "#408000");
  }

  // grab() paints the widget without showing it. The image is a snapshot, so a test takes a new
  // one after changing the button.
  QImage Shot() { return button_.grab().toImage(); }

  // Declared before the button because members are initialised in this order and a QWidget cannot
  // be built before the QApplication.
  QApplication* app_ = App();
  IconToolButton button_{nullptr};
};

TEST_F(IconToolButtonTest, StatesPaintTheirColoursCheckedFirstThenPressedThenHover) {
  struct Case {
    bool checked;
    bool down;
    bool hover;
    const char* glyph;
    const char* circle;
    const char* caption;
  };
  // Checked outranks the rest: with all three flags on, the checked colours appear. Pressed
  // outranks hover, and it paints the same with the mouse away.
  const Case cases[] = {
      {false, false, false, "#ff0000", "#800000", "#ff00ff"}, {false, false, true, "#00ff00", "#008000", "#00ffff"},
      {false, true, true, "#0000ff", "#000080", "#804000"},   {false, true, false, "#0000ff", "#000080", "#804000"},
      {true, true, true, "#ffff00", "#808000", "#408000"},    {true, false, false, "#ffff00", "#808000", "#408000"},
  };
  // Needed before setChecked(true), which Qt ignores on a button that is not checkable.
  button_.setCheckable(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.checked << c.down << c.hover);
    button_.setChecked(c.checked);
    button_.setDown(c.down);
    // underMouse() reads this attribute, so setting it gives the hover state without moving a real
    // pointer.
    button_.setAttribute(Qt::WA_UnderMouse, c.hover);
    QImage shot = Shot();
    // The circle: diameter 40 from x 70 at the top; its left inside, away from the glyph.
    EXPECT_EQ(QColor(c.circle), shot.pixelColor(74, 20));
    EXPECT_EQ(QColor(c.circle), shot.pixelColor(90, 3));
    // Just outside the circle: x 67 is 3 pixels left of its edge at 70, and y 42 is 2 below its
    // bottom at 40. A larger or shifted circle fails here.
    EXPECT_NE(QColor(c.circle), shot.pixelColor(67, 20));
    EXPECT_NE(QColor(c.circle), shot.pixelColor(90, 42));
    // The glyph, at half the circle, in the middle of it.
    EXPECT_GT(CountPixels(shot, QRect(80, 10, 20, 20), QColor(c.glyph)), 40);
    // The caption keeps out of the circle's 40 rows.
    EXPECT_EQ(0, CountPixels(shot, QRect(0, 0, 180, 40), QColor(c.caption)));
    // The caption on the bottom edge.
    EXPECT_GT(CountPixels(shot, QRect(0, 45, 180, 25), QColor(c.caption)), 0);
  }
}

TEST_F(IconToolButtonTest, CheckedShowsItsOwnCaptionEvenEmptyAndFallsBackToTheGlyph) {
  button_.setCheckable(true);
  button_.setChecked(true);
  // An empty checked caption counts as set. Falling back to "MMMM" would leave pixels in the
  // checked caption colour #408000, while the glyph from iSetIconText does carry over and takes
  // its checked colour.
  button_.iSetCheckedText("");
  QImage shot = Shot();
  EXPECT_EQ(0, CountPixels(shot, shot.rect(), QColor("#408000")));
  EXPECT_GT(CountPixels(shot, QRect(80, 10, 20, 20), QColor("#ffff00")), 40);

  // A checked glyph of its own replaces the normal one: a blank one leaves the circle plain.
  button_.iSetIconSelectedText(" ");
  shot = Shot();
  EXPECT_EQ(0, CountPixels(shot, shot.rect(), QColor("#ffff00")));
}

TEST(EasyButtonTest, BackgroundAndTextColoursFollowTheState) {
  LoadFonts();
  EasyButton button(nullptr);
  // The width of 10 is there to be replaced by one computed from the text; the height of 36 has to
  // survive.
  button.resize(10, 36);
  QFont big = button.font();
  big.setPixelSize(20);
  big.setBold(true);
  button.setFont(big);
  button.setEasyText("MMMM");
  button.setEasyIcon(SquareGlyph());
  // Three colours serve four states: normal, hover, and one shared by pressed and checked.
  button.setEasyColor(QColor("#ff0000"), QColor("#00ff00"), QColor("#0000ff"));
  button.setEasyBackgroundColor(QColor("#400000"), QColor("#004000"), QColor("#000040"));
  button.setCheckable(true);

  // As wide as the text with 45 pixels before it and 20 after, at the height it had.
  EXPECT_EQ(QSize(QFontMetrics(big).horizontalAdvance("MMMM") + 65, 36), button.size());

  struct Case {
    bool checked;
    bool down;
    bool hover;
    const char* text;
    const char* background;
  };
  const Case cases[] = {
      {false, false, false, "#ff0000", "#400000"}, {false, false, true, "#00ff00", "#004000"},
      {false, true, true, "#0000ff", "#000040"},   {true, false, false, "#0000ff", "#000040"},
      {true, false, true, "#0000ff", "#000040"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.checked << c.down << c.hover);
    button.setChecked(c.checked);
    button.setDown(c.down);
    button.setAttribute(Qt::WA_UnderMouse, c.hover);
    QImage shot = button.grab().toImage();
    EXPECT_EQ(QColor(c.background), shot.pixelColor(2, 2));
    // The corner opposite to the first sample: the background fills the widget from edge to edge.
    EXPECT_EQ(QColor(c.background), shot.pixelColor(button.width() - 2, 34));
    // The glyph from x 15 at 18 pixels, the text from x 45.
    EXPECT_GT(CountPixels(shot, QRect(15, 0, 25, 36), QColor(c.text)), 30);
    // Glyph and text share one colour, so position tells them apart: columns 0 to 13 stay free,
    // the glyph is looked for in 15 to 39 and the text from 45 on.
    EXPECT_EQ(0, CountPixels(shot, QRect(0, 0, 14, 36), QColor(c.text)));
    EXPECT_GT(CountPixels(shot, QRect(45, 0, button.width() - 45, 36), QColor(c.text)), 30);
  }
}

// A popup whose size hint is 120 x 40.
class FloatFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    popup_ = new EasyFloatWidget(nullptr);
    auto* layout = new QHBoxLayout(popup_);
    // Without margins the layout's size hint is exactly the content's 120 x 40, on which the
    // expected positions rest.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(popup_);
    content->setFixedSize(120, 40);
    layout->addWidget(content);
    target_ = new QWidget;
    // With no frame around the target, its geometry is also its outer edge on the screen.
    target_->setWindowFlags(Qt::FramelessWindowHint);
    target_->setGeometry(500, 300, 36, 36);
    target_->show();
    popup_->bindWidget(target_);
  }
  // A test may have deleted the target already. The QPointer is then null, and deleting null does
  // nothing.
  void TearDown() override {
    delete target_;
    delete popup_;
  }

  QApplication* app_ = App();
  QPointer<EasyFloatWidget> popup_;
  QPointer<QWidget> target_;
};

TEST_F(FloatFixture, OpensCentredAboveTheTargetAfterTheMouseRests) {
  EXPECT_TRUE(popup_->isWindow());
  EXPECT_TRUE(popup_->windowFlags() & Qt::FramelessWindowHint);
  ASSERT_EQ(QSize(120, 40), popup_->sizeHint());
  SendEnter(target_);
  // Entering only starts the wait; the popup needs the event loop to run before it shows.
  EXPECT_FALSE(popup_->isVisible());
  ASSERT_TRUE(WaitFor([&] { return popup_->isVisible(); }));
  // The target's centre is at x 500 + 18 = 518, less half the popup's 120 gives 458. Vertically,
  // 300 less the height of 40 and a gap of 10 gives 250.
  EXPECT_EQ(QPoint(458, 250), popup_->pos());
}

TEST_F(FloatFixture, AVisitShorterThanTheDelayNeverShows) {
  SendEnter(target_);
  SendLeave(target_);
  // This wait has to outlast the opening delay, or the check would pass with the popup still about
  // to open.
  RunEventsFor(700);
  EXPECT_FALSE(popup_->isVisible());
}

TEST_F(FloatFixture, StaysOpenWhileTheMouseMovesIntoThePopupAndHidesAfterLeavingBoth) {
  SendEnter(target_);
  ASSERT_TRUE(WaitFor([&] { return popup_->isVisible(); }));
  SendLeave(target_);
  // Sent right after the leave with no event loop turn between, so a pending hide cannot fire
  // before the popup learns that the mouse is inside it.
  SendEnter(popup_);
  RunEventsFor(700);
  EXPECT_TRUE(popup_->isVisible());
  SendLeave(popup_);
  EXPECT_TRUE(WaitFor([&] { return !popup_->isVisible(); }));
}

TEST_F(FloatFixture, LeavesTheScreenWithItsTargetAndRebindsAfterwards) {
  SendEnter(target_);
  ASSERT_TRUE(WaitFor([&] { return popup_->isVisible(); }));
  // The popup must react to the destruction itself: the checks that follow run without turning the
  // event loop.
  delete target_;
  EXPECT_FALSE(popup_->isVisible());
  // A cleared flag means the native window is gone, not merely hidden, while the popup object
  // lives on.
  EXPECT_FALSE(popup_->testAttribute(Qt::WA_WState_Created));
  ASSERT_FALSE(popup_.isNull());

  // The dead target is forgotten: a new one binds and works.
  QWidget other;
  other.setGeometry(100, 400, 50, 20);
  other.show();
  popup_->bindWidget(&other);
  SendEnter(&other);
  ASSERT_TRUE(WaitFor([&] { return popup_->isVisible(); }));
  EXPECT_EQ(QPoint(100 + 25 - 60, 400 - 40 - 10), popup_->pos());
  // Unbound while the new target is alive, as that local dies before TearDown deletes the popup.
  popup_->bindWidget(nullptr);
}

TEST_F(FloatFixture, UnbindingForgetsTheHoverAndTheTarget) {
  SendEnter(target_);
  ASSERT_TRUE(WaitFor([&] { return popup_->isVisible(); }));
  popup_->hide();
  popup_->bindWidget(nullptr);
  // The old target still exists and still receives the event; the popup no longer listens to it.
  SendEnter(target_);
  RunEventsFor(700);
  EXPECT_FALSE(popup_->isVisible());
}

TEST(InteractiveLabelTest, APressAndAReleaseOnTheLabelClickOnce) {
  App();
  ZVInteractiveLabel label(nullptr);
  label.resize(100, 30);
  int clicks = 0;
  QObject::connect(&label, &ZVInteractiveLabel::clicked, [&] { ++clicks; });
  struct Case {
    QPoint press;  // (-1, -1): none
    QPoint release;
    Qt::MouseButton button;
    int clicks;
  };
  // The label covers x 0 to 99 and y 0 to 29, so a release at (99, 29) is on its last pixel and
  // clicks, while (10, -1) is one pixel above and does not. The right button clicks as the left
  // does, and a release without a press never counts.
  const Case cases[] = {
      {{10, 10}, {20, 20}, Qt::LeftButton, 1},  {{10, 10}, {150, 10}, Qt::LeftButton, 0},
      {{10, 10}, {99, 29}, Qt::RightButton, 1}, {{-1, -1}, {10, 10}, Qt::LeftButton, 0},
      {{10, 10}, {10, -1}, Qt::LeftButton, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.release.x() << "," << c.release.y());
    clicks = 0;
    if (c.press.x() >= 0) {
      QMouseEvent press(QEvent::MouseButtonPress, c.press, c.press, c.button, c.button, Qt::NoModifier);
      QApplication::sendEvent(&label, &press);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, c.release, c.release, c.button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&label, &release);
    EXPECT_EQ(c.clicks, clicks);
  }
  // A release ends the press: a second release alone is no click.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  // The last case released outside the label, so this also shows that such a release ends the
  // press. The counter was still 0 from that case.
  QApplication::sendEvent(&label, &release);
  EXPECT_EQ(0, clicks);
}

// A click on a link opens it through the desktop; when nothing can open it, a toast over the window says so, with
// the address.
TEST(EasyClickLabelTest, ALinkNothingCanOpenIsSaidOverTheWindow) {
  App();
  // Loaded here: another test of the program may have loaded a table of its own.
  ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(VONMIR_SOURCE_DIR "/resources/i18n"), "zh_CN"));
  const std::string link = "https://example.invalid/policy";
  for (const bool can_open : {true, false}) {
    SCOPED_TRACE(can_open);
    std::vector<std::string> asked;
    // The first hook reports the system, the second opens a hovered link directly and the third
    // asks the desktop. This system is not Kylin on MIPS, so the click has to arrive at the third.
    EasyClickLabel::SetSystemHooks(
        [](utility::OsInfo& info) {
          info.name = "uos";
          info.machine_code = "amd64";
          return true;
        },
        nullptr,
        [&](const std::string& opened) {
          asked.push_back(opened);
          return can_open;
        });
    QWidget window;
    window.resize(600, 300);
    auto* label = new EasyClickLabel(&window);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    label->setText(QString::fromStdString("<a href=\"" + link + "\">隐私政策</a>"));
    label->adjustSize();
    window.show();
    // The link is the whole text and starts at the left edge, so a point 5 pixels in at half
    // height lies on it.
    const QPoint on_link(5, label->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, on_link, label->mapToGlobal(on_link), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // QLabel activates a link when press and release fall on the same anchor, so the release alone
    // would not do.
    QApplication::sendEvent(label, &press);
    SendRelease(label, on_link);
    EXPECT_EQ(std::vector<std::string>{link}, asked);
    std::vector<std::string> toasts;
    // Hidden toasts and empty labels are skipped, which leaves the text a user would see.
    for (ToastUI* toast : window.findChildren<ToastUI*>()) {
      if (!toast->isVisible())
        continue;
      for (QLabel* text : toast->findChildren<QLabel*>())
        if (!text->text().isEmpty())
          toasts.push_back(text->text().toStdString());
    }
    if (can_open)
      EXPECT_TRUE(toasts.empty());
    else
      EXPECT_EQ(std::vector<std::string>{"没有可以打开链接的程序，请在浏览器中打开：" + link}, toasts);
  }
  // The hooks outlive the test, and the last one refers to a local of the loop.
  EasyClickLabel::SetSystemHooks(nullptr, nullptr);
}

TEST(EasyClickLabelTest, OpensTheHoveredLinkItselfOnlyOnKylinMips) {
  App();
  struct Case {
    std::string name;
    std::string machine;
    QString link;
    bool opened;
  };
  // Both name and machine must match: the second and third cases each change one of them and open
  // nothing. An empty hovered link opens nothing either.
  const std::vector<Case> cases = {
      {"kylin", "mips64el", "https://example.invalid/a?b=c", true},
      {"kylin", "arm64", "https://example.invalid/a", false},
      {"uos", "mips64el", "https://example.invalid/a", false},
      {"kylin", "mips64el", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.machine + " " + c.link.toStdString());
    std::vector<std::string> opened;
    EasyClickLabel::SetSystemHooks(
        [&](utility::OsInfo& info) {
          info.name = c.name;
          info.machine_code = c.machine;
          return true;
        },
        [&](const std::string& link) {
          opened.push_back(link);
          return true;
        });
    EasyClickLabel label(nullptr);
    label.setText("<a href=\"https://example.invalid/a\">link</a>");
    // The hovered address decides, not the one in the text: the first case expects "a?b=c"
    // although the label's href ends in "a". On this road a release is enough, with no press
    // before it.
    emit label.linkHovered(c.link);
    SendRelease(&label, QPoint(3, 3));
    if (c.opened)
      EXPECT_EQ(std::vector<std::string>{c.link.toStdString()}, opened);
    else
      EXPECT_TRUE(opened.empty());
  }
  EasyClickLabel::SetSystemHooks(nullptr, nullptr);
}

}  // namespace
}  // namespace client_zell
