/*
 * Checks the profile card's watermark at three levels: the placing of texts as plain numbers, the
 * picture drawn from a given configuration, and the picture drawn from the settings the
 * process-wide GuardManager holds. The picture tests start from one switched-on configuration,
 * change a field or two and read pixels back, since glyph shapes depend on the font. They call
 * App() first because a QPixmap needs a running Qt application; the layout tests do without it.
 * The last test writes to the shared GuardManager and ends by switching the watermark off.
 */
#include <string>
#include <vector>

#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include "biz/login/guard_manager.h"
#include "biz/login/water_mark_config.h"
#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/easy_func.h"

namespace client_zell {
namespace {

using ui_testing::App;

// The baseline shows a watermark on the profile page at full opacity, so a test only has to change
// what it is about. The "chat" entry comes first, so finding "contactDetail" means looking past
// other pages.
biz::WaterMarkConfig ProfileOn() {
  biz::WaterMarkConfig config;
  config.watermarkStatus = 1;
  config.targetPages = {{"chat", "1"}, {"contactDetail", "1"}};
  config.contentType = {0, 1};
  config.contentCustom = "Internal";
  config.userName = "Li Lei";
  config.fontDiaphaneity = "0";
  return config;
}

// The most opaque pixel of the picture: fully covered by a glyph.
QColor Strongest(const QImage& image) {
  // Starting at alpha 0 means a fully transparent picture yields transparent black, which the
  // opacity test relies on for its 150 case.
  QColor strongest(0, 0, 0, 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).alpha() > strongest.alpha())
        strongest = image.pixelColor(x, y);
  return strongest;
}

// Null means no watermark at all, as opposed to the transparent picture that a switched-on
// watermark without text gives.
TEST(WatermarkTest, SwitchedOffOrEmptyGivesANullPicture) {
  App();
  struct Case {
    const char* name;
    int width;
    int height;
    std::function<void(biz::WaterMarkConfig&)> change;
  } cases[] = {
      {"no width", 0, 100, [](biz::WaterMarkConfig&) {}},
      {"negative height", 100, -1, [](biz::WaterMarkConfig&) {}},
      {"status off", 100, 100, [](biz::WaterMarkConfig& c) { c.watermarkStatus = 0; }},
      {"no profile entry", 100, 100,
       [](biz::WaterMarkConfig& c) {
         c.targetPages = {{"chat", "1"}};
       }},
      {"profile entry 0", 100, 100,
       [](biz::WaterMarkConfig& c) {
         c.targetPages = {{"contactDetail", "0"}};
       }},
      {"first profile entry decides", 100, 100,
       [](biz::WaterMarkConfig& c) {
         // If one matching entry with "1" were enough, this would draw; the earlier "0" has to
         // win.
         c.targetPages = {{"contactDetail", "0"}, {"contactDetail", "1"}};
       }},
      {"profile entry not a number", 100, 100,
       [](biz::WaterMarkConfig& c) {
         c.targetPages = {{"contactDetail", "yes"}};
       }},
  };
  for (const Case& c : cases) {
    // Built afresh for each case, so one case's change cannot make the next one null.
    biz::WaterMarkConfig config = ProfileOn();
    c.change(config);
    EXPECT_TRUE(ProfileWatermarkPixmap(config, c.width, c.height).isNull()) << c.name;
  }
  // The control: the unchanged baseline does draw, so each null above comes from that case's
  // change.
  EXPECT_FALSE(ProfileWatermarkPixmap(ProfileOn(), 100, 100).isNull());
  EXPECT_TRUE(generateProfileWatermarkPixmap(0, 100).isNull());
}

TEST(WatermarkTest, NoTextGivesATransparentPictureOfTheAskedSize) {
  App();
  biz::WaterMarkConfig config = ProfileOn();
  // Type 0 asks for the custom text, which is emptied here. The user name stays filled in, so a
  // transparent result also shows that it is not drawn unasked.
  config.contentType = {0};
  config.contentCustom.clear();
  const QPixmap pixmap = ProfileWatermarkPixmap(config, 240, 130);
  ASSERT_FALSE(pixmap.isNull());
  EXPECT_EQ(pixmap.size(), QSize(240, 130));
  EXPECT_TRUE(ui_testing::FullyTransparent(pixmap.toImage()));

  // A name the content types do not ask for is not shown either.
  config.contentType = {2};
  config.account.clear();
  EXPECT_TRUE(ui_testing::FullyTransparent(ProfileWatermarkPixmap(config, 240, 130).toImage()));
}

// The setting is a transparency in percent, so alpha is 255 * (100 - value) / 100: "40" gives 153
// and "75.5" gives 62. A value above 100, such as "150", ends at 0 and not below.
TEST(WatermarkTest, ColourAndOpacityFollowTheSettings) {
  App();
  struct Case {
    int font_color;
    const char* diaphaneity;
    QColor colour;
    int alpha;
  } cases[] = {
      {0, "0", Qt::red, 255},
      {1, "40", Qt::black, 153},
      {2, "75.5", Qt::blue, 62},
      // An index outside the table takes the first colour; an unreadable transparency counts as none.
      {7, "half", Qt::red, 255},
      {-1, "", Qt::red, 255},
      {2, "150", Qt::blue, 0},
  };
  for (const Case& c : cases) {
    biz::WaterMarkConfig config = ProfileOn();
    config.fontColor = c.font_color;
    config.fontDiaphaneity = c.diaphaneity;
    config.fontStyle = 1;
    const QImage image = ProfileWatermarkPixmap(config, 300, 200).toImage();
    const QColor strongest = Strongest(image);
    EXPECT_NEAR(strongest.alpha(), c.alpha, 2) << c.font_color << " " << c.diaphaneity;
    // With nothing drawn, Strongest() returns its black start value, which would fail the
    // comparison with blue.
    if (c.alpha == 0)
      continue;
    // The tolerance is wider than for alpha because premultiplied storage loses colour precision:
    // at alpha 62 one stored step is about 4 levels of colour.
    EXPECT_NEAR(strongest.red(), c.colour.red(), 8) << c.font_color;
    EXPECT_NEAR(strongest.green(), c.colour.green(), 8) << c.font_color;
    EXPECT_NEAR(strongest.blue(), c.colour.blue(), 8) << c.font_color;
  }
}

// Counts faint antialiased edge pixels too, so the result measures covered area and not opacity.
int InkedPixels(const QImage& image) {
  int inked = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      inked += qAlpha(image.pixel(x, y)) > 0;
  return inked;
}

TEST(WatermarkTest, BoldStyleAndDensityPutMoreInk) {
  App();
  biz::WaterMarkConfig config = ProfileOn();
  const int sparse_normal = InkedPixels(ProfileWatermarkPixmap(config, 400, 300).toImage());
  config.fontStyle = 1;
  const int sparse_bold = InkedPixels(ProfileWatermarkPixmap(config, 400, 300).toImage());
  // The bold style stays set, so the last comparison differs in density alone. Dense rows lie 80
  // apart and sparse ones 200, which is why more than double the ink is expected.
  config.watermarkShowDensity = 1;
  const int dense_bold = InkedPixels(ProfileWatermarkPixmap(config, 400, 300).toImage());
  EXPECT_GT(sparse_normal, 0);
  EXPECT_GT(sparse_bold, sparse_normal);
  EXPECT_GT(dense_bold, sparse_bold * 2);
}

using Texts = std::vector<WatermarkText>;

// The last two arguments, 50 and 30, are the widths of the name and custom texts; the gap is 80
// when dense and 200 when sparse. In the first dense row 0 + 50 + 80 = 130 and 130 + 30 + 80 =
// 240, while the next, 370, lies past the width of 300. Leftwards, 0 - 80 - 30 = -110, and the row
// ends at the first negative position. Order counts in the comparison: rightward texts come before
// leftward ones.
TEST(WatermarkLayoutTest, RowsAlternateTextsAndReachPastBothEnds) {
  struct Case {
    const char* name;
    int width;
    int height;
    bool dense;
    Texts expected;
  } cases[] = {
      // Lower limit int(300 * sin 10 + 100) = 152: rows at 20, 100 and 180, the last the first beyond it.
      {"dense",
       300,
       100,
       true,
       {{0, 20, false},
        {130, 20, true},
        {240, 20, false},
        {-110, 20, true},
        {120, 100, false},
        {250, 100, true},
        {10, 100, true},
        {-120, 100, false},
        {0, 180, false},
        {130, 180, true},
        {240, 180, false},
        {-110, 180, true}}},
      {"sparse",
       300,
       100,
       false,
       {{0, 80, false}, {250, 80, true}, {-230, 80, true}, {180, 280, false}, {-50, 280, true}}},
      // The odd row's indent lies beyond a narrow width: only its left side is drawn.
      {"narrow sparse", 100, 100, false, {{0, 80, false}, {-230, 80, true}, {-50, 280, true}}},
      // A height that ends the rows before the first one.
      {"nothing", 100, -100, true, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LayoutWatermarkTexts(c.width, c.height, c.dense, 50, 30), c.expected) << c.name;
}

// The limit is cut to an integer before the comparison. For width 300, height 47 gives int(99.09)
// = 99, so the row at 100 is the last; height 48 gives exactly 100, so another row follows at 180.
TEST(WatermarkLayoutTest, LastRowIsTheFirstBelowTheSingleFloatLimit) {
  struct Case {
    int width;
    int height;
    int last_y;
  } cases[] = {
      // int(100 * 0.17364818f + 83) = 100: a row exactly at the limit is followed by one more.
      {100, 83, 180}, {100, 82, 100}, {300, 100, 180}, {300, 47, 100}, {300, 48, 180},
  };
  for (const Case& c : cases) {
    const Texts texts = LayoutWatermarkTexts(c.width, c.height, true, 40, 40);
    // Calling back() on an empty vector is undefined, so the test must stop here.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().y, c.last_y) << c.width << " x " << c.height;
  }
}

TEST(WatermarkLayoutTest, FirstTextOfARowByParity) {
  const Texts texts = LayoutWatermarkTexts(300, 400, true, 64, 48);
  int row = 0;
  // No row lies at 0, as dense rows start at 20, so the first text counts as the start of a row.
  int last_y = 0;
  for (const WatermarkText& text : texts) {
    if (text.y == last_y)
      continue;
    // The first text of each row is the name text at 0 for even rows and 120 for odd ones.
    EXPECT_EQ(text.x, row % 2 ? 120 : 0) << row;
    EXPECT_FALSE(text.custom);
    last_y = text.y;
    ++row;
  }
  // Guards against a layout with too few rows to show the alternation; a height of 400 gives
  // seven, from 20 to 500.
  EXPECT_GE(row, 5);
}

// The real settings holder, through the synchronous answer the card uses.
TEST(WatermarkTest, DeviceManagementSettingsDrawOnTheCard) {
  App();
  biz::GuardManager::Instance().ParseWaterMarkConfig(
      R"({"watermark":{"watermarkStatus":1,"targetPages":[{"name":"contactDetail","value":"1"}],)"
      R"("contentType":[0],"watermarkShowDensity":1,"fontSize":0,"fontColor":2,"fontDiaphaneity":"20",)"
      R"("fontStyle":0,"contentCustom":"Confidential"}})");
  const QPixmap pixmap = generateProfileWatermarkPixmap(320, 240);
  ASSERT_FALSE(pixmap.isNull());
  EXPECT_EQ(pixmap.size(), QSize(320, 240));
  const QColor strongest = Strongest(pixmap.toImage());
  // A transparency of "20" leaves 80 percent of 255, which is 204.
  EXPECT_NEAR(strongest.alpha(), 204, 2);
  EXPECT_GT(strongest.blue(), 200);

  // Shown on a card: the grab carries the text over the card's background.
  QLabel card;
  card.setStyleSheet("background: white;");
  card.resize(320, 240);
  card.setPixmap(pixmap);
  const QImage shot = card.grab().toImage();
  // Blue at alpha 204 over white keeps red near 51, while the bare background has red 255. The
  // limit of 150 thus counts well-covered text pixels and leaves out the background and faint
  // edges.
  int tinted = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      tinted += shot.pixelColor(x, y).red() < 150 && shot.pixelColor(x, y).blue() > 200;
  EXPECT_GT(tinted, 100);

  // Shows that a later parse replaces the earlier settings, and leaves the shared holder switched
  // off for tests that run afterwards.
  biz::GuardManager::Instance().ParseWaterMarkConfig(R"({"watermark":{"watermarkStatus":0}})");
  EXPECT_TRUE(generateProfileWatermarkPixmap(320, 240).isNull());
}

}  // namespace
}  // namespace client_zell
