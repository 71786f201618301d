// The chat history dialog on Xvfb with its page's browser and the real view-model, over a recording main window
// and message page: how it is built, where and how it opens, the pick that opens a conversation in the main
// window, the close button, and the one null answer each opening gets.
#include <QApplication>
#include <QDesktopWidget>
#include <QLabel>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "biz/biz_others/i18n_manager.h"
#include "vonmir_mvvm/ui_vm/history_message_dialog_view_model.h"
#include "vonmir_ui/ui/cef_view.h"
#include "vonmir_ui/ui/history_message_dialog.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/page_popups_test_support.h"

namespace {

// Registered during static initialisation, so the X display is up before any test runs. GoogleTest
// owns the environment and deletes it.
const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using client_zell::HistoryMessageDialog;
using client_zell::HistoryMessageDialogUI;
using client_zell::Variant;
using client_zell::VariantPtr;
using page_popups_testing::MainWindow;
using page_popups_testing::MessagePage;
using page_popups_testing::Opener;
using web_dialog_testing::MapOf;
using web_view_testing::Pump;
using web_view_testing::Settle;

// Gives each test a freshly created dialog whose browser already exists, with no opening made yet.
class HistoryMessageDialogTest : public page_popups_testing::PagePopupTest {
 protected:
  void SetUp() override {
    PagePopupTest::SetUp();
    // A function-local static registers the view-model once per process, although SetUp runs for
    // every test. It comes before the dialog is created.
    static const bool registered = client_zell::ViewModeFactory::Instance().registerObjectCreator(
        "HistoryMessageDialogViewModel", [] { return std::make_shared<client_zell::HistoryMessageDialogViewModel>(); });
    (void)registered;
    dialog_ = std::make_shared<HistoryMessageDialog>();
    dialog_->create(nullptr);
    ui_ = dialog_->ui();
    ASSERT_TRUE(ui_);
    // The browser is created asynchronously, and the tests need it to load addresses and send page
    // events.
    ASSERT_TRUE(Pump([this] { return ui_->page()->GetBrowser() != nullptr; }));
  }
  void TearDown() override {
    // The dialog goes first, while the main window and message page of the base fixture are still
    // there.
    dialog_->dispose();
    dialog_.reset();
    PagePopupTest::TearDown();
  }

  // The cid is appended as it stands, unescaped, and the same string is later compared with the
  // page's address.
  static std::string History(const std::string& cid) {
    return biz::WebContentManager::Instance().GetHtmlPath("searchMore") + "?cid=" + cid;
  }
  // Returns once the page has reached the new address. A failed wait ends only this helper, not
  // the test that called it.
  void Open(const std::string& title, const std::string& cid, Opener* opener) {
    dialog_->showDialog(MapOf({{"window_title", Variant(title)}, {"url", Variant(History(cid))}}), opener->Callback());
    ASSERT_TRUE(Pump([&] { return PageUrl() == History(cid); })) << PageUrl();
  }
  std::string PageUrl() { return web_dialog_testing::PageUrl(ui_->page()); }
  void PageEvent(const std::string& name, const Variant& value) {
    web_dialog_testing::SendPageEvent(ui_->page(), name, value);
  }
  // The title bar's label showing `text`, if any.
  bool TitleShows(const std::string& text) {
    for (QLabel* label : ui_->findChildren<QLabel*>()) {
      // Visibility counts too, so a title left in a hidden window does not match.
      if (label->text().toStdString() == text && label->isVisible())
        return true;
    }
    return false;
  }
  // Finds the button by its localised tooltip, the same text the client shows. Null when no button
  // carries it, so callers check before clicking.
  QToolButton* CloseButton() {
    const QString tip =
        QString::fromStdString(biz::I18NManager::Instance().GetLocalizedString("pc_window_button_close_tooltip"));
    for (QToolButton* button : ui_->findChildren<QToolButton*>()) {
      if (button->toolTip() == tip)
        return button;
    }
    return nullptr;
  }

  std::shared_ptr<HistoryMessageDialog> dialog_;
  // Becomes null by itself if the widget is deleted, so it never dangles.
  QPointer<HistoryMessageDialogUI> ui_;
};

TEST_F(HistoryMessageDialogTest, ABlankPageInAHiddenTopLevelWindowMadeOnce) {
  EXPECT_FALSE(ui_->isVisible());
  EXPECT_EQ(nullptr, ui_->parentWidget());
  EXPECT_TRUE(ui_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(QSize(800, 600), ui_->size());
  // Until the first opening supplies an address, the page stays on about:blank.
  ASSERT_TRUE(Pump([this] { return PageUrl() == "about:blank"; }));
  EXPECT_EQ("border:none;", ui_->page()->styleSheet().toStdString());
  EXPECT_TRUE(ui_->isAncestorOf(ui_->page()));
  EXPECT_EQ(ui_.data(), dialog_->getWidget());
  EXPECT_EQ(nullptr, dialog_->getContainer());
  client_zell::ZVCefView* page = ui_->page();
  // A second create must keep both the window and its page, since a new page would mean a new
  // browser.
  dialog_->create(nullptr);
  EXPECT_EQ(ui_.data(), dialog_->ui());
  EXPECT_EQ(page, ui_->page());
}

TEST_F(HistoryMessageDialogTest, EachOpeningCentresTheWindowShowsTheTitleAndLoadsTheUrlInTheSamePage) {
  Opener first;
  Open("Chat history", "1001", &first);
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_EQ(Qt::NonModal, ui_->windowModality());
  const QRect desktop = QApplication::desktop()->geometry();
  // Half of the space left over on each axis: a 1920 by 1080 desktop would give (560, 240).
  EXPECT_EQ(QRect((desktop.width() - 800) / 2, (desktop.height() - 600) / 2, 800, 600), ui_->geometry());
  EXPECT_TRUE(TitleShows("Chat history"));
  client_zell::ZVCefView* page = ui_->page();

  // Another conversation: the same window and page; the first callback is dropped uncalled.
  Opener second;
  // Reopens the window while it is still showing, which also turns it from non-modal to
  // application modal. The call does not block; the page is awaited just below.
  dialog_->doModal(MapOf({{"window_title", Variant("Group history")}, {"url", Variant(History("g:2"))}}),
                   second.Callback());
  ASSERT_TRUE(Pump([&] { return PageUrl() == History("g:2"); }));
  EXPECT_EQ(page, ui_->page());
  EXPECT_EQ(Qt::ApplicationModal, ui_->windowModality());
  EXPECT_TRUE(TitleShows("Group history"));
  EXPECT_EQ(QSize(800, 600), ui_->size());
  EXPECT_EQ(QRect((desktop.width() - 800) / 2, (desktop.height() - 600) / 2, 800, 600), ui_->geometry());
  dialog_->hide();
  // Hiding answers only the opening in force, here the second; the first callback was replaced and
  // stays uncalled.
  EXPECT_TRUE(first.results.empty());
  EXPECT_EQ(std::vector<std::string>{"<none>"}, second.results);
  // Hidden, the page stays.
  EXPECT_EQ(History("g:2"), PageUrl());
}

// Opened while another window of the client is the one worked in, the dialog still goes to the middle of the
// desktop.
TEST_F(HistoryMessageDialogTest, TheDialogCentresOnTheDesktopWhicheverWindowIsActive) {
  QWidget other;
  // The middle of this window is (750, 450), so a dialog centred on it would land at (350, 150)
  // instead of the desktop's centre.
  other.setGeometry(300, 150, 900, 600);
  other.show();
  QApplication::setActiveWindow(&other);
  ASSERT_TRUE(Pump([&] { return QApplication::activeWindow() == &other; }));
  Opener opener;
  Open("Chat history", "1001", &opener);
  const QRect desktop = QApplication::desktop()->geometry();
  EXPECT_EQ(QRect((desktop.width() - 800) / 2, (desktop.height() - 600) / 2, 800, 600), ui_->geometry());
  // Hiding delivers the pending answer while `opener` is still alive to receive it.
  dialog_->hide();
}

TEST_F(HistoryMessageDialogTest, APickOpensItsMessageInTheMainWindowAndClosesTheDialogOnce) {
  Opener opener;
  Open("Chat history", "10001:10002", &opener);
  // Other page events change nothing.
  PageEvent("active_conversation", Variant(Variant::Map{{"cid", Variant("x")}}));
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_TRUE(MessagePage()->events.empty());

  // Carries one key more than the main window is to receive: "keyword" must not be passed on,
  // while the other three arrive unchanged, created_at still as a string.
  PageEvent("active_conv", Variant(Variant::Map{{"cid", Variant("10001:10002")},
                                                {"mid", Variant("m-7")},
                                                {"keyword", Variant("report")},
                                                {"created_at", Variant("1700000000123")}}));
  // Stops the test here if no event came, since the lines below index the first one.
  ASSERT_EQ(1u, MessagePage()->events.size());
  EXPECT_EQ(1011, MessagePage()->events[0].first);
  const VariantPtr record = MessagePage()->events[0].second;
  ASSERT_TRUE(record && record->isMap());
  EXPECT_EQ("10001:10002", record->at("cid").asConstString());
  EXPECT_EQ("m-7", record->at("mid").asConstString());
  EXPECT_EQ("1700000000123", record->at("created_at").asConstString());
  // The page sent neither open_setting nor scroll; both are added on the way to the message page.
  EXPECT_FALSE(record->at("open_setting").asBool());
  EXPECT_TRUE(record->at("scroll").asBool());
  EXPECT_FALSE(record->has("keyword"));
  EXPECT_EQ(1, MainWindow()->shows);
  EXPECT_FALSE(ui_->isVisible());
  // The pick itself goes to the message page. The opener gets only the null answer that closing
  // gives.
  EXPECT_EQ(std::vector<std::string>{"<none>"}, opener.results);
  // Hiding a dialog that is already closed must not answer a second time.
  dialog_->hide();
  EXPECT_EQ(1u, opener.results.size());
}

TEST_F(HistoryMessageDialogTest, TheCloseButtonAnswersNullOnceAndOpensNothing) {
  Opener opener;
  Open("Chat history", "1001", &opener);
  QToolButton* close = CloseButton();
  ASSERT_NE(nullptr, close);
  close->click();
  EXPECT_FALSE(ui_->isVisible());
  EXPECT_EQ(std::vector<std::string>{"<none>"}, opener.results);
  // Closing by the button must leave no trace in the main window: no event for the message page
  // and no request to show itself.
  EXPECT_TRUE(MessagePage()->events.empty());
  EXPECT_EQ(0, MainWindow()->shows);
  Picture(ui_, "history_message_dialog_closed");
}

TEST_F(HistoryMessageDialogTest, TheWindowDrawsItsTitleBarAboveThePage) {
  Opener opener;
  Open("Chat history", "1001", &opener);
  Settle();
  const QImage picture = Picture(ui_, "history_message_dialog");
  ASSERT_EQ(QSize(800, 600), picture.size());
  // The light title bar, its title in dark ink at its left.
  EXPECT_GT(QColor(picture.pixel(400, 10)).lightness(), 200);
  // Counts dark pixels in the left 300 columns between rows 5 and 44. A low threshold out of 12000
  // pixels proves that text is drawn without depending on the font.
  int ink = 0;
  for (int x = 0; x < 300; ++x) {
    for (int y = 5; y < 45; ++y)
      ink += QColor(picture.pixel(x, y)).lightness() < 80 ? 1 : 0;
  }
  EXPECT_GT(ink, 20);
}

// Calls actionImpl directly, with no dialog or browser, and passes a null argument with each code.
// Among the codes tried, only 1001 reports that it was handled.
TEST(HistoryMessageDialogViewModelTest, OnlyRegisteringAndSwitchingAreAnswered) {
  auto model = std::make_shared<client_zell::HistoryMessageDialogViewModel>();
  struct Case {
    int code;
    bool answered;
  };
  for (const Case& c : {Case{1000, false}, Case{1001, true}, Case{1002, false}, Case{1003, false}, Case{1005, false}})
    EXPECT_EQ(c.answered, model->actionImpl(c.code, nullptr)) << c.code;
}

}  // namespace
