// The contact picker on Xvfb with its page's browser and the real view-model, over a recording main window: how
// it is built, where and how each opening shows, and the one answer every opening gets (the page's selection, the
// same object, or null on a close, a cancel or a later opening).
#include <QApplication>
#include <QDesktopWidget>
#include <QLabel>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "biz/biz_others/i18n_manager.h"
#include "vonmir_mvvm/ui_vm/select_contacts_view_model.h"
#include "vonmir_ui/ui/cef_view.h"
#include "vonmir_ui/ui/select_contacts_dialog.h"
#include "vonmir_ui/ui/toast.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/page_popups_test_support.h"

namespace {

// Puts one fresh picker per test through its openings: the fixture creates the dialog, a test
// opens it with OpenModal or showDialog, then ends it by notify, hide, the close button or a page
// event. Each opening has its own Opener, whose values list shows both how many answers came and
// what they were. OpenModal pumps events until the page's browser reports the requested address,
// so later page events have a page to go to. The dialog must be created before ui_ is read, and
// disposed before the base fixture is torn down.
const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using client_zell::SelectContactsDialog;
using client_zell::SelectContactsDialogUI;
using client_zell::Variant;
using client_zell::VariantPtr;
using page_popups_testing::MainWindow;
using page_popups_testing::Opener;
using web_dialog_testing::MapOf;
using web_view_testing::Pump;
using web_view_testing::Settle;

class SelectContactsDialogTest : public page_popups_testing::PagePopupTest {
 protected:
  void SetUp() override {
    PagePopupTest::SetUp();
    // SetUp runs for each test but the factory is shared by the process, so the static registers
    // the creator a single time. The creator itself makes a new view-model at every call.
    static const bool registered = client_zell::ViewModeFactory::Instance().registerObjectCreator(
        "SelectContactsViewModel", [] { return std::make_shared<client_zell::SelectContactsViewModel>(); });
    (void)registered;
    dialog_ = std::make_shared<SelectContactsDialog>();
    dialog_->create(nullptr);
    ui_ = dialog_->ui();
    ASSERT_TRUE(ui_);
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: the dialog goes while the base fixture's window
    // and browser support are still in place.
    dialog_->dispose();
    dialog_.reset();
    PagePopupTest::TearDown();
  }

  // The same string is given to the dialog and later compared with the browser's address, so the
  // query must already be in the escaped form the browser reports, as "%7B%7D" is.
  static std::string Picker(const std::string& query) {
    return biz::WebContentManager::Instance().GetHtmlPath("selectUserModal") + "?params=" + query;
  }
  static VariantPtr Args(const std::string& title, const std::string& url) {
    return MapOf({{"window_title", Variant(title)}, {"url", Variant(url)}, {"identifier", Variant("ignored")}});
  }
  void OpenModal(const std::string& title, const std::string& query, Opener* answers) {
    dialog_->doModal(Args(title, Picker(query)), answers->Callback());
    WaitFor(Picker(query));
  }
  // The page, its browser and its address arrive at different times. The conditions run left to
  // right, so PageUrl is not asked before there is a page with a browser.
  void WaitFor(const std::string& url) {
    ASSERT_TRUE(Pump([&] { return ui_->page() && ui_->page()->GetBrowser() && PageUrl() == url; })) << url;
  }
  std::string PageUrl() { return web_dialog_testing::PageUrl(ui_->page()); }
  void PageEvent(const std::string& name, const Variant& value) {
    web_dialog_testing::SendPageEvent(ui_->page(), name, value);
  }
  // Text and visibility must both match, so a hidden label that still holds an old title does not
  // count.
  bool TitleShows(const std::string& text) {
    for (QLabel* label : ui_->findChildren<QLabel*>()) {
      if (label->text().toStdString() == text && label->isVisible())
        return true;
    }
    return false;
  }
  // Buttons are told apart by their localized tooltip, looked up by key at the time of the call.
  // The first match wins, and null means that no button carries the tip.
  QToolButton* ButtonWithTip(const char* key) {
    const QString tip = QString::fromStdString(biz::I18NManager::Instance().GetLocalizedString(key));
    for (QToolButton* button : ui_->findChildren<QToolButton*>()) {
      if (button->toolTip() == tip)
        return button;
    }
    return nullptr;
  }
  // The toast's text when it shows, else "".
  std::string ToastText() {
    client_zell::ToastUI* toast = ui_->toast();
    if (!toast->isVisible())
      return std::string();
    // The texts of all the toast's labels are joined, so an exact comparison also fails when a
    // second label shows something unexpected.
    std::string text;
    for (QLabel* label : toast->findChildren<QLabel*>())
      text += label->text().toStdString();
    return text;
  }

  std::shared_ptr<SelectContactsDialog> dialog_;
  // A QPointer turns null when the widget is destroyed, so it cannot dangle if the dialog deletes
  // its window.
  QPointer<SelectContactsDialogUI> ui_;
};

TEST_F(SelectContactsDialogTest, AHiddenFixedSizeTopLevelWindowWithOnlyItsCloseButtonAndNoPageYet) {
  EXPECT_FALSE(ui_->isVisible());
  EXPECT_EQ(nullptr, ui_->parentWidget());
  EXPECT_TRUE(ui_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(QSize(780, 640), ui_->size());
  EXPECT_EQ(nullptr, ui_->page());
  EXPECT_EQ(ui_.data(), dialog_->getWidget());
  EXPECT_EQ(nullptr, dialog_->getContainer());
  EXPECT_FALSE(client_zell::SelectContactsViewModel().actionImpl(1004, nullptr));
  // Creating again must keep the widget already built; a second one would leave ui_ pointing at a
  // window the dialog no longer uses.
  dialog_->create(nullptr);
  EXPECT_EQ(ui_.data(), dialog_->ui());

  // Button visibility can only be judged after an opening, because every child of a hidden window
  // reports isVisible() as false.
  Opener answers;
  OpenModal("Pick", "a", &answers);
  QToolButton* close = ButtonWithTip("pc_window_button_close_tooltip");
  ASSERT_NE(nullptr, close);
  EXPECT_TRUE(close->isVisible());
  // The other buttons exist but are hidden, so each is first required to be found; a missing
  // button would otherwise be dereferenced.
  for (const char* key : {"pc_window_button_goback_tooltip", "pc_window_button_minimize_tooltip",
                          "pc_window_button_maxmize_tooltip", "pc_window_button_restor_tooltip"}) {
    QToolButton* button = ButtonWithTip(key);
    ASSERT_NE(nullptr, button) << key;
    EXPECT_FALSE(button->isVisible()) << key;
  }
}

TEST_F(SelectContactsDialogTest, AModalOpeningIsCentredOnTheMainWindowAndBlocksTheRest) {
  Opener answers;
  OpenModal("Start a conversation", "%7B%7D", &answers);
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_EQ(Qt::ApplicationModal, ui_->windowModality());
  EXPECT_EQ(ui_.data(), QApplication::activeModalWidget());
  // The test window, the main window's widget, is at (40, 30) and 1000 x 700.
  EXPECT_EQ(QRect(40 + 110, 30 + 30, 780, 640), ui_->geometry());
  EXPECT_TRUE(TitleShows("Start a conversation"));
  EXPECT_TRUE(ui_->isAncestorOf(ui_->page()));
  EXPECT_EQ("border:none;", ui_->page()->styleSheet().toStdString());
  Settle();
  Picture(ui_, "select_contacts_dialog");
  dialog_->notify(1001, nullptr);
  EXPECT_EQ(nullptr, QApplication::activeModalWidget());
}

TEST_F(SelectContactsDialogTest, AModelessOpeningIsCentredOnTheDesktopAndKeepsTheSelection) {
  // A selection kept from a resolve: showDialog does not forget it, doModal does.
  auto kept = std::make_shared<Variant>(Variant::Map{{"selectedUids", Variant(Variant::Array{Variant("10002")})}});
  Opener first;
  OpenModal("Pick", "1", &first);
  // Ends the first opening with a selection, which the dialog then still holds when the next one
  // starts.
  dialog_->notify(1014, kept);
  ASSERT_EQ(1u, first.values.size());

  Opener second;
  dialog_->showDialog(Args("Share", Picker("2")), second.Callback());
  WaitFor(Picker("2"));
  EXPECT_EQ(Qt::NonModal, ui_->windowModality());
  EXPECT_EQ(nullptr, QApplication::activeModalWidget());
  // Read at run time, so the expected place follows the size of the virtual screen. On a 1920
  // pixel wide desktop, for example, the left edge would be (1920 - 780) / 2 = 570.
  const QRect desktop = QApplication::desktop()->geometry();
  EXPECT_EQ(QRect((desktop.width() - 780) / 2, (desktop.height() - 640) / 2, 780, 640), ui_->geometry());
  // Nothing was picked in this opening, so the answer can only be the selection left from the
  // first one. The comparison below is of pointers: it must be that very object.
  dialog_->hide();
  ASSERT_EQ(1u, second.values.size());
  EXPECT_EQ(kept, second.values[0]);

  Opener third;
  // The same ending as before, but after doModal, which has dropped the kept selection, so the
  // answer is null.
  OpenModal("Pick", "3", &third);
  dialog_->hide();
  ASSERT_EQ(1u, third.values.size());
  EXPECT_EQ(nullptr, third.values[0]);
}

TEST_F(SelectContactsDialogTest, EachWayOfEndingAnOpeningAnswersOnceAndLeavesABlankHiddenPage) {
  const VariantPtr selection = std::make_shared<Variant>(
      Variant::Map{{"selectedUids", Variant(Variant::Array{Variant("10002")})}, {"convName", Variant("Team \"A\"")}});
  struct Case {
    const char* name;
    std::function<void(SelectContactsDialog*, SelectContactsDialogUI*)> end;
    std::string expected;  // the answer's dump, "<none>" for null
  };
  // The page's selection travels as an event and may come back as another object, so the answers
  // are compared by their dumps.
  const std::vector<Case> cases = {
      {"close button",
       [this](SelectContactsDialog*, SelectContactsDialogUI*) {
         ButtonWithTip("pc_window_button_close_tooltip")->click();
       },
       "<none>"},
      {"page resolves a selection",
       [&](SelectContactsDialog*, SelectContactsDialogUI*) { PageEvent("set_browser_data", *selection); },
       selection->dump()},
      {"page resolves with nothing",
       [](SelectContactsDialog* dialog, SelectContactsDialogUI*) { dialog->notify(1014, nullptr); }, "<none>"},
  };
  // All cases share one dialog, so each also shows that the previous ending left it fit to open
  // again.
  for (const Case& c : cases) {
    Opener answers;
    OpenModal("Pick", "x", &answers);
    // Events the dialog does not know change nothing.
    PageEvent("close_window", Variant(Variant::Map()));
    dialog_->notify(2013, nullptr);
    EXPECT_TRUE(ui_->isVisible()) << c.name;
    EXPECT_TRUE(answers.values.empty()) << c.name;

    c.end(dialog_.get(), ui_.data());
    EXPECT_FALSE(ui_->isVisible()) << c.name;
    ASSERT_EQ(1u, answers.values.size()) << c.name;
    EXPECT_EQ(c.expected, web_dialog_testing::Dump(answers.values[0])) << c.name;
    // The blank page loads after the answer. Waiting for it also matters to the next case, which
    // opens the same address: without it, WaitFor could be satisfied by the old page.
    ASSERT_TRUE(Pump([this] { return PageUrl() == "about:blank"; })) << c.name;
    // Never repeated: a later close finds no callback.
    dialog_->notify(1001, nullptr);
    EXPECT_EQ(1u, answers.values.size()) << c.name;
  }
}

TEST_F(SelectContactsDialogTest, TheResolvedValueReachesTheOpenerAsTheSameObject) {
  Opener answers;
  OpenModal("Pick", "x", &answers);
  const VariantPtr selection = std::make_shared<Variant>(Variant::Map{{"ids", Variant(Variant::Map())}});
  // Sent through notify rather than as a page event, so that the pointer given in can be compared
  // with the pointer that comes out.
  dialog_->notify(1014, selection);
  ASSERT_EQ(1u, answers.values.size());
  EXPECT_EQ(selection.get(), answers.values[0].get());
}

TEST_F(SelectContactsDialogTest, ANewOpeningAnswersTheOneItReplacesWithNullAndReusesThePage) {
  Opener first;
  OpenModal("First", "1", &first);
  client_zell::ZVCefView* page = ui_->page();
  Opener second;
  OpenModal("Second", "2", &second);
  // Nothing ended the first opening explicitly; the second doModal alone produced its answer.
  ASSERT_EQ(1u, first.values.size());
  EXPECT_EQ(nullptr, first.values[0]);
  EXPECT_TRUE(second.values.empty());
  EXPECT_EQ(page, ui_->page());
  EXPECT_TRUE(TitleShows("Second"));
  EXPECT_FALSE(TitleShows("First"));
  PageEvent("set_browser_data", Variant(Variant::Map{{"convName", Variant("g")}}));
  ASSERT_EQ(1u, second.values.size());
  EXPECT_EQ("g", second.values[0]->at("convName").asConstString());
  // The page's answer went to the second opener only; the first still has just its null.
  EXPECT_EQ(1u, first.values.size());
}

TEST_F(SelectContactsDialogTest, APageToastShowsInsideTheDialogAndLeavesItOpen) {
  Opener answers;
  OpenModal("Pick", "t", &answers);
  PageEvent("show_view_toast", Variant(Variant::Map{{"type", Variant(1L)}, {"text", Variant("Too many people")}}));
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_TRUE(answers.values.empty());
  EXPECT_EQ("Too many people", ToastText());
  EXPECT_TRUE(ui_->isAncestorOf(ui_->toast()));
  Picture(ui_, "select_contacts_dialog_toast");
  ui_->hideToast();
  EXPECT_EQ("", ToastText());
  // Odd values read as an empty toast of type 0; nothing throws and the dialog stays.
  PageEvent("show_view_toast", Variant(Variant::Map{{"type", Variant("1")}}));
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_TRUE(answers.values.empty());
}

}  // namespace
