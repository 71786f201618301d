/*
 * Drives a BrowserTabBar through public calls and simulated clicks, then checks its signals,
 * current id, tab geometry and painted pixels. The fixture turns tabClosed and currentChanged into
 * strings in one event log, so a single comparison covers which signals fired, with what ids and
 * in what order. Tests with case tables call SetUp again per case to start from a new bar and an
 * empty log. The page id test stands apart and runs in a child process, because its counter
 * outlives any single object.
 */
#include "vonmir_ui/ui/browser_tab_bar.h"
#include "vonmir_ui/ui/cef_browser_view.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>

#include "vonmir_ui/testing/client_fonts.h"
#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/testing/ui_test_app.h"

namespace client_zell {
namespace {

using Events = std::vector<std::string>;

// Gives the protected lookup to the tests.
class TestTabBar : public BrowserTabBar {
 public:
  TestTabBar() : BrowserTabBar(nullptr) {}
  using BrowserTabBar::getTabButton;
};

class BrowserTabBarTest : public ::testing::Test {
 protected:
  // GoogleTest calls this once before each test body, and the table tests call it again for each
  // case. Replacing bar_ destroys the old bar together with its connections, so no earlier tab or
  // signal leaks into the next case.
  void SetUp() override {
    ui_testing::LoadFonts();
    events_.clear();
    bar_ = std::make_unique<TestTabBar>();
    // The paint checks rely on this height: tabs start at y 2 and fill the rest, so a 36 px bar
    // gives 34 px tabs.
    bar_->resize(700, 36);
    QObject::connect(bar_.get(), &BrowserTabBar::tabClosed,
                     [this](const QString& id) { events_.push_back("closed " + id.toStdString()); });
    // The log format is "changed old>new". An empty side means no tab, so "changed >c" says that
    // nothing was current when c took over.
    QObject::connect(bar_.get(), &BrowserTabBar::currentChanged, [this](const QString& old_id, const QString& id) {
      events_.push_back("changed " + old_id.toStdString() + ">" + id.toStdString());
    });
  }

  void Add(const std::string& id, bool can_close = true) {
    bar_->addTab(QString::fromStdString(id), QString(), QString::fromStdString("page " + id), can_close);
  }

  BrowserTabButton* Tab(const std::string& id) { return bar_->getTabButton(QString::fromStdString(id)); }

  std::unique_ptr<TestTabBar> bar_;
  Events events_;
};

TEST_F(BrowserTabBarTest, FirstTabBecomesCurrentSilently) {
  Add("a");
  Add("b");
  EXPECT_EQ(bar_->currentTabID(), "a");
  EXPECT_TRUE(Tab("a")->isChecked());
  // Selecting the tab that is already current emits nothing, even with signals requested.
  bar_->setCurrentTab("a", true);
  EXPECT_TRUE(events_.empty());
}

// The expected logs fix the contract: closing the current tab emits closed first, then changed
// with an empty old id, as that tab is already gone. Closing another tab emits closed alone.
// Removing all tabs with signals on emits closed for each in order and no changed, unlike closing
// the only tab, which ends with "changed >".
TEST_F(BrowserTabBarTest, SignalsInOrderPerAction) {
  struct Case {
    const char* name;
    std::vector<std::string> tabs;  // added in order, all closable
    std::function<void(BrowserTabBar*)> action;
    Events expected;
    std::string current;
  };
  const std::vector<Case> cases = {
      {"close current picks rightmost",
       {"a", "b", "c"},
       [](BrowserTabBar* bar) { bar->removeTab("a", true); },
       {"closed a", "changed >c"},
       "c"},
      {"close middle current picks rightmost",
       {"a", "b", "c"},
       [](BrowserTabBar* bar) {
         // Selected silently so that the log holds only what the close emits. With b gone, c is
         // chosen over a, which shows that the rightmost tab wins and not the left neighbour.
         bar->setCurrentTab("b", false);
         bar->removeTab("b", true);
       },
       {"closed b", "changed >c"},
       "c"},
      {"close only tab", {"a"}, [](BrowserTabBar* bar) { bar->removeTab("a", true); }, {"closed a", "changed >"}, ""},
      {"close not current", {"a", "b"}, [](BrowserTabBar* bar) { bar->removeTab("b", true); }, {"closed b"}, "a"},
      {"close silently", {"a", "b"}, [](BrowserTabBar* bar) { bar->removeTab("a", false); }, {}, "b"},
      {"empty id", {"a"}, [](BrowserTabBar* bar) { bar->removeTab(QString(), true); }, {}, "a"},
      {"unknown id", {"a"}, [](BrowserTabBar* bar) { bar->removeTab("zz", true); }, {}, "a"},
      {"select other", {"a", "b"}, [](BrowserTabBar* bar) { bar->setCurrentTab("b", true); }, {"changed a>b"}, "b"},
      {"select unknown still emits",
       {"a", "b"},
       [](BrowserTabBar* bar) { bar->setCurrentTab("zz", true); },
       {"changed a>zz"},
       ""},
      {"select silently", {"a", "b"}, [](BrowserTabBar* bar) { bar->setCurrentTab("b", false); }, {}, "b"},
      {"remove all",
       {"a", "b", "c"},
       [](BrowserTabBar* bar) { bar->removeAllTabs(true); },
       {"closed a", "closed b", "closed c"},
       ""},
      {"remove all silently", {"a", "b"}, [](BrowserTabBar* bar) { bar->removeAllTabs(false); }, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (const std::string& id : c.tabs)
      Add(id);
    c.action(bar_.get());
    EXPECT_EQ(events_, c.expected);
    EXPECT_EQ(bar_->currentTabID().toStdString(), c.current);
  }
}

// After selecting an unknown id, currentTabID() is empty, yet the button of the previous tab stays
// checked. The two states can therefore differ, and callers can't infer one from the other.
TEST_F(BrowserTabBarTest, UnknownIdKeepsPreviousTabChecked) {
  Add("a");
  Add("b");
  bar_->setCurrentTab("zz", true);
  EXPECT_TRUE(Tab("a")->isChecked());
  EXPECT_FALSE(bar_->ExistID("zz"));
  EXPECT_FALSE(bar_->ExistID(QString()));
  EXPECT_TRUE(bar_->ExistID("b"));
}

TEST_F(BrowserTabBarTest, ClicksOnTabAndCloseButtonEmit) {
  Add("a");
  Add("b");
  bar_->show();
  Tab("b")->click();
  EXPECT_EQ(bar_->currentTabID(), "b");
  // The close button is the tab's QToolButton child, found by type. Clicking it must close b
  // without first selecting anything, hence exactly three events.
  Tab("b")->findChild<QToolButton*>()->click();
  EXPECT_EQ(events_, (Events{"changed a>b", "closed b", "changed >a"}));
  // A removed tab is only hidden until the event loop deletes it.
  EXPECT_EQ(Tab("b"), nullptr);
}

// A tab's width is the bar width divided by the tab count, minus a 2 px gap, and at most 100. So
// 700 / 10 - 2 = 68 and 300 / 4 - 2 = 73, while 1176 / 1 - 2 = 1174 is capped to 100.
TEST_F(BrowserTabBarTest, TabsShareWidthUpToACap) {
  struct Case {
    int bar_width;
    int tabs;
    int tab_width;
  };
  for (const Case& c : {Case{700, 10, 68}, Case{1176, 1, 100}, Case{300, 4, 73}}) {
    SCOPED_TRACE(c.tabs);
    SetUp();
    // Resized before any tab exists, so the layout done while adding tabs already sees this width
    // and the bar needn't be shown.
    bar_->resize(c.bar_width, 36);
    for (int i = 0; i < c.tabs; ++i)
      Add(std::to_string(i));
    for (int i = 0; i < c.tabs; ++i) {
      BrowserTabButton* tab = Tab(std::to_string(i));
      // Tabs step by their width plus the gap from a 2 px left margin. With ten 68 px tabs the
      // last starts at 2 + 9 * 70 = 632 and ends at 700, exactly the bar's edge.
      EXPECT_EQ(tab->geometry(), QRect(2 + i * (c.tab_width + 2), 2, c.tab_width, 34));
    }
  }
}

TEST_F(BrowserTabBarTest, ResizeRelaysOutTabs) {
  Add("a");
  Add("b");
  // Qt holds back resize events for hidden widgets, so the bar must be visible for the next resize
  // to lay out the tabs at once. Two tabs in 100 px then get 100 / 2 - 2 = 48 each.
  bar_->show();
  bar_->resize(100, 30);
  EXPECT_EQ(Tab("b")->geometry(), QRect(2 + 48 + 2, 2, 48, 28));
}

TEST_F(BrowserTabBarTest, FixedTabGoesFirstWithoutCloseButton) {
  Add("a");
  Add("fixed", false);
  // isVisible() is false for children of a hidden window, so without this the check on the close
  // button of "a" would fail.
  bar_->show();
  EXPECT_EQ(Tab("fixed")->x(), 2);
  EXPECT_GT(Tab("a")->x(), Tab("fixed")->x());
  EXPECT_FALSE(Tab("fixed")->findChild<QToolButton*>()->isVisible());
  EXPECT_TRUE(Tab("a")->findChild<QToolButton*>()->isVisible());
  // The first tab added stays current.
  EXPECT_EQ(bar_->currentTabID(), "a");
}

TEST_F(BrowserTabBarTest, TitleFromPageBecomesTooltip) {
  Add("a");
  Tab("a")->onISetText(u8"文档 one");
  EXPECT_EQ(Tab("a")->toolTip(), QString::fromUtf8(u8"文档 one"));
}

TEST_F(BrowserTabBarTest, CheckedTabPaintsLighterWithRoundTopCorners) {
  Add("a");
  Add("b");
  bar_->addTab("fixed", ":/image/tab_icon_missing.png", u8"工作台", false);
  bar_->show();
  const QImage current = Tab("a")->grab().toImage();
  const QImage other = Tab("b")->grab().toImage();
  // Rows 28 to 33 reach the bottom of the 34 px tab. All 60 * 6 = 360 pixels must match, so text
  // or an icon drawn lower would break the count.
  const QRect inside(0, 28, 60, 6);  // below the text
  EXPECT_EQ(ui_testing::CountPixels(current, inside, QColor("#e6ebf0")), inside.width() * inside.height());
  EXPECT_EQ(ui_testing::CountPixels(other, inside, QColor("#d3d8dd")), inside.width() * inside.height());
  // The top-left corner is cut round; the bottom-left is square.
  EXPECT_NE(current.pixelColor(0, 0), QColor("#e6ebf0"));
  EXPECT_EQ(current.pixelColor(0, current.height() - 1), QColor("#e6ebf0"));
  const QImage bar = bar_->grab().toImage();
  if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR"))
    bar.save(QString::fromUtf8(dir) + "/browser_tab_bar.png");
  // This pixel lies above the tabs, which start at y 2, and right of the third one, which ends at
  // 306, so it shows the bar's own background.
  EXPECT_EQ(bar.pixelColor(bar.width() - 1, 1), QColor(208, 218, 228));
}

// Tells text from the light tab background by a mid-grey threshold. The coordinates must lie
// inside the image.
bool Dark(const QImage& image, int x, int y) {
  return qGray(image.pixel(x, y)) < 128;
}

TEST_F(BrowserTabBarTest, LongTextIsCutInsideItsMarginsWithEllipsis) {
  // Without a close button the text runs from 12 px to 12 px before the right edge of the 100 px tab.
  bar_->addTab("a", QString(), QString(40, QChar('W')), false);
  bar_->show();
  const QImage picture = Tab("a")->grab().toImage();
  ASSERT_EQ(picture.width(), 100);
  int left = -1;
  int right = -1;
  // Starts below the last row so that the first dark pixel lowers it. The scan goes column by
  // column, so left keeps the first dark column and right ends as the last.
  int top = picture.height();
  for (int x = 0; x < picture.width(); ++x)
    for (int y = 0; y < picture.height(); ++y)
      if (Dark(picture, x, y)) {
        left = left < 0 ? x : left;
        right = x;
        top = std::min(top, y);
      }
  EXPECT_GE(left, 12);
  // Must stop the test on failure: with no dark pixel right stays -1, and the loop below would
  // read columns outside the image.
  ASSERT_GT(right, 12);
  EXPECT_LT(right, 88);
  // The last marks are the ellipsis dots, low on the line, not a letter reaching the top of the text.
  for (int x = right - 2; x <= right; ++x)
    for (int y = top; y < top + 6; ++y)
      EXPECT_FALSE(Dark(picture, x, y)) << x << "," << y;
}

// Without the web runtime: only the ids, no page.
class IdOnlyBrowser : public CefBrowserView {
 public:
  IdOnlyBrowser() : CefBrowserView(nullptr) {}
  ZVCefView* createCefView() override { return nullptr; }
  using CefBrowserView::generatePageID;
};

TEST(BrowserPageIdsTest, GeneratedIdsCountOnAcrossWindowsFromZeroInAFreshProcess) {
  // A child process running only this test starts with the process-wide counter untouched.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ui_testing::App();
        IdOnlyBrowser first;
        IdOnlyBrowser second;
        const bool ok = first.generatePageID() == "page_key_0" && second.generatePageID() == "page_key_1" &&
                        first.generatePageID() == "page_key_2";
        std::_Exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace client_zell
