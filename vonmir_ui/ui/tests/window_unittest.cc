/*
 * Drives a frameless window with hand-made mouse events and checks how it moves, resizes,
 * maximises and paints itself. TestWindow creates the child widgets that the base class then
 * styles, and this happens inside createQt, so the widgets can be used only after that call. The
 * fixture opens such a window at a known place and size and counts the signals for the beginning
 * and end of a resize. Events are sent synchronously, so a test can read the window's state right
 * after sending one. The last test does without the fixture, because it calls setters before
 * createQt and leaves the optional widgets out.
 */
#include "vonmir_ui/ui/window.h"

#include <memory>
#include <vector>

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/testing/ui_test_app.h"

namespace client_zell {
namespace {

using ui_testing::App;

// A window as the derived windows build one: the widgets first, then the base's styling and title row.
class TestWindow : public BaseQtUI<ZVWindow> {
 public:
  explicit TestWindow(bool with_optional_parts) : BaseQtUI<ZVWindow>(nullptr), optional_(with_optional_parts) {}

  // These accessors hand out the base's own pointers for inspection; the widgets belong to their
  // Qt parents, so a caller must not delete them.
  QWidget* title() { return title_widget_; }
  QToolButton* maximise() { return button_maxmize_; }
  QToolButton* restore() { return button_restore_; }
  QToolButton* minimise() { return button_minimize_; }

 protected:
  void setupUi(VariantPtr args) override {
    central_widget_ = new QWidget(this);
    setCentralWidget(central_widget_);
    widget_bg_ = new QWidget(central_widget_);
    title_widget_ = new QWidget(widget_bg_);
    frame_content_ = new QWidget(widget_bg_);
    if (optional_) {
      title_line_ = new QWidget(widget_bg_);
      label_title_ = new QLabel(title_widget_);
      label_debug_info_ = new QLabel(title_widget_);
      button_goback_ = new QToolButton(title_widget_);
    }
    button_minimize_ = new QToolButton(title_widget_);
    button_maxmize_ = new QToolButton(title_widget_);
    button_restore_ = new QToolButton(title_widget_);
    button_close_ = new QToolButton(title_widget_);
    // The base's steps work on the widgets made above, so those must exist by now.
    ZVWindow::setupUi(args);
    ZVWindow::setupLayout(args);
    auto* column = new QVBoxLayout(widget_bg_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(title_widget_);
    if (title_line_)
      column->addWidget(title_line_);
    // The stretch of 1 gives the content all height that the title row and line leave over.
    column->addWidget(frame_content_, 1);
  }

 private:
  bool optional_;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<TestWindow>(true);
    window_->createQt(std::weak_ptr<View>(), nullptr);
    // The tests' local points count on this size: the last column is 399 and the last row 299.
    window_->setGeometry(100, 100, 400, 300);
    window_->show();
    QObject::connect(window_.get(), &ZVWindow::widgetManullyScaleBegin, [this](QSize) { ++scale_begins_; });
    QObject::connect(window_.get(), &ZVWindow::widgetManullyScaleEnd, [this](QSize) { ++scale_ends_; });
  }

  void Send(QEvent::Type type, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
    QPoint global = window_->mapToGlobal(local);
    // Qt's convention: a release no longer lists its button as held, while a move names no button
    // as its cause but lists the held one. So a move sent from here has the left button down, even
    // if no press came before it.
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, local, global, type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &event);
  }
  // Moves to a global point, as a drag does once the window has moved under the pointer.
  void MoveTo(QPoint global) { Send(QEvent::MouseMove, window_->mapFromGlobal(global)); }

  // Fetched while the fixture is constructed, so that the application exists before SetUp makes a
  // widget.
  QApplication* app_ = App();
  std::unique_ptr<TestWindow> window_;
  int scale_begins_ = 0;
  int scale_ends_ = 0;
};

TEST_F(WindowTest, PressOnTheBorderResizesAndInsideMoves) {
  // Column 10 is the last one of the left grip; column 11, pressed further down, already belongs
  // to the inside.
  Send(QEvent::MouseButtonPress, QPoint(10, 150));
  EXPECT_EQ(1, scale_begins_);
  EXPECT_EQ(Qt::SizeHorCursor, window_->cursor().shape());
  Send(QEvent::MouseButtonRelease, QPoint(10, 150));
  EXPECT_EQ(1, scale_ends_);
  // The arrow returns on release although the pointer is still over the grip.
  EXPECT_EQ(Qt::ArrowCursor, window_->cursor().shape());

  Send(QEvent::MouseButtonPress, QPoint(11, 150));
  EXPECT_EQ(1, scale_begins_);
  QPoint start = window_->pos();
  MoveTo(window_->mapToGlobal(QPoint(11, 150)) + QPoint(30, 20));
  EXPECT_EQ(start + QPoint(30, 20), window_->pos());
  EXPECT_EQ(QSize(400, 300), window_->size());
  Send(QEvent::MouseButtonRelease, QPoint(11, 150));
  // Every release reports the end, also after a move.
  EXPECT_EQ(2, scale_ends_);
}

TEST_F(WindowTest, GripRegionsAndCursors) {
  struct Case {
    QPoint local;
    Qt::CursorShape cursor;
  };
  // The grips are 11 pixels deep on each side: columns 0 to 10 and 389 to 399, rows 0 to 10 and
  // 289 to 299. Where two of them overlap, the corner's diagonal cursor wins, as at (10, 10). The
  // inside points come last, so they also show that a resize cursor is taken back.
  const Case cases[] = {
      {{0, 0}, Qt::SizeFDiagCursor},     {{10, 10}, Qt::SizeFDiagCursor}, {{5, 295}, Qt::SizeBDiagCursor},
      {{395, 295}, Qt::SizeFDiagCursor}, {{395, 5}, Qt::SizeBDiagCursor}, {{399, 150}, Qt::SizeHorCursor},
      {{389, 150}, Qt::SizeHorCursor},   {{200, 0}, Qt::SizeVerCursor},   {{200, 289}, Qt::SizeVerCursor},
      {{200, 150}, Qt::ArrowCursor},     {{388, 150}, Qt::ArrowCursor},   {{11, 11}, Qt::ArrowCursor},
  };
  for (const Case& c : cases) {
    Send(QEvent::MouseMove, c.local);
    EXPECT_EQ(c.cursor, window_->cursor().shape()) << c.local.x() << "," << c.local.y();
  }
}

TEST_F(WindowTest, DraggingPastTheMinimumStopsTheLeftEdgeButNotTheCorner) {
  window_->setMinimumSize(200, 150);
  // Global points are taken before the drag, since local ones shift as soon as the left edge
  // moves. With the window at x 100, the edge point is at 102 and the right column at 499.
  QPoint left_edge = window_->mapToGlobal(QPoint(2, 150));
  int right = window_->mapToGlobal(QPoint(399, 0)).x();
  Send(QEvent::MouseButtonPress, QPoint(2, 150));
  MoveTo(left_edge + QPoint(100, 0));
  // The left edge follows the pointer itself, not the point of the press.
  EXPECT_EQ(left_edge.x() + 100, window_->x());
  // The left edge is now at 202 and the right column still at 499, which makes 298 columns.
  EXPECT_EQ(298, window_->width());
  // Within 200 of the right edge: the left edge stays where it last was.
  MoveTo(QPoint(right - 150, left_edge.y()));
  // The pointer is at 349, which would leave 151 columns, less than the minimum of 200.
  EXPECT_EQ(left_edge.x() + 100, window_->x());
  EXPECT_EQ(right, window_->mapToGlobal(QPoint(window_->width() - 1, 0)).x());
  Send(QEvent::MouseButtonRelease, QPoint(2, 150));

  // The bottom-left corner moves its left edge without the check.
  QPoint corner = window_->mapToGlobal(QPoint(2, window_->height() - 3));
  Send(QEvent::MouseButtonPress, window_->mapFromGlobal(corner));
  int corner_right = window_->mapToGlobal(QPoint(window_->width() - 1, 0)).x();
  MoveTo(QPoint(corner_right - 100, corner.y()));
  EXPECT_EQ(corner_right - 100, window_->x());
  Send(QEvent::MouseButtonRelease, QPoint(2, 2));
}

TEST_F(WindowTest, NoResizeWhenSwitchedOffOrMaximised) {
  // A cursor that the grip logic does not set itself: if it is still there after a move over the
  // border, the logic did not run.
  window_->setCursor(Qt::CrossCursor);
  window_->setEnableResize(false);
  Send(QEvent::MouseMove, QPoint(2, 150));
  EXPECT_EQ(Qt::CrossCursor, window_->cursor().shape());
  Send(QEvent::MouseButtonPress, QPoint(2, 150));
  EXPECT_EQ(0, scale_begins_);
  Send(QEvent::MouseButtonRelease, QPoint(2, 150));

  // Switched on again, so that only the maximised state can be what prevents the resize.
  window_->setEnableResize(true);
  window_->maxmizeWindow();
  ASSERT_TRUE(window_->isMaximized());
  window_->setCursor(Qt::CrossCursor);
  Send(QEvent::MouseMove, QPoint(2, 150));
  Send(QEvent::MouseButtonPress, QPoint(2, 150));
  EXPECT_EQ(0, scale_begins_);
  EXPECT_EQ(Qt::CrossCursor, window_->cursor().shape());
}

TEST_F(WindowTest, StatesSwitchTitleHeightStyleAndButtons) {
  window_->setTitleHeight(60);
  window_->setTitleStyleMaxmized("background-color: red;");
  // Stored only, in the normal state.
  EXPECT_EQ(48, window_->title()->height());
  EXPECT_EQ("background-color: rgb(240, 240, 245);", window_->title()->styleSheet());
  EXPECT_FALSE(window_->maximise()->isHidden());
  EXPECT_TRUE(window_->restore()->isHidden());

  // The point is in the title row, below the top grip. The same event object is sent three times,
  // with the global position it had at first.
  QMouseEvent double_click(QEvent::MouseButtonDblClick, QPoint(200, 20), QPoint(200, 20),
                           window_->mapToGlobal(QPoint(200, 20)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window_.get(), &double_click);
  EXPECT_TRUE(window_->isMaximized());
  // The minimum height is read because it changes at once, while the actual height follows only
  // when the layout has run.
  EXPECT_EQ(60, window_->title()->minimumHeight());
  EXPECT_EQ("background-color: red;", window_->title()->styleSheet());
  EXPECT_TRUE(window_->maximise()->isHidden());
  EXPECT_FALSE(window_->restore()->isHidden());

  QCoreApplication::sendEvent(window_.get(), &double_click);
  EXPECT_FALSE(window_->isMaximized());
  EXPECT_EQ(48, window_->title()->minimumHeight());

  // With maximise and restore both hidden, a double click changes nothing.
  window_->setEnableMaxmize(false);
  QCoreApplication::sendEvent(window_.get(), &double_click);
  EXPECT_FALSE(window_->isMaximized());
}

TEST_F(WindowTest, OnePixelLightGreyFrameAroundWhite) {
  QImage image = window_->grab().toImage();
  // Also makes sure that one image pixel is one widget pixel, which the coordinates below rely on.
  ASSERT_EQ(QSize(400, 300), image.size());
  EXPECT_EQ(QColor(Qt::lightGray).rgb(), image.pixel(0, 150));
  EXPECT_EQ(QColor(Qt::lightGray).rgb(), image.pixel(399, 299));
  EXPECT_EQ(qRgb(255, 255, 255), image.pixel(200, 250));
  // The title row's own background, inside the frame.
  EXPECT_EQ(qRgb(240, 240, 245), image.pixel(200, 10));
}

TEST(WindowSetupTest, ButtonsBeforeSetupDoNotExistAndOptionalPartsMayBeAbsent) {
  App();
  TestWindow window(false);
  window.setEnableMinimize(false);  // no button yet: nothing lasts
  window.setTitle("ignored without a label");
  window.createQt(std::weak_ptr<View>(), nullptr);
  // The window is never shown here, so the question is whether the button itself was hidden, not
  // whether it is on screen.
  EXPECT_FALSE(window.minimise()->isHidden());
  EXPECT_EQ(QSize(40, 28), window.minimise()->size());
  EXPECT_EQ(Qt::PointingHandCursor, window.minimise()->cursor().shape());
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
}

}  // namespace
}  // namespace client_zell
