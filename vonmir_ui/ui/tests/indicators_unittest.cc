/*
 * Drives an edit field with a built-in button, a sliding switch, a badge button and a round label
 * through their public calls, then judges them by getters, signals and pixels of a grabbed image.
 * The switch tests share a fixture that sizes and shows one box, while the other tests that need a
 * widget call LoadFonts first and build their own. Solid areas are compared by exact colour, and
 * drawn text by looser counts, because antialiasing blends its edges. Changes that take time are
 * awaited with WaitFor before their end state is read.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/testing/client_fonts.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/button_edit.h"
#include "vonmir_ui/ui/common/round_control_item.h"
#include "vonmir_ui/ui/red_point_button.h"
#include "vonmir_ui/ui/slide_check_box.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/vonmir_application.h"

namespace client_zell {
namespace {

using ui_testing::App;
using ui_testing::CountPixels;
using ui_testing::WaitFor;

using ui_testing::LoadFonts;

// The track colours of the switch, unchecked and checked. They are compared exactly, so a change
// to the painted colours has to be made here too.
const QColor kGrey(204, 204, 204);
const QColor kBlue(50, 150, 250);

TEST(ButtonEditTest, TheEyeShowsOrMasksAndReportsTheStateToCome) {
  LoadFonts();
  ZVButtonEdit edit(nullptr);
  QPushButton* eye = edit.eyeButton();
  EXPECT_TRUE(edit.eyeOpen());
  EXPECT_EQ(QLineEdit::Normal, edit.echoMode());
  EXPECT_EQ(QString(QChar(0xE902)), eye->text());

  edit.setEyeOpen(false);
  EXPECT_EQ(QLineEdit::Password, edit.echoMode());
  EXPECT_EQ(QString(QChar(0xE8F5)), eye->text());

  std::vector<std::pair<bool, bool>> seen;  // the signal's value, the edit's state at that moment
  // The lambda runs inside click(), so eyeOpen() read here is the edit's state at the moment of
  // the signal and not after it.
  QObject::connect(&edit, &ZVButtonEdit::buttonClicked, [&](bool open) { seen.emplace_back(open, edit.eyeOpen()); });
  eye->click();
  ASSERT_EQ(1u, seen.size());
  // The signal goes out before the edit flips: the argument already says open while eyeOpen()
  // still says closed. A listener has to use the argument, as asking the edit gives the old state.
  EXPECT_EQ(std::make_pair(true, false), seen[0]);
  EXPECT_TRUE(edit.eyeOpen());
  EXPECT_EQ(QLineEdit::Normal, edit.echoMode());
  EXPECT_EQ(QString(QChar(0xE902)), eye->text());
  eye->click();
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ(std::make_pair(false, true), seen[1]);
  EXPECT_EQ(QLineEdit::Password, edit.echoMode());
}

TEST(ButtonEditTest, TheEyeIsAFlatButtonInsideTheRightEndAndTextStopsBeforeIt) {
  LoadFonts();
  ZVButtonEdit edit(nullptr);
  edit.setEyeOpen(false);
  QPushButton* eye = edit.eyeButton();
  EXPECT_EQ(QSize(28, 24), eye->size());
  EXPECT_TRUE(eye->isFlat());
  EXPECT_EQ(24, eye->font().pixelSize());
  EXPECT_EQ(Qt::NoFocus, eye->focusPolicy());
  // The right text margin equals the button's width of 28, which is what keeps long text from
  // running under the button.
  EXPECT_EQ(QMargins(0, 0, 28, 0), edit.textMargins());
  EXPECT_EQ("border:0px;padding:-1;text-align:Top;background-color:transparent;", eye->styleSheet());

  edit.resize(240, 32);
  edit.show();
  // right() is the last column inside the rectangle: x 212 plus width 28 minus 1 gives 239, the
  // last column of a field 240 wide.
  ASSERT_TRUE(WaitFor([&] { return eye->geometry().right() == 239; }));
  EXPECT_EQ(240 - 28, eye->x());
  EXPECT_TRUE(edit.rect().contains(eye->geometry()));
  edit.hide();
}

TEST(ButtonEditTest, ATextButtonIsAsWideAsItsTextAndTogglesTheEyeToo) {
  LoadFonts();
  ZVButtonEdit edit("Send code", nullptr);
  QPushButton* button = edit.eyeButton();
  int text_width = QFontMetrics(edit.font()).horizontalAdvance("Send code");
  EXPECT_EQ(QSize(text_width + 4, text_width), button->size());
  EXPECT_EQ("Send code", button->text());
  std::vector<bool> clicked;
  QObject::connect(&edit, &ZVButtonEdit::buttonClicked, [&](bool open) { clicked.push_back(open); });
  button->click();
  // A new edit starts with the eye open, so the first click reports false. It also replaces the
  // caption with the closed-eye glyph, so "Send code" is gone afterwards.
  EXPECT_EQ(std::vector<bool>{false}, clicked);
  EXPECT_EQ(QLineEdit::Password, edit.echoMode());
  EXPECT_EQ(QString(QChar(0xE8F5)), button->text());
}

class SwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.resize(44, 22);
    box_.show();
  }
  // findChild gives null when the box has no animation. The first test asserts that it exists; the
  // later ones dereference it directly.
  QVariantAnimation* Animation() { return box_.findChild<QVariantAnimation*>(); }

  // Members are built in the order they are declared, and Qt needs a QApplication before any
  // widget, so app_ has to stay above box_.
  QApplication* app_ = App();
  ZVSlideCheckBox box_{nullptr};
};

TEST_F(SwitchTest, AnUncheckedSwitchIsAGreyRoundedTrackWithTheKnobAtTheStart) {
  EXPECT_FALSE(box_.isChecked());
  EXPECT_EQ(3, box_.knobX());
  ASSERT_NE(nullptr, Animation());
  EXPECT_EQ(300, Animation()->duration());
  // The end position fits width - height + 1 at both sizes tested: 44 - 22 + 1 = 23 here, and 60 -
  // 30 + 1 = 31 after the resize test's change.
  EXPECT_EQ(23, Animation()->endValue().toInt());
  QImage shot = box_.grab().toImage();
  EXPECT_EQ(kGrey, shot.pixelColor(22, 1));
  EXPECT_EQ(kGrey, shot.pixelColor(22, 20));
  EXPECT_EQ(kGrey, shot.pixelColor(40, 11));
  // Fully rounded ends: the corners stay clear.
  EXPECT_NE(kGrey, shot.pixelColor(0, 0));
  EXPECT_NE(kGrey, shot.pixelColor(43, 21));
  // The knob: 17.5 across from (3, 2).
  EXPECT_EQ(QColor(Qt::white), shot.pixelColor(11, 10));
  EXPECT_EQ(QColor(Qt::white), shot.pixelColor(5, 10));
  // The knob ends at 3 + 17.5 = 20.5, so column 30 already shows bare track.
  EXPECT_EQ(kGrey, shot.pixelColor(30, 10));
}

TEST_F(SwitchTest, CheckingTurnsTheTrackBlueAtOnceAndSlidesTheKnobToTheEnd) {
  box_.setChecked(true);
  // The track colour follows the checked state and not the knob's position, so a picture taken
  // before the slide has ended is already blue.
  QImage shot = box_.grab().toImage();
  EXPECT_EQ(kBlue, shot.pixelColor(22, 1));
  EXPECT_EQ(kBlue, shot.pixelColor(22, 20));
  EXPECT_EQ(QAbstractAnimation::Running, Animation()->state());
  ASSERT_TRUE(WaitFor([&] { return Animation()->state() == QAbstractAnimation::Stopped; }));
  EXPECT_EQ(23, box_.knobX());
  shot = box_.grab().toImage();
  // At rest on 23 the knob reaches to 40.5: column 31 is white now, and column 11, where the knob
  // began, shows the track again.
  EXPECT_EQ(QColor(Qt::white), shot.pixelColor(31, 10));
  EXPECT_EQ(kBlue, shot.pixelColor(11, 10));

  // Off again: back to 3.
  box_.setChecked(false);
  ASSERT_TRUE(WaitFor([&] { return Animation()->state() == QAbstractAnimation::Stopped; }));
  EXPECT_EQ(3, box_.knobX());
  EXPECT_EQ(kGrey, box_.grab().toImage().pixelColor(22, 1));
}

TEST_F(SwitchTest, ASecondToggleWhileSlidingTurnsTheKnobRoundWhereItIs) {
  box_.setChecked(true);
  // Position 9 is past the start at 3 and well before the end at 23. The assertion after it stops
  // the test if the slide got to the end first, since there would be nothing left to reverse.
  ASSERT_TRUE(WaitFor([&] { return box_.knobX() >= 9; }));
  int at_reversal = box_.knobX();
  ASSERT_LT(at_reversal, 23);
  box_.setChecked(false);
  EXPECT_LE(std::abs(box_.knobX() - at_reversal), 1);
  // The reversal runs the same animation backward from where it stands, so the knob does not jump
  // to the end first.
  EXPECT_EQ(QAbstractAnimation::Backward, Animation()->direction());
  int highest = box_.knobX();
  ASSERT_TRUE(WaitFor([&] {
    // The condition is called repeatedly while waiting, which lets it record the furthest position
    // seen. A jump towards 23 before sliding back would show up in it.
    highest = std::max(highest, box_.knobX());
    return Animation()->state() == QAbstractAnimation::Stopped;
  }));
  EXPECT_LE(highest, at_reversal + 1);
  EXPECT_EQ(3, box_.knobX());
}

TEST_F(SwitchTest, ResizingMovesTheEndAndTheIndicatorSpansTheWidget) {
  box_.resize(60, 30);
  EXPECT_EQ(31, Animation()->endValue().toInt());
  EXPECT_EQ(3, Animation()->startValue().toInt());
  EXPECT_EQ("QCheckBox::indicator{width: 60px; height: 30px}", box_.styleSheet());
}

TEST(RedPointButtonTest, TheBadgeWritesTheCountUpTo99) {
  struct Case {
    int count;
    const char* text;
  };
  // 99 is the last count written out in full and 100 the first that is cut to "99+".
  const Case cases[] = {{7, "7"}, {99, "99"}, {100, "99+"}, {12345, "99+"}, {1, "1"}};
  for (const Case& c : cases)
    EXPECT_EQ(c.text, ZVRedPointButton::BadgeText(c.count)) << c.count;
}

TEST(RedPointButtonTest, ACountOrADotInTheTopRightCornerAndNothingForNone) {
  LoadFonts();
  ZVRedPointButton button(nullptr);
  button.resize(40, 40);
  const QColor red(Qt::red);
  const QRect badge(23, 0, 16, 16);  // X = right pixel column 39 - 16
  struct Case {
    int count;
    bool number;
    int red_min;    // inside the 16-pixel square
    bool has_text;  // white ink inside the circle
    QRect clear;    // no red there
    QRect inner;    // well inside the circle
  };
  // The minimum of red falls with what is drawn: "99+" covers more of the disc than "7", and a dot
  // 10 across has only about 78 pixels in all. The dot's clear strip starts at column 34, just
  // right of it.
  const Case cases[] = {
      {0, true, 0, false, QRect(0, 0, 40, 40), QRect()},
      {-1, true, 0, false, QRect(0, 0, 40, 40), QRect()},
      {7, true, 100, true, QRect(0, 16, 40, 24), QRect(27, 4, 8, 8)},
      {100, true, 60, true, QRect(0, 16, 40, 24), QRect(27, 4, 8, 8)},
      {5, false, 50, false, QRect(34, 0, 6, 40), QRect(26, 3, 5, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " " << c.number);
    // One button serves all rows, so each row also shows that nothing of the previous badge is
    // left behind.
    button.setRedPoint(c.count);
    button.setNumberVisible(c.number);
    QImage shot = button.grab().toImage();
    EXPECT_EQ(0, CountPixels(shot, c.clear, red));
    if (c.red_min == 0)
      continue;
    EXPECT_GE(CountPixels(shot, badge, red), c.red_min);
    EXPECT_EQ(0, CountPixels(shot, QRect(0, 0, 22, 40), red));
    // White ink, antialiased on the red: light pixels.
    int light = 0;
    // Pure red has a green value of 0 and white has 255, so a value above 128 means more than half
    // white ink.
    for (int y = c.inner.top(); y <= c.inner.bottom(); ++y) {
      for (int x = c.inner.left(); x <= c.inner.right(); ++x)
        light += shot.pixelColor(x, y).green() > 128;
    }
    EXPECT_EQ(c.has_text, light > 0);
  }
  // The dot is 10 across.
  button.setRedPoint(5);
  button.setNumberVisible(false);
  QImage shot = button.grab().toImage();
  EXPECT_EQ(red, shot.pixelColor(28, 5));
  // The dot covers rows 0 to 10 at most, so everything below it in the badge's columns has to be
  // free of red.
  EXPECT_EQ(0, CountPixels(shot, QRect(23, 11, 17, 29), red));
}

TEST(RoundLabelTest, FillsACircleAndCentresItsText) {
  LoadFonts();
  ZVRoundLabel label(nullptr);
  label.resize(24, 24);
  label.setText("ignored");
  label.setFont(GetFontIcon(12));
  label.setIconColor(QColor("#ff0000"));
  label.setIconText(QString(IconFontText("&#xe619;")), QColor("#0000ff"));
  QImage shot = label.grab().toImage();
  const QColor red("#ff0000");
  const QColor blue("#0000ff");
  // The circle fills the square (0, 0, 22, 22), pen included.
  EXPECT_EQ(red, shot.pixelColor(2, 11));
  EXPECT_EQ(red, shot.pixelColor(11, 1));
  EXPECT_NE(red, shot.pixelColor(0, 0));
  // The circle's square ends at 22, which leaves the last column and the last row of the 24-pixel
  // label without full red.
  EXPECT_EQ(0, CountPixels(shot, QRect(23, 0, 1, 24), red));
  EXPECT_EQ(0, CountPixels(shot, QRect(0, 23, 24, 1), red));
  // The glyph, centred across (2, 2, 20, 20) and inside it; upright, the line's box is centred, not the ink.
  QRect ink;
  // Grows ink to the smallest rectangle around the pure blue pixels; blended edge pixels do not
  // count.
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      if (shot.pixelColor(x, y) == blue)
        ink |= QRect(x, y, 1, 1);
    }
  }
  // No blue at all means the glyph was not drawn, and the position checks below would then say
  // nothing.
  ASSERT_FALSE(ink.isEmpty());
  // Compares the free space on both sides within columns 2 to 21. Ink from 6 to 17 would leave 4
  // and 4, a difference of 0; up to 2 is accepted.
  EXPECT_LE(std::abs((ink.left() - 2) - (21 - ink.right())), 2);
  EXPECT_TRUE(QRect(2, 2, 20, 20).contains(ink));
}

}  // namespace
}  // namespace client_zell
