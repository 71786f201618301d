// The tabbed in-app browser on Xvfb with real page widgets: re-targeting an open page, the page cache and the
// history a tab starts with, closing tabs by browser, views that go on their own, hiding on close, the button
// flags, full screen with Escape and F11, the notice, and titles from outside as plain text.
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "biz/biz_others/i18n_manager.h"
#include "vonmir_ui/testing/client_fonts.h"
#include "vonmir_ui/ui/base_cef_view.h"
#include "vonmir_ui/ui/browser_tab_bar.h"
#include "vonmir_ui/ui/cef_browser_view.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/web_view_test_support.h"

namespace {

const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using client_zell::BaseCefView;
using client_zell::CefBrowserView;
using client_zell::InnerToast;
using client_zell::ZVCefView;
using web_view_testing::Pump;
using web_view_testing::Settle;

class TestBrowser : public CefBrowserView {
 public:
  TestBrowser() : CefBrowserView(nullptr) {}
  ZVCefView* createCefView() override {
    ++created;
    return new ZVCefView(nullptr);
  }
  using CefBrowserView::titleLabel;
  using CefBrowserView::titleWidget;

  int created = 0;
};

CefBrowserView::PageInfo Page(const std::string& id, const std::string& url, bool current = true,
                              bool refresh = false) {
  CefBrowserView::PageInfo info;
  info.custom_id = id;
  info.url = url;
  info.set_as_current = current;
  info.refresh = refresh;
  return info;
}

std::string Url(BaseCefView* view) {
  ZVCefView* widget = view->findChild<ZVCefView*>();
  CefRefPtr<CefBrowser> browser = widget ? widget->GetBrowser() : nullptr;
  return browser ? browser->GetMainFrame()->GetURL().ToString() : std::string();
}

class BrowserWindowTest : public web_view_testing::WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    ui_testing::LoadFonts();
    ASSERT_TRUE(biz::I18NManager::Instance().Initialize(
        base::FilePath(VONMIR_SOURCE_DIR).Append("resources").Append("i18n"), "zh_CN"));
    browser_ = new TestBrowser();
    browser_->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    delete browser_.data();
    WebViewTest::TearDown();
  }

  // Opens a page and waits for its browser.
  BaseCefView* Open(const CefBrowserView::PageInfo& info) {
    browser_->addOnePage(info, nullptr, nullptr);
    // A closed tab's view may still be on its way out.
    QList<QPointer<BaseCefView>> views;
    for (BaseCefView* view : Views())
      views.append(view);
    for (const QPointer<BaseCefView>& view : views)
      EXPECT_TRUE(Pump([&] { return !view || view->getBrowserID() != -1; }));
    return browser_->getCurrentPage();
  }
  BaseCefView* OpenAndWaitFor(const CefBrowserView::PageInfo& info, const std::string& url) {
    BaseCefView* current = Open(info);
    EXPECT_TRUE(Pump([&] { return Url(current) == url; })) << Url(current) << " for " << url;
    return current;
  }
  QList<BaseCefView*> Views() { return browser_->findChildren<BaseCefView*>(); }
  QString CurrentTab() { return browser_->findChild<client_zell::BrowserTabBar*>()->currentTabID(); }

  QPointer<TestBrowser> browser_;
};

TEST_F(BrowserWindowTest, AnOpenIdIsRetargetedWithoutANewTab) {
  BaseCefView* a = OpenAndWaitFor(Page("a", "about:blank#a1"), "about:blank#a1");
  BaseCefView* b = OpenAndWaitFor(Page("b", "about:blank#b1"), "about:blank#b1");
  ASSERT_NE(a, b);

  browser_->addOnePage(Page("a", "about:blank#a2", false), nullptr, nullptr);
  EXPECT_TRUE(Pump([&] { return Url(a) == "about:blank#a2"; }));
  EXPECT_EQ(browser_->getPageCount(), 2);
  EXPECT_EQ(browser_->getCurrentPage(), b);

  QSignalSpy loading(a, &BaseCefView::loadingStateChanged);
  browser_->addOnePage(Page("a", "about:blank#ignored", true, true), nullptr, nullptr);
  EXPECT_EQ(browser_->getCurrentPage(), a);
  EXPECT_EQ(CurrentTab(), "a");
  ASSERT_TRUE(Pump([&] { return loading.count() > 0 && !loading.last().at(0).toBool(); }));
  EXPECT_EQ(Url(a), "about:blank#a2");
  EXPECT_EQ(browser_->getPageCount(), 2);
}

TEST_F(BrowserWindowTest, AClosedTabsViewGoesAndAFreshViewServesTheNextTab) {
  QSignalSpy last(browser_.data(), &CefBrowserView::lastPageClosed);
  QPointer<BaseCefView> first = OpenAndWaitFor(Page("a", "about:blank#a"), "about:blank#a");
  EXPECT_EQ(browser_->created, 1);  // an empty cache: a new page, no cached one

  browser_->closeAllPages();
  EXPECT_EQ(last.count(), 1);
  EXPECT_EQ(browser_->getPageCount(), 0);
  EXPECT_EQ(browser_->getCurrentPage(), nullptr);
  // Closed rather than parked: its browser holds the closed tab's history. One fresh page is made ready.
  EXPECT_TRUE(Pump([&] { return first.isNull(); }));
  EXPECT_EQ(browser_->created, 2);

  // The fresh page serves the next tab, and another one is made ready.
  BaseCefView* next = OpenAndWaitFor(Page("b", "about:blank#b"), "about:blank#b");
  EXPECT_NE(next, nullptr);
  EXPECT_EQ(browser_->created, 3);
  EXPECT_EQ(Views().size(), 2);
  EXPECT_EQ(last.count(), 1);
}

// Back in a tab never reaches a page that a closed tab showed, whatever view the tab was given.
TEST_F(BrowserWindowTest, BackInANewTabNeverReachesAClosedTabsPages) {
  OpenAndWaitFor(Page("a", "about:blank#a1"), "about:blank#a1");
  BaseCefView* a = OpenAndWaitFor(Page("a", "about:blank#a2"), "about:blank#a2");
  ASSERT_TRUE(a->canGoBack());
  browser_->closeAllPages();

  BaseCefView* c = OpenAndWaitFor(Page("c", "about:blank#c"), "about:blank#c");
  std::vector<std::string> visited;
  for (int step = 0; step < 5 && c->canGoBack(); ++step) {
    const std::string before = Url(c);
    c->goBack();
    ASSERT_TRUE(Pump([&] { return Url(c) != before; })) << before;
    visited.push_back(Url(c));
  }
  for (const std::string& url : visited) {
    EXPECT_NE(url, "about:blank#a1");
    EXPECT_NE(url, "about:blank#a2");
  }
  EXPECT_FALSE(c->canGoBack());
}

// A page's browser can close without the window asking (the page closed itself): its view deletes itself and
// must leave the window, with its tab, whether it was shown under a tab or waited in the cache.
TEST_F(BrowserWindowTest, AViewWhoseBrowserClosedOnItsOwnLeavesTheWindowWithItsTab) {
  QSignalSpy last(browser_.data(), &CefBrowserView::lastPageClosed);
  BaseCefView* a = Open(Page("a", "about:blank#a"));
  QPointer<BaseCefView> b = Open(Page("b", "about:blank#b"));
  const int b_browser = b->getBrowserID();
  b->findChild<ZVCefView*>()->GetBrowser()->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(Pump([&] { return b.isNull(); }));
  EXPECT_EQ(browser_->getPageCount(), 1);
  EXPECT_EQ(browser_->getCurrentPage(), a);
  EXPECT_EQ(CurrentTab(), "a");
  EXPECT_FALSE(browser_->findChild<client_zell::BrowserTabBar*>()->ExistID("b"));
  // The workbench hears of the closing by browser id, after the view has gone.
  browser_->closePageByID(b_browser);
  EXPECT_EQ(browser_->getPageCount(), 1);
  EXPECT_EQ(last.count(), 0);

  // Closing the tab makes a fresh view ready; that one's browser closing too leaves the cache.
  browser_->closePageByID(a->getBrowserID());
  EXPECT_EQ(last.count(), 1);
  const int created = browser_->created;
  ASSERT_TRUE(Pump([&] { return Views().size() == 1; }));
  QPointer<BaseCefView> cached = Views().first();
  ASSERT_TRUE(Pump([&] { return cached->getBrowserID() != -1; }));
  cached->findChild<ZVCefView*>()->GetBrowser()->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(Pump([&] { return cached.isNull(); }));
  BaseCefView* c = OpenAndWaitFor(Page("c", "about:blank#c"), "about:blank#c");
  EXPECT_EQ(browser_->created, created + 1);
  EXPECT_EQ(browser_->getCurrentPage(), c);

  // The last tab's view going on its own says so as a closed last tab does.
  QPointer<BaseCefView> gone = c;
  c->findChild<ZVCefView*>()->GetBrowser()->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(Pump([&] { return gone.isNull(); }));
  EXPECT_EQ(browser_->getPageCount(), 0);
  EXPECT_EQ(browser_->getCurrentPage(), nullptr);
  EXPECT_EQ(last.count(), 2);
}

TEST_F(BrowserWindowTest, ClosingByBrowserOrTabKeepsTheRightPageCurrent) {
  BaseCefView* a = Open(Page("a", "about:blank#a"));
  Open(Page("b", "about:blank#b"));
  BaseCefView* c = Open(Page("c", "about:blank#c"));

  browser_->setTitle(QString::fromUtf8(u8"工作台"), QString());
  browser_->findChild<client_zell::BrowserTabButton*>()->onISetText("Schedule");
  QApplication::processEvents();
  if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR"))
    browser_->grab().save(QString::fromUtf8(dir) + "/browser_window.png");
  browser_->closePageByID(a->getBrowserID());
  EXPECT_EQ(browser_->getPageCount(), 2);
  EXPECT_EQ(browser_->getCurrentPage(), c);
  browser_->closePageByID(-5);
  EXPECT_EQ(browser_->getPageCount(), 2);

  // Closing the current tab shows the rightmost remaining one.
  BaseCefView* d = Open(Page("d", "about:blank#d"));
  EXPECT_EQ(Open(Page("e", "about:blank#e", false)), d);
  browser_->closePageByID(d->getBrowserID());
  EXPECT_EQ(CurrentTab(), "e");
  ASSERT_NE(browser_->getCurrentPage(), nullptr);
  // The tab opened in the background loads its address on its own time.
  EXPECT_TRUE(Pump([&] { return Url(browser_->getCurrentPage()) == "about:blank#e"; }))
      << Url(browser_->getCurrentPage());
}

TEST_F(BrowserWindowTest, ATabWithoutNameFollowsThePageTitle) {
  Open(Page("a", "about:blank#a"));
  auto* tab = browser_->findChild<client_zell::BrowserTabButton*>();
  EXPECT_EQ(tab->toolTip(), "about:blank#a");
  cef_testing::FireTitleChange(browser_->getCurrentPage()->findChild<ZVCefView*>()->GetBrowser(), "Schedule");
  EXPECT_TRUE(Pump([&] { return tab->toolTip() == "Schedule"; }));
}

TEST_F(BrowserWindowTest, CloseHidesUnlessForced) {
  Open(Page("a", "about:blank#a"));
  QSignalSpy clicked(browser_.data(), &CefBrowserView::windowCloseClicked);
  browser_->findChild<client_zell::EasyBar*>()->closeButton()->click();
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_TRUE(browser_->isVisible());

  browser_->close();
  EXPECT_FALSE(browser_->isVisible());
  EXPECT_EQ(browser_->getPageCount(), 1);
  browser_->show();
  EXPECT_NE(browser_->getCurrentPage(), nullptr);

  browser_->forceClose();
  EXPECT_FALSE(browser_->isVisible());
  EXPECT_EQ(browser_->getPageCount(), 0);
}

TEST_F(BrowserWindowTest, ButtonFlagsPickTheVisibleButtons) {
  auto* bar = browser_->findChild<client_zell::EasyBar*>();
  const QList<QToolButton*> page_buttons = browser_->titleWidget()->findChildren<QToolButton*>();
  browser_->setButtonFlag(7);
  int visible_page_buttons = 0;
  for (QToolButton* button : page_buttons)
    visible_page_buttons += button->isVisible();
  EXPECT_EQ(visible_page_buttons, 3);
  browser_->setButtonFlag(CefBrowserView::AllVisible);
  EXPECT_TRUE(bar->maxButton()->isVisible());
  EXPECT_FALSE(bar->restoreButton()->isVisible());
  EXPECT_EQ(browser_->buttonFlag(), -1);
}

TEST_F(BrowserWindowTest, EscapeAndF11OnlyLeaveFullScreen) {
  Open(Page("a", "about:blank#a"));
  const QRect normal = browser_->geometry();
  QWidget* title = browser_->titleWidget();

  QTest::keyClick(browser_.data(), Qt::Key_F11);
  EXPECT_TRUE(title->isVisible());
  EXPECT_FALSE(browser_->isFullScreen());

  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_F11}) {
    SCOPED_TRACE(key);
    browser_->onFullScreen();
    ASSERT_TRUE(Pump([&] { return browser_->isFullScreen(); }));
    EXPECT_FALSE(title->isVisible());
    auto* toast = browser_->findChild<InnerToast*>();
    ASSERT_TRUE(Pump([&] { return toast->isVisible(); }));
    if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR"))
      toast->grab().save(QString::fromUtf8(dir) + "/browser_exit_hint.png");
    EXPECT_EQ(toast->y(), 20);
    EXPECT_EQ(
        toast->findChildren<QLabel*>().last()->text(),
        QString::fromStdString(biz::I18NManager::Instance().GetLocalizedString("pc_common_info_exit_fullscreen")));

    QTest::keyClick(browser_.data(), key);
    ASSERT_TRUE(Pump([&] { return !browser_->isFullScreen(); }));
    EXPECT_TRUE(title->isVisible());
    EXPECT_FALSE(toast->isVisible());
    EXPECT_TRUE(Pump([&] { return browser_->geometry() == normal; }));
  }
}

// The margins and the icon's square beside the whole text: none of it is cut.
TEST_F(BrowserWindowTest, TheNoticeHoldsItsWholeTextBesideTheIcon) {
  InnerToast toast(browser_.data());
  toast.showInfo("Press Esc to leave full screen");
  QLabel* text = toast.findChildren<QLabel*>().last();
  EXPECT_EQ(toast.width(),
            10 + 40 + QFontMetrics(text->font()).horizontalAdvance("Press Esc to leave full screen") + 20);
  EXPECT_EQ(toast.height(), 40);
  EXPECT_TRUE(toast.isVisible());
}

// An organisation's or a page's name is shown as it is, markup and all.
TEST_F(BrowserWindowTest, TitlesFromOutsideShowAsPlainText) {
  const QString name = "<b>Office</b><img src=\"x.png\">";
  browser_->setTitle(name, QString());
  QLabel* title = browser_->titleLabel();
  EXPECT_EQ(title->text(), name);
  EXPECT_GE(title->sizeHint().width(), QFontMetrics(title->font()).horizontalAdvance(name));

  Open(Page("a", "about:blank#a"));
  auto* tab = browser_->findChild<client_zell::BrowserTabButton*>();
  tab->onISetText("<i>Approvals</i> & more");
  if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR"))
    browser_->grab().save(QString::fromUtf8(dir) + "/browser_window_plain_title.png");
  QTextDocument shown;
  shown.setHtml(tab->toolTip());
  EXPECT_EQ(shown.toPlainText().trimmed(), "<i>Approvals</i> & more");
  tab->onISetText("Plain & simple");
  EXPECT_EQ(tab->toolTip(), "Plain & simple");
}

}  // namespace
