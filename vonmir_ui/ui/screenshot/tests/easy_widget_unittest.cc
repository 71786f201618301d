/*
 * Drives a child widget and a button bar with synthetic Qt mouse events, then reads back geometry,
 * signals and button state. For the child widget, moving or scaling is switched on first, because
 * the press decides between a resize, a move and neither. Later moves are measured from that
 * press, and the release ends the gesture. Drag targets are kept as screen points, since the
 * widget shifts under the pointer. The parent counts the events it receives, which shows whether
 * the widget kept a gesture to itself.
 */
#include "vonmir_ui/ui/screenshot/easy_widget.h"

#include <memory>
#include <vector>

#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>

#include "vonmir_ui/testing/ui_test_app.h"

namespace client_zell {
namespace {

using ui_testing::App;

// Opens up the state a press leaves behind, so the hit test can be checked without dragging.
class TestEasyWidget : public EasyWidget {
 public:
  using EasyWidget::EasyWidget;
  ScaleDirection direction() const { return scale_direction_; }
  bool moving() const { return move_pressed_; }
};

// Counts the mouse events that reach it, as a window that drags itself would see them.
class RecordingParent : public QWidget {
 public:
  // Qt hands a mouse event to the parent when the child ignores it, so this stays at 0 while the
  // child accepts everything.
  int events = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++events; }
  void mouseMoveEvent(QMouseEvent*) override { ++events; }
  void mouseReleaseEvent(QMouseEvent*) override { ++events; }
};

// A 100 x 80 widget at (100, 100) inside a 1000 x 800 parent.
class EasyWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_.resize(1000, 800);
    // The parent owns the widget and deletes it, so the raw pointer needs no cleanup.
    widget_ = new TestEasyWidget(&parent_);
    widget_->setGeometry(100, 100, 100, 80);
    parent_.show();
    QObject::connect(widget_, &EasyWidget::widgetManullyScaleBegin, [this](const QSize&) { ++scale_begins_; });
    QObject::connect(widget_, &EasyWidget::widgetManullyMoveBegin, [this](const QPoint&) { ++move_begins_; });
  }

  // Builds the event as Qt would: a move has no causing button but the left one held, and a
  // release names the left button with none held. The screen position is worked out from where the
  // widget is now, and delivery is synchronous, so results can be checked right after the call.
  void Send(QEvent::Type type, QPoint local) {
    QPoint screen = widget_->mapToGlobal(local);
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, local, local, screen, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget_, &event);
  }
  // A move to a screen point, however the widget has moved since.
  void MoveToScreen(QPoint screen) { Send(QEvent::MouseMove, widget_->mapFromGlobal(screen)); }

  // Declared before the parent because members are initialised in order and a QWidget needs the
  // application to exist.
  QApplication* app_ = App();
  RecordingParent parent_;
  TestEasyWidget* widget_ = nullptr;
  int scale_begins_ = 0;
  int move_begins_ = 0;
};

TEST_F(EasyWidgetTest, HitStripsAndMoveArea) {
  widget_->setMoveEnabled(true, true);
  widget_->setScaleEnabled(true, 5);
  struct Case {
    QPoint press;
    EasyWidget::ScaleDirection direction;
    bool moves;
  };
  // With 5 pixels of padding on a 100 x 80 widget the strips cover x 0 to 4 and 95 to 99. So 94
  // still moves while 95 resizes, and (5, 5) is the first point clear of the top left corner.
  // ScaleDirectionCount stands for no direction.
  const Case cases[] = {
      {{2, 40}, EasyWidget::ScaleLeft, false},           {{2, 2}, EasyWidget::ScaleLeftTop, false},
      {{50, 40}, EasyWidget::ScaleDirectionCount, true}, {{50, 2}, EasyWidget::ScaleTop, false},
      {{97, 40}, EasyWidget::ScaleRight, false},         {{50, 77}, EasyWidget::ScaleBottom, false},
      {{97, 2}, EasyWidget::ScaleRightTop, false},       {{2, 77}, EasyWidget::ScaleLeftBottom, false},
      {{99, 79}, EasyWidget::ScaleRightBottom, false},   {{5, 5}, EasyWidget::ScaleDirectionCount, true},
      {{94, 74}, EasyWidget::ScaleDirectionCount, true}, {{95, 40}, EasyWidget::ScaleRight, false},
  };
  for (const Case& c : cases) {
    Send(QEvent::MouseButtonPress, c.press);
    EXPECT_EQ(c.direction, widget_->direction()) << c.press.x() << "," << c.press.y();
    EXPECT_EQ(c.moves, widget_->moving()) << c.press.x() << "," << c.press.y();
    Send(QEvent::MouseButtonRelease, c.press);
  }

  // A switched-off direction is passed over.
  widget_->setScaleDetachDirection({true, false, true, true, true, true, true, true});
  // The second flag governs the left strip: this same point gave ScaleLeft above and now gives no
  // direction.
  Send(QEvent::MouseButtonPress, QPoint(2, 40));
  EXPECT_EQ(EasyWidget::ScaleDirectionCount, widget_->direction());
  Send(QEvent::MouseButtonRelease, QPoint(2, 40));
}

TEST_F(EasyWidgetTest, NoPaddingMovesAnywhereAndNeverResizes) {
  widget_->setMoveEnabled(true, true);
  widget_->setScaleEnabled(true, 0);
  // The corners and the left edge would be resize strips with any padding. Each press alone
  // reports a move beginning, with no motion needed, hence three in total.
  for (QPoint press : {QPoint(0, 0), QPoint(99, 79), QPoint(0, 40)}) {
    Send(QEvent::MouseButtonPress, press);
    EXPECT_TRUE(widget_->moving());
    Send(QEvent::MouseButtonRelease, press);
  }
  EXPECT_EQ(0, scale_begins_);
  EXPECT_EQ(3, move_begins_);
}

TEST_F(EasyWidgetTest, DragStaysInsideTheLimit) {
  widget_->resize(200, 100);
  widget_->setMoveEnabled(true, true);
  // QRect built from two corners includes both, so this limit is 1000 x 800. For a 200 x 100
  // widget the furthest position is 1000 - 200 = 800 across and 800 - 100 = 700 down.
  widget_->setLimitMoveRect(QRect(QPoint(0, 0), QPoint(999, 799)));
  QPoint start = widget_->mapToGlobal(QPoint(50, 50));
  Send(QEvent::MouseButtonPress, QPoint(50, 50));
  MoveToScreen(start + QPoint(5000, 5000));
  EXPECT_EQ(QPoint(800, 700), widget_->pos());
  MoveToScreen(start - QPoint(5000, 5000));
  EXPECT_EQ(QPoint(0, 0), widget_->pos());
  // The offset counts from the press, not from the clamped position: 100 + 30 and 100 + 20, even
  // though the widget was just held at (0, 0).
  MoveToScreen(start + QPoint(30, 20));
  EXPECT_EQ(QPoint(130, 120), widget_->pos());
  Send(QEvent::MouseButtonRelease, QPoint(50, 50));

  // An invalid rectangle lifts the limit.
  widget_->setLimitMoveRect(QRect());
  // Taken afresh because the first drag left the widget at (130, 120); the free drag then ends at
  // 130 + 5000 = 5130.
  start = widget_->mapToGlobal(QPoint(50, 50));
  Send(QEvent::MouseButtonPress, QPoint(50, 50));
  MoveToScreen(start + QPoint(5000, 0));
  EXPECT_EQ(5130, widget_->x());
}

TEST_F(EasyWidgetTest, LeftEdgeStopsAtTheMinimumWidth) {
  widget_->setScaleEnabled(true, 5);
  QPoint press = widget_->mapToGlobal(QPoint(2, 40));
  // QRect::right() is the last pixel inside, here 100 + 100 - 1 = 199. Pulling the left edge must
  // leave it alone.
  int right = widget_->geometry().right();
  Send(QEvent::MouseButtonPress, QPoint(2, 40));
  MoveToScreen(press + QPoint(30, 0));
  EXPECT_EQ(130, widget_->x());
  EXPECT_EQ(70, widget_->width());
  // Far past the right edge the width stops at the minimum instead of turning negative, and x
  // stops at 190 so that the right edge stays at 199.
  MoveToScreen(press + QPoint(500, 0));
  // Fixed-resize mode: the minimum is twice the strip, 10 pixels.
  EXPECT_EQ(10, widget_->width());
  EXPECT_EQ(right, widget_->geometry().right());
  EXPECT_EQ(widget_->minimumSize(), widget_->maximumSize());
  Send(QEvent::MouseButtonRelease, QPoint(2, 40));
  EXPECT_EQ(EasyWidget::ScaleDirectionCount, widget_->direction());
}

TEST_F(EasyWidgetTest, KeptAspectIgnoresAStraightMoveAndKeepsTheRatio) {
  widget_->setScaleEnabled(true, 5);
  widget_->setScaleKeepAspectRatio(true);
  // This point lies in the bottom right corner. The ratio kept is height over width, 80 / 100 =
  // 0.8, and each size below is counted from the 100 x 80 at the press, not from the previous
  // move.
  QPoint press = widget_->mapToGlobal(QPoint(97, 77));
  Send(QEvent::MouseButtonPress, QPoint(97, 77));
  MoveToScreen(press + QPoint(40, 0));
  EXPECT_EQ(QSize(100, 80), widget_->size());
  MoveToScreen(press + QPoint(40, 10));
  // 140 x 90 is flatter than 0.8: the width follows the height, 90 / 0.8 truncated.
  EXPECT_EQ(QSize(112, 90), widget_->size());
  MoveToScreen(press + QPoint(10, 40));
  // 110 x 120 is taller: the height follows the width, 0.8 x 110.
  EXPECT_EQ(QSize(110, 88), widget_->size());
  Send(QEvent::MouseButtonRelease, QPoint(1, 1));
}

TEST_F(EasyWidgetTest, ADragOrResizeIsNotPassedToTheParent) {
  widget_->setMoveEnabled(true, true);
  widget_->setScaleEnabled(true, 5);
  // The move area, an edge strip and a corner: press, drag and release all stay with the widget.
  for (QPoint press : {QPoint(50, 40), QPoint(2, 40), QPoint(99, 79)}) {
    // A resize in fixed mode fixes the size it reached.
    widget_->setFixedSize(100, 80);
    // The previous pass may have moved the widget, so every pass starts from the same place with
    // the count at zero.
    widget_->move(100, 100);
    parent_.events = 0;
    QPoint screen = widget_->mapToGlobal(press);
    Send(QEvent::MouseButtonPress, press);
    MoveToScreen(screen + QPoint(3, 3));
    // Mapped again, since the drag may have moved the widget and the old local point would name
    // another screen position.
    Send(QEvent::MouseButtonRelease, widget_->mapFromGlobal(screen + QPoint(3, 3)));
    EXPECT_EQ(0, parent_.events) << press.x() << "," << press.y();
  }
  // With moving switched off the middle is the parent's.
  widget_->setMoveEnabled(false, false);
  // Scaling is still on, but the middle is outside the strips, so neither gesture claims the press
  // and Qt passes it up.
  parent_.events = 0;
  Send(QEvent::MouseButtonPress, QPoint(50, 40));
  EXPECT_EQ(1, parent_.events);
  Send(QEvent::MouseButtonRelease, QPoint(50, 40));
}

TEST(EasyBarTest, DoubleClickSwapsTheButtons) {
  App();
  EasyBar bar(nullptr);
  int maxes = 0;
  int normals = 0;
  QObject::connect(&bar, &EasyBar::signalMax, [&] { ++maxes; });
  QObject::connect(&bar, &EasyBar::signalNormal, [&] { ++normals; });
  // The bar is never shown, so isVisible() would be false for both buttons; isHidden() tells which
  // one was hidden on purpose.
  EXPECT_TRUE(bar.restoreButton()->isHidden());
  EXPECT_FALSE(bar.maxButton()->isHidden());
  EXPECT_EQ(QSize(40, 28), bar.closeButton()->size());

  QMouseEvent double_click(QEvent::MouseButtonDblClick, QPoint(5, 5), QPoint(5, 5), QPoint(5, 5), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&bar, &double_click);
  EXPECT_EQ(1, maxes);
  EXPECT_TRUE(bar.maxButton()->isHidden());
  EXPECT_FALSE(bar.restoreButton()->isHidden());
  // The same event gives the opposite signal this time, because the bar goes by its current state.
  QCoreApplication::sendEvent(&bar, &double_click);
  EXPECT_EQ(1, normals);
  EXPECT_FALSE(bar.maxButton()->isHidden());
  EXPECT_TRUE(bar.restoreButton()->isHidden());

  // The buttons take the same path as a double click, swapping themselves and raising the same
  // signals, so the counts carry on from 1 to 2.
  bar.maxButton()->click();
  EXPECT_EQ(2, maxes);
  EXPECT_FALSE(bar.restoreButton()->isHidden());
  bar.restoreButton()->click();
  EXPECT_EQ(2, normals);
  int closes = 0;
  QObject::connect(&bar, &EasyBar::signalClose, [&] { ++closes; });
  bar.closeButton()->click();
  EXPECT_EQ(1, closes);
}

}  // namespace
}  // namespace client_zell
