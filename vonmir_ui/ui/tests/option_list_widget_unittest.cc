// The workbench's organisation switcher, offscreen: its size from the rows and the longest name, the click that
// reports a row, and the speech bubble it paints.
#include "vonmir_ui/ui/option_list_widget.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "vonmir_ui/testing/client_fonts.h"
#include "vonmir_ui/testing/ui_test_app.h"

namespace client_zell {
namespace {

// Ids count up from 100 and names carry the index, so Rows(2) gives {"100", "org0"} and {"101",
// "org1"}; a count of 0 gives an empty list.
std::vector<OptionInfo> Rows(int count, const std::string& name = "org") {
  std::vector<OptionInfo> rows;
  for (int i = 0; i < count; ++i)
    rows.push_back({std::to_string(100 + i), name + std::to_string(i)});
  return rows;
}

class OptionListWidgetTest : public ::testing::Test {
 protected:
  // Each test gets a new switcher, built only after the fonts, the resources folder and the locale
  // are set, so that it can draw on them from its construction.
  void SetUp() override {
    ui_testing::LoadFonts();
    biz::AppContext::Instance().set_app_resources_path(base::FilePath(VONMIR_SOURCE_DIR).Append("resources"));
    biz::AppContext::Instance().set_locale("zh_CN");
    switcher_ = std::make_unique<OptionListWidget>(nullptr);
  }

  // Measured with the list's own font, so the expected widths follow whichever font is in use
  // instead of being fixed pixel numbers.
  int TextWidth(const std::string& name) {
    return QFontMetrics(switcher_->findChild<QListView*>()->font()).horizontalAdvance(QString::fromStdString(name));
  }

  std::unique_ptr<OptionListWidget> switcher_;
};

TEST_F(OptionListWidgetTest, SizeFollowsTheRowsAndTheLongestName) {
  struct Case {
    int rows;
    QSize size;
  };
  // A row counts 34 px, at most 300 in all; 200 wide and the margins.
  const Case cases[] = {{0, {216, 30}}, {1, {216, 64}}, {7, {216, 268}}, {8, {216, 300}}, {12, {216, 300}}};
  // The height is 30 + 34 * rows, capped at 300 with the 30 included: 7 rows give 268, while 8
  // would give 302 and are cut to 300. The width is the 200 minimum plus 16. One switcher serves
  // every case, so the row count also shows that initList replaces the earlier rows and does not
  // append to them.
  for (const Case& c : cases) {
    switcher_->initList(Rows(c.rows));
    EXPECT_EQ(switcher_->size(), c.size) << c.rows;
    EXPECT_EQ(switcher_->findChild<QListView*>()->model()->rowCount(), c.rows);
  }

  const std::string long_name(60, 'W');
  switcher_->initList({{"1", "a"}, {"2", long_name}});
  // Guards the two checks below: if the name fitted into the 200 minimum, they would not be
  // testing growth. The list takes the text width plus 42, and the switcher adds 16 around the
  // list.
  ASSERT_GT(TextWidth(long_name) + 42, 200);
  EXPECT_EQ(switcher_->width(), TextWidth(long_name) + 42 + 16);
  EXPECT_EQ(switcher_->findChild<QListView*>()->width(), TextWidth(long_name) + 42);
  // Each call starts again from 200.
  switcher_->initList(Rows(2));
  // Two rows: 30 + 2 * 34 = 98.
  EXPECT_EQ(switcher_->size(), QSize(216, 98));
}

TEST_F(OptionListWidgetTest, AClickReportsItsRowAndTheSwitcherStays) {
  // The ids differ from the row numbers, so a signal carrying the index, or the first row's data,
  // would fail below.
  switcher_->initList({{"7", "a"}, {"9", u8"政务门户"}});
  switcher_->move(50, 50);
  switcher_->show();
  // The row rectangles used for the click are read only once the window is exposed, when the list
  // has its final geometry.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(switcher_.get()));
  QSignalSpy clicked(switcher_.get(), &OptionListWidget::optionClicked);
  auto* list = switcher_->findChild<QListView*>();
  const QModelIndex second = list->model()->index(1, 0);
  // Rows are 40 px high but count as 34 in the switcher's height, so the last row need not be
  // wholly in view; scrolling puts the click's target inside the viewport.
  list->scrollTo(second);
  // Item views take mouse events on their viewport, and visualRect is in the viewport's
  // coordinates.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(second).center());
  ASSERT_EQ(clicked.count(), 1);
  // If the argument held another type, value() would give a default OptionInfo and the two checks
  // below would fail.
  const auto info = clicked.at(0).at(0).value<OptionInfo>();
  EXPECT_EQ(info.corpid, "9");
  EXPECT_EQ(info.name, u8"政务门户");
  // The click only emits the signal; hiding the switcher is left to whoever listens.
  EXPECT_TRUE(switcher_->isVisible());
  EXPECT_EQ(list->visualRect(list->model()->index(0, 0)).height(), 40);
}

TEST_F(OptionListWidgetTest, TheBubbleIsWhiteWithAGreyOutlineAndAnArrowOnTop) {
  switcher_->initList(Rows(1, u8"政务门户"));
  // grab() renders the widget without it being shown, so the pixels do not depend on the screen.
  const QImage picture = switcher_->grab().toImage();
  if (const char* dir = std::getenv("VONMIR_SCREENSHOT_DIR"))
    picture.save(QString::fromUtf8(dir) + "/organisation_switcher.png");
  const int w = picture.width();
  const int h = picture.height();
  // Above the box only the arrow, whose tip touches the top edge.
  EXPECT_EQ(qAlpha(picture.pixel(2, 2)), 0);
  // Row 8 is clear at the right edge but white in the middle, inside the arrow; by row 12 the edge
  // already has the box's outline.
  EXPECT_EQ(qAlpha(picture.pixel(w - 3, 8)), 0);
  EXPECT_EQ(QColor(picture.pixel(w / 2, 1)), QColor(222, 222, 222));
  EXPECT_EQ(QColor(picture.pixel(w / 2, 8)), QColor(Qt::white));
  // The outline round the box, white inside.
  EXPECT_EQ(QColor(picture.pixel(0, h - 1)), QColor(222, 222, 222));
  EXPECT_EQ(QColor(picture.pixel(w - 1, 12)), QColor(222, 222, 222));
  EXPECT_EQ(QColor(picture.pixel(3, 15)), QColor(Qt::white));
  // The row's icon is the shipped building.
  const QIcon icon = switcher_->findChild<QListView*>()->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>();
  // An icon whose file could not be loaded gives a null pixmap, so this also depends on the
  // resources folder set in SetUp.
  EXPECT_FALSE(icon.pixmap(24, 24).isNull());
}

}  // namespace
}  // namespace client_zell
