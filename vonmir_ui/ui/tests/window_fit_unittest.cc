// The bounds of page-sized windows: a side asked from outside between the least page and the screen, a window
// kept inside an area, and a top-level window fitted on the offscreen screen.
#include "vonmir_ui/ui/window_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "vonmir_ui/testing/ui_test_app.h"

namespace client_zell {
namespace {

// The rows pin down an order: zero or less is replaced by the fallback, the result is raised to
// the least, and the limit comes last, so it beats the least (10 asked, least 320, limit 200 gives
// 200). With a limit of 0 the fallback is the upper bound instead: 5000 becomes 640, while 1 still
// rises to 320.
TEST(WindowFitTest, AnAskedSideStaysBetweenTheLeastAndTheLimit) {
  const int64_t kLongMax = std::numeric_limits<int64_t>::max();
  struct Case {
    const char* label;
    // Wider than the int result, so a large number has to be cut to the limit before it is
    // narrowed: the largest int64_t must come back as 1920.
    int64_t asked;
    int fallback;
    int least;
    int64_t limit;
    int side;
  } cases[] = {
      {"within", 360, 640, 320, 1920, 360},
      {"one pixel", 1, 640, 320, 1920, 320},
      {"ten pixels", 10, 640, 320, 1920, 320},
      {"just under the least", 319, 640, 320, 1920, 320},
      {"the least", 320, 640, 320, 1920, 320},
      {"zero gives the fallback", 0, 640, 320, 1920, 640},
      {"negative gives the fallback", -100000, 640, 320, 1920, 640},
      {"a fallback under the least", 0, 100, 320, 1920, 320},
      {"past the limit", 5000, 640, 320, 1920, 1920},
      {"the largest number", kLongMax, 640, 320, 1920, 1920},
      {"a limit under the least wins", 10, 640, 320, 200, 200},
      {"no limit: at most the fallback", 5000, 640, 320, 0, 640},
      {"no limit: still the least", 1, 640, 320, 0, 320},
      {"no least: at least one pixel", 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.side, BoundedSide(c.asked, c.fallback, c.least, c.limit)) << c.label;
}

TEST(WindowFitTest, AWindowIsKeptInsideTheAreaMovingAsLittleAsPossible) {
  // Columns 100 to 1099 and rows 50 to 849. A window of 300 by 200 at x 1000 would end at column
  // 1299, so it moves left by 200, to 800; at y 800 it moves up by 150, to 650.
  const QRect area(100, 50, 1000, 800);
  struct Case {
    const char* label;
    QRect rect;
    QRect area;
    QPoint top_left;
  } cases[] = {
      {"inside stays", QRect(200, 100, 300, 200), area, QPoint(200, 100)},
      {"off the left", QRect(-500, 100, 300, 200), area, QPoint(100, 100)},
      {"off the right", QRect(1000, 100, 300, 200), area, QPoint(800, 100)},
      {"off the top", QRect(200, -40, 300, 200), area, QPoint(200, 50)},
      {"off the bottom", QRect(200, 800, 300, 200), area, QPoint(200, 650)},
      {"flush right beside a narrow owner", QRect(-488, 100, 588, 700), area, QPoint(100, 100)},
      {"larger than the area: its top left corner", QRect(400, 300, 1200, 900), area, QPoint(100, 50)},
      {"an empty area leaves it", QRect(-500, -500, 300, 200), QRect(), QPoint(-500, -500)},
  };
  for (const Case& c : cases) {
    const QRect kept = KeptInside(c.rect, c.area);
    EXPECT_EQ(c.top_left, kept.topLeft()) << c.label;
    // Only the position may change, even for the window that is larger than the area.
    EXPECT_EQ(c.rect.size(), kept.size()) << c.label;
  }
}

TEST(WindowFitTest, AFittedWindowIsNeitherSmallerThanTheLeastPageNorLargerThanTheScreen) {
  ui_testing::App();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // On a screen smaller than the least page, a window could not be both large enough and inside
  // the screen.
  ASSERT_GT(area.width(), kLeastPageWidth);
  ASSERT_GT(area.height(), kLeastPageHeight);
  struct Case {
    const char* label;
    QRect asked;
    QSize size;
  } cases[] = {
      {"tiny", QRect(area.topLeft() + QPoint(10, 10), QSize(1, 1)), QSize(kLeastPageWidth, kLeastPageHeight)},
      {"empty", QRect(area.topLeft() + QPoint(10, 10), QSize(0, 0)), QSize(kLeastPageWidth, kLeastPageHeight)},
      {"narrow", QRect(area.topLeft(), QSize(10, 400)), QSize(kLeastPageWidth, 400)},
      {"fits", QRect(area.topLeft(), QSize(400, 300)), QSize(400, 300)},
      {"huge", QRect(area.topLeft(), QSize(100000, 100000)), area.size()},
      {"off the screen", QRect(area.topRight() + QPoint(500, 500), QSize(400, 300)), QSize(400, 300)},
  };
  for (const Case& c : cases) {
    QWidget window;
    window.setGeometry(c.asked);
    FitOnMainScreen(&window);
    EXPECT_EQ(c.size, window.size()) << c.label;
    // Checks the position too: the last row starts 500 pixels beyond the top right corner and has
    // to come back whole.
    EXPECT_TRUE(area.contains(window.frameGeometry())) << c.label;
  }
}

}  // namespace
}  // namespace client_zell
