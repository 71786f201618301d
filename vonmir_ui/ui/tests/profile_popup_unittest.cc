// The profile card's placement table and its watermark frame, offscreen, over the real device-management
// settings holder.
#include <QImage>
#include <QMovie>
#include <QRect>

#include <gtest/gtest.h>

#include "biz/login/guard_manager.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/profile/profile_view_item.h"
#include "vonmir_ui/ui/profile_popup.h"

namespace client_zell {
namespace {

using ui_testing::App;

TEST(ProfileCardPlacementTest, LeftOfThePointAndAboveTheAvailableBottom) {
  // 1040 px of available height: bottom - top = 1039.
  const QRect available(0, 0, 1920, 1040);
  struct Case {
    int64_t px, py;
    QPoint expected;
  };
  const Case cases[] = {
      {-120, 100, {120, 105}},  {400, 100, {400, 105}},  {401, 100, {1, 105}},    {1000, 100, {600, 105}},
      {1000, 470, {600, 475}},  {1000, 475, {600, 480}}, {1000, 476, {600, 480}}, {1000, 480, {600, 480}},
      {1000, 2000, {600, 480}}, {0, 0, {0, 5}},          {-401, -10, {1, -5}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, profile_popup::CardPosition(c.px, c.py, available)) << c.px << "," << c.py;
  // Only the area's height counts, not where it starts.
  EXPECT_EQ(QPoint(600, 480), profile_popup::CardPosition(1000, 480, QRect(0, 40, 1920, 1040)));
}

TEST(ProfileCardPlacementTest, TheAvailableAreaComesThroughItsSeam) {
  App();
  profile_popup::SetAvailableAreaSeamForTesting([] { return QRect(0, 30, 800, 600); });
  EXPECT_EQ(QRect(0, 30, 800, 600), profile_popup::AvailableArea());
  profile_popup::SetAvailableAreaSeamForTesting(profile_popup::AvailableAreaSeam());
  EXPECT_FALSE(profile_popup::AvailableArea().isEmpty());
}

const char kCardWatermarkOn[] =
    R"({"watermark":{"watermarkStatus":1,"targetPages":[{"name":"contactDetail","value":"1"}],"contentType":[0],)"
    R"("watermarkShowDensity":1,"fontSize":0,"fontColor":2,"fontDiaphaneity":"20","fontStyle":0,)"
    R"("contentCustom":"Confidential"}})";
const char kWatermarkOff[] = R"({"watermark":{"watermarkStatus":0}})";

// Pixels of the grab that are not the card's fill.
int Marked(const QImage& image, int top, int bottom) {
  int marked = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < image.width(); ++x)
      marked += image.pixelColor(x, y) != QColor("#F7F9FA");
  return marked;
}

TEST(ProfileCardWatermarkTest, TheHeaderBandStaysClearAndTheRestCarriesTheConfiguredText) {
  App();
  struct Case {
    const char* name;
    const char* config;
    bool marked;
  };
  const Case cases[] = {
      {"on for the card", kCardWatermarkOn, true},
      {"off", kWatermarkOff, false},
  };
  for (const Case& c : cases) {
    biz::GuardManager::Instance().ParseWaterMarkConfig(c.config);
    WatermarkFrame frame(nullptr);
    frame.resize(400, 500);
    frame.resetWatermark();
    const QImage shot = frame.grab().toImage();
    ASSERT_EQ(QSize(400, 500), shot.size()) << c.name;
    EXPECT_EQ(0, Marked(shot, 0, 120)) << c.name;
    EXPECT_EQ(c.marked, Marked(shot, 120, 500) > 100) << c.name;
  }
}

TEST(ProfileCardWatermarkTest, ThePictureIsMadeOncePerCard) {
  App();
  biz::GuardManager::Instance().ParseWaterMarkConfig(kCardWatermarkOn);
  WatermarkFrame frame(nullptr);
  frame.resize(400, 500);
  frame.resetWatermark();
  const QImage first = frame.grab().toImage();
  ASSERT_GT(Marked(first, 120, 500), 100);
  // Switched off meanwhile: the same card keeps its picture until the next card.
  biz::GuardManager::Instance().ParseWaterMarkConfig(kWatermarkOff);
  EXPECT_EQ(first, frame.grab().toImage());
  frame.resetWatermark();
  EXPECT_EQ(0, Marked(frame.grab().toImage(), 0, 500));
}

TEST(ProfileCardLoadingTest, AFillBandOverAWhiteBodyWithARunningSpinnerInItsMiddle) {
  App();
  ProfileLoadingUI loading(nullptr);
  EXPECT_EQ(QSize(400, 320), loading.size());
  ASSERT_TRUE(loading.spinner()->isValid());
  EXPECT_EQ(QMovie::Running, loading.spinner()->state());
  EXPECT_EQ(QSize(32, 32), loading.spinner()->scaledSize());
  loading.show();
  const QImage shot = loading.grab().toImage();
  EXPECT_EQ(0, Marked(shot, 0, 120));
  // The body: white around a spinner centred in its 200 px.
  int white = 0;
  int spinner = 0;
  for (int y = 120; y < 320; ++y) {
    for (int x = 0; x < 400; ++x) {
      const bool is_white = shot.pixelColor(x, y) == QColor(Qt::white);
      const bool middle = x >= 184 && x < 216 && y >= 204 && y < 236;
      white += !middle && is_white;
      spinner += middle && !is_white;
    }
  }
  EXPECT_EQ(400 * 200 - 32 * 32, white);
  EXPECT_GT(spinner, 20);
  if (const char* dir = getenv("WEB_VIEWS_PICTURES"))
    shot.save(QString(dir) + "/profile_loading.png");
}

}  // namespace
}  // namespace client_zell
