// The workbench window and its view on Xvfb with real workbench page widgets, between a recording view-model,
// a recording navigation bar and message box, and the scheme manager: organisations and their pages, the switch
// with and without asking, popping out and back, pages opened and closed by other screens, and the in-app URL
// actions (the desktop's browser through a recording opener beside the program).
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/web_constants.h"
#include "biz/biz_others/web_content_manager.h"
#include "biz/scheme/scheme_manager.h"
#include "vonmir_ui/testing/client_fonts.h"
#include "vonmir_ui/testing/recording_opener.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/ui/base_cef_view.h"
#include "vonmir_ui/ui/browser_tab_bar.h"
#include "vonmir_ui/ui/icon_tool_button.h"
#include "vonmir_ui/ui/option_list_widget.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui/work_bench_cef_view.h"
#include "vonmir_ui/ui/workbench_browser_view.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/web_view_test_support.h"

namespace {

// Drives a workbench window through three entrances: properties set on the recording view-model,
// events given to the view's notify, and actions sent through the scheme manager. Results are read
// back from the pages and tabs, the recorded actions, the bar's events and the message box's
// inputs. The fixture registers the recording objects before it creates the view, and disposes the
// view before the main window goes. Pages use about:blank addresses or the packed page, so address
// checks need no network. This initialiser adds the X server environment before main runs, as
// gtest needs it before the tests start.
const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using client_zell::BaseCefView;
using client_zell::CefBrowserView;
using client_zell::OptionInfo;
using client_zell::Variant;
using client_zell::VariantPtr;
using client_zell::WorkbenchView;
using client_zell::WorkbenchViewUI;
using client_zell::ZVCefView;
using web_view_testing::Pump;
using web_view_testing::Settle;

// The view-model's side: activations and actions, in order; the view binds its properties to the window.
class RecordingViewModel : public client_zell::ViewModel {
 public:
  // Keeps the shared pointer to the arguments, so a test can read them after the call, and does
  // not pass the action on: nothing happens in answer to it unless the test sets a property
  // itself.
  bool actionImpl(int code, VariantPtr args) override {
    actions.emplace_back(code, args);
    return true;
  }
  // Counts before handing on to the base class, so activation still takes its normal course.
  void activate() override {
    ++activations;
    ViewModel::activate();
  }
  int activations = 0;
  std::vector<std::pair<int, VariantPtr>> actions;
};

// The packed pages: every address of the client's own content answers one small page.
class PackedPages : public CefSchemeHandlerFactory {
 public:
  // Ignores all its arguments, so workbench addresses that differ only in their corpid get the
  // same page. Tests therefore tell organisations apart by the frame's address, not by its
  // content.
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                       CefRefPtr<CefRequest>) override {
    std::string page = "<p>workbench</p>";
    return new CefStreamResourceHandler("text/html", CefStreamReader::CreateForData(&page[0], page.size()));
  }

 private:
  IMPLEMENT_REFCOUNTING(PackedPages);
};

// The main window's stand-in: the container the workbench embeds into.
class MainStandIn : public ui_testing::TestView {
 public:
  // Answers for the one name the workbench asks by; any other name gets null. The widget is the
  // fixture's window, or a container the test makes itself.
  QWidget* getChildContainer(std::string name) override { return name == "WorkbenchView" ? widget : nullptr; }
};

// Gives the empty string for a null page, a page without its widget or one whose browser is not
// made yet, so it can be polled inside Pump from the moment a page is opened.
std::string Url(BaseCefView* view) {
  ZVCefView* widget = view ? view->findChild<ZVCefView*>() : nullptr;
  CefRefPtr<CefBrowser> browser = widget ? widget->GetBrowser() : nullptr;
  return browser ? browser->GetMainFrame()->GetURL().ToString() : std::string();
}

// Builds the payload of initCorp and updateCorp: an array, in the order given, of maps with id and
// name. Corps({{"7", "a"}}) is one map with id "7" and name "a"; an empty list gives an empty
// array, not a null pointer.
VariantPtr Corps(std::vector<std::pair<std::string, std::string>> corps) {
  Variant::Array list;
  for (const auto& corp : corps)
    list.push_back(Variant(Variant::Map{{"id", Variant(corp.first)}, {"name", Variant(corp.second)}}));
  return std::make_shared<Variant>(list);
}

std::string Text(const VariantPtr& value) {
  return value && value->isString() ? value->asConstString() : "<none>";
}

// Holds one embedded workbench per test. The view-model factory, the message box and the
// "MainView" controller are reached through shared registries, so SetUp clears or refills what an
// earlier test left in them, and TearDown takes this test's objects out again.
class WorkbenchTest : public web_view_testing::WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    ui_testing::LoadFonts();
    // Strings and packed content have to be ready before the view is created: the tests expect
    // localised titles, and OrganisationUrl asks the content manager for the page's path.
    ASSERT_TRUE(biz::I18NManager::Instance().Initialize(
        base::FilePath(VONMIR_SOURCE_DIR).Append("resources").Append("i18n"), "zh_CN"));
    ASSERT_TRUE(biz::WebContentManager::Instance().Initialize(base::FilePath(VONMIR_SOURCE_DIR).Append("resources")));
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory(biz::SCHEME_APP, biz::DOMAIN_DESKTOP_VONMIR, new PackedPages()));
    // The initialiser of a static local runs once per process, so the creators are registered by
    // the first test only, while the rest of SetUp runs for each one.
    static const bool registered = [] {
      client_zell::ViewModeFactory::Instance().registerObjectCreator(
          "WorkbenchViewModel", [] { return std::make_shared<RecordingViewModel>(); });
      client_zell::DialogContainer::Instance().getObjectFactory().registerObjectCreator(
          "MsgBoxDialog", [] { return std::make_shared<ui_testing::RecordingDialog>(); });
      return true;
    }();
    (void)registered;
    // The container hands back an object that may have served an earlier test, hence the clearing
    // of its inputs and callbacks below.
    box_ = static_cast<ui_testing::RecordingDialog*>(
        client_zell::DialogContainer::Instance().getObject("MsgBoxDialog", true));
    box_->inputs.clear();
    box_->callbacks.clear();

    window_->resize(1200, 760);
    // The embedded workbench becomes an item of this layout, which the pop-out test checks by
    // index and count. The zero margins let it fill the window.
    window_->setLayout(new QVBoxLayout());
    window_->layout()->setContentsMargins(0, 0, 0, 0);
    // The main view gets its widget and its "VerticalBar" child before the workbench exists, so
    // events meant for the navigation bar land in bar_ from the start.
    ui_testing::TestController* main = ui_testing::Controller("MainView");
    main->create(nullptr);
    main->view()->widget = window_.get();
    bar_ = std::make_shared<ui_testing::TestView>();
    main->view()->children["VerticalBar"] = bar_;
    parent_ = std::make_shared<MainStandIn>();
    parent_->widget = window_.get();

    view_ = std::make_shared<WorkbenchView>();
    view_->create(parent_, nullptr);
    ui_ = static_cast<WorkbenchViewUI*>(view_->getWidget());
    ASSERT_TRUE(ui_);
    // Borrowed from the view, which holds the shared pointer; the cast is right because SetUp
    // registered RecordingViewModel under this name.
    model_ = static_cast<RecordingViewModel*>(model().get());
  }
  void TearDown() override {
    // A page whose browser is still being made cannot close yet: the widget manager would keep it to the end.
    if (ui_)
      WaitForBrowsers();
    // The view goes first, while the window and the bar it talks to still exist. The main view's
    // entries are cleared next, as they would otherwise point to this test's window and bar when
    // the next test starts.
    view_->dispose();
    view_.reset();
    ui_testing::Controller("MainView")->view()->children.erase("VerticalBar");
    ui_testing::Controller("MainView")->view()->widget = nullptr;
    WebViewTest::TearDown();
  }

  // A derived type may name the protected members of its base through itself, so the local struct
  // can hand out view_model_ without a public accessor on the view.
  client_zell::ViewModelPtr model() {
    struct Access : WorkbenchView {
      static client_zell::ViewModelPtr Of(WorkbenchView& view) { return static_cast<Access&>(view).view_model_; }
    };
    return Access::Of(*view_);
  }

  // Waits until every page has its browser; a closed tab's page may go meanwhile.
  void WaitForBrowsers() {
    QList<QPointer<BaseCefView>> pages;
    for (BaseCefView* page : ui_->findChildren<BaseCefView*>())
      pages.append(page);
    // An id of -1 means the browser is not made yet. Pumping runs events that can delete pages, so
    // the list holds QPointers: a deleted page reads as null and counts as done. Without pages the
    // loop ends at once.
    for (const QPointer<BaseCefView>& page : pages)
      EXPECT_TRUE(Pump([&] { return !page || page->getBrowserID() != -1; }));
  }
  client_zell::BrowserTabBar* Tabs() { return ui_->findChild<client_zell::BrowserTabBar*>(); }
  // Takes the tab's id, not its title. For a page opened by a scheme action that id is the
  // application's appId, such as "mail".
  client_zell::BrowserTabButton* Tab(const QString& id) {
    struct Access : client_zell::BrowserTabBar {
      using BrowserTabBar::getTabButton;
    };
    return static_cast<Access*>(Tabs())->getTabButton(id);
  }
  // Relies on child order: the pop-out button is the first EasyButton even when a help button is
  // there, as the last test checks. Null when there is none.
  client_zell::EasyButton* PopupButton() {
    const auto buttons = ui_->findChildren<client_zell::EasyButton*>();
    return buttons.isEmpty() ? nullptr : buttons.first();
  }
  // Picked by its text, the single character U+E6EC, because the tabs hold tool buttons of their
  // own. Null when no button carries it.
  QToolButton* OptionButton() {
    for (QToolButton* button : ui_->findChildren<QToolButton*>())
      if (button->text() == QString(QChar(0xE6EC)))
        return button;
    return nullptr;
  }
  // Codes only, in order of arrival; the arguments stay in model_->actions at the same index.
  std::vector<int> Actions() const {
    std::vector<int> codes;
    for (const auto& action : model_->actions)
      codes.push_back(action.first);
    return codes;
  }
  // The navigation bar's page selections.
  std::vector<long> BarPages() const {
    std::vector<long> pages;
    // Other events and payloads that are not integers are skipped. In these tests popping out adds
    // 0, while embedding again or opening a page in the embedded workbench adds 1.
    for (const auto& event : bar_->events)
      if (event.first == 1017 && event.second && event.second->isInt64())
        pages.push_back(event.second->asInt64());
    return pages;
  }
  // OrganisationUrl("7") is the packed workbench path followed by "?corpid=7". The id is not
  // escaped, so it suits plain ids only.
  static std::string OrganisationUrl(const std::string& id) {
    return biz::WebContentManager::Instance().GetHtmlPath("workbench") + "?corpid=" + id;
  }
  // Saves only when the environment variable names a directory; without it the call does nothing,
  // and no test result depends on the picture.
  void Picture(const std::string& name) {
    if (const char* dir = std::getenv("VONMIR_SCREENSHOT_DIR"))
      window_->grab().save(QString::fromUtf8(dir) + "/" + QString::fromStdString(name));
  }

  std::shared_ptr<ui_testing::TestView> bar_;
  std::shared_ptr<MainStandIn> parent_;
  std::shared_ptr<WorkbenchView> view_;
  // Turns null when the window is destroyed, which is why TearDown can test it before waiting for
  // browsers.
  QPointer<WorkbenchViewUI> ui_;
  RecordingViewModel* model_ = nullptr;
  ui_testing::RecordingDialog* box_ = nullptr;
};

TEST_F(WorkbenchTest, AnOrganisationListOpensTheFirstOrganisationsPageAndShowsTheDropDown) {
  EXPECT_EQ(ui_->parentWidget(), window_.get());
  // 0x78 covers bits 3 to 6, all clear while embedded. The pop-out test uses 0xF8, which adds bit
  // 7, and expects all five set in a window of its own.
  EXPECT_EQ(ui_->buttonFlag() & 0x78, 0);
  // The window is not shown yet, so isVisible would be false for any child; isVisibleTo tells
  // whether the button itself is hidden.
  EXPECT_FALSE(OptionButton()->isVisibleTo(ui_));
  view_->show();
  EXPECT_EQ(model_->activations, 1);
  EXPECT_TRUE(ui_->isVisible());

  model_->setProperty("initCorp", Corps({{"7", u8"政务门户"}, {"9", "b"}}), true);
  WaitForBrowsers();
  EXPECT_EQ(ui_->getPageCount(), 1);
  // Having a browser does not mean its address has arrived, so the address is polled.
  ASSERT_TRUE(Pump([&] { return Url(ui_->getCurrentPage()) == OrganisationUrl("7"); }));
  EXPECT_EQ(ui_->currentCorp().corpid, "7");
  EXPECT_EQ(ui_->findChild<QLabel*>()->window(), ui_->window());
  EXPECT_EQ(ui_->windowTitle(), QString::fromUtf8(u8"政务门户"));
  // The organisation's tab carries its name and cannot be closed.
  client_zell::BrowserTabButton* tab = Tab(Tabs()->currentTabID());
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->toolTip(), QString::fromUtf8(u8"政务门户"));
  EXPECT_FALSE(tab->findChild<QToolButton*>()->isVisibleTo(tab));
  EXPECT_TRUE(OptionButton()->isVisibleTo(ui_));
  // Taking up the first organisation sends a single 1004 with its id as a string.
  EXPECT_EQ(Actions(), (std::vector<int>{1004}));
  EXPECT_EQ(Text(model_->actions[0].second), "7");
  EXPECT_EQ(ui_->findChild<client_zell::OptionListWidget*>()->findChild<QListView*>()->model()->rowCount(), 2);
  Settle();
  Picture("workbench_organisation.png");

  // No organisation any more: the pages go, the title comes back, the drop-down stays.
  model_->setProperty("initCorp", Corps({}), true);
  Settle();
  EXPECT_EQ(ui_->getPageCount(), 0);
  EXPECT_EQ(ui_->windowTitle(), QString::fromUtf8(u8"工作台"));
  EXPECT_TRUE(OptionButton()->isVisibleTo(ui_));

  // The default page comes as a map with the market's localised name.
  model_->setProperty("addOnePage",
                      std::make_shared<Variant>(Variant::Map{{"name", Variant("pc_workbench_market")},
                                                             {"url", Variant("about:blank#market")},
                                                             {"icon", Variant("")},
                                                             {"can_close", Variant(false)},
                                                             {"set_as_current", Variant(false)}}),
                      true);
  WaitForBrowsers();
  EXPECT_EQ(ui_->getPageCount(), 1);
  // The market's key was looked up in the strings loaded by SetUp. The page was added with
  // set_as_current false, yet as the only page it owns the current tab.
  EXPECT_EQ(Tab(Tabs()->currentTabID())->toolTip(), QString::fromUtf8(u8"工作台"));
}

TEST_F(WorkbenchTest, ChoosingAnOrganisationAsksFirstOnlyWithSeveralPages) {
  view_->show();
  model_->setProperty("initCorp", Corps({{"7", "a"}, {"9", "b"}}), true);
  auto* switcher = ui_->findChild<client_zell::OptionListWidget*>();
  struct Case {
    const char* label;
    int extra_pages;
    VariantPtr answer;  // the box's answer; unused without extra pages
    std::string current;
  };
  // Only a left-button answer, index 0, or having nothing to ask about ends on "9". Index 1 and a
  // null answer both stay on "7".
  const std::vector<Case> cases = {
      {"only the home page: no question", 0, nullptr, "9"},
      {"right button keeps everything", 1, std::make_shared<Variant>(Variant::Map{{"buttonIndex", Variant(1L)}}), "7"},
      {"closed otherwise", 1, nullptr, "7"},
      {"left button switches", 1, std::make_shared<Variant>(Variant::Map{{"buttonIndex", Variant(0L)}}), "9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // An earlier case may have ended on "9" or left extra pages, so each one starts again from the
    // same list, no pages and organisation "7".
    model_->setProperty("initCorp", Corps({{"7", "a"}, {"9", "b"}}), true);
    ui_->closeAllPages();
    ui_->setCurrentCorp({"7", "a"});
    for (int i = 0; i < c.extra_pages; ++i)
      view_->notify(1011, std::make_shared<Variant>(
                              Variant::Map{{"title", Variant("x")}, {"redirectUrl", Variant("about:blank#x")}}));
    const int pages = ui_->getPageCount();
    const size_t asked = box_->inputs.size();
    // Cleared after the preparation, since setting an organisation sends 1004 by itself and would
    // be taken for the switch.
    model_->actions.clear();
    switcher->show();
    // Emitting the signal stands for a click on a row. The list has to hide at once, even when the
    // question is still open.
    emit switcher->optionClicked(OptionInfo{"9", "b"});
    EXPECT_FALSE(switcher->isVisible());
    if (c.extra_pages > 0) {
      ASSERT_EQ(box_->inputs.size(), asked + 1);
      const VariantPtr input = box_->inputs.back();
      EXPECT_EQ(input->at("width").asInt64(), 480);
      EXPECT_EQ(input->at("height").asInt64(), 260);
      EXPECT_EQ(input->at("window_title").asConstString(), u8"切换组织");
      EXPECT_EQ(input->at("left_btn_txt").asConstString(), u8"切换组织");
      EXPECT_EQ(ui_->getPageCount(), pages);  // nothing before the answer
      // Runs the view's continuation directly, so the checks below see its full effect. A null
      // answer stands for a box closed without a button.
      box_->callbacks.back()(c.answer);
    } else {
      EXPECT_EQ(box_->inputs.size(), asked);
    }
    EXPECT_EQ(ui_->currentCorp().corpid, c.current);
    // A switch replaces all pages with the new organisation's home page and reports one 1004; a
    // refusal leaves the page count as it was and sends nothing.
    if (c.current == "9") {
      EXPECT_EQ(ui_->getPageCount(), 1);
      EXPECT_EQ(Actions(), (std::vector<int>{1004}));
    } else {
      EXPECT_EQ(ui_->getPageCount(), pages);
      EXPECT_TRUE(model_->actions.empty());
    }
  }
}

TEST_F(WorkbenchTest, ARefreshedListShowsUnderTheTitleOnlyInTheActiveWindow) {
  view_->show();
  model_->setProperty("initCorp", Corps({{"7", "a"}}), true);
  auto* switcher = ui_->findChild<client_zell::OptionListWidget*>();
  OptionButton()->click();
  // 1004 came from initCorp; the click on the drop-down adds 1006, which asks for a fresh list.
  EXPECT_EQ(Actions(), (std::vector<int>{1004, 1006}));

  // With no active window the new list is taken in, as its two rows show, but does not appear.
  QApplication::setActiveWindow(nullptr);
  model_->setProperty("updateCorp", Corps({{"7", "a"}, {"9", "b"}}), true);
  EXPECT_FALSE(switcher->isVisible());
  EXPECT_EQ(switcher->findChild<QListView*>()->model()->rowCount(), 2);

  QApplication::setActiveWindow(window_.get());
  // Asserted because the list's appearance below depends on this window really being the active
  // one.
  ASSERT_EQ(QApplication::activeWindow(), window_.get());
  model_->setProperty("updateCorp", Corps({{"7", "a"}, {"9", "b"}, {"11", "c"}}), true);
  ASSERT_TRUE(switcher->isVisible());
  EXPECT_EQ(switcher->findChild<QListView*>()->model()->rowCount(), 3);
  // Centred under the title, its arrow 4 px below the title's lower half.
  QLabel* title = nullptr;
  for (QLabel* label : ui_->findChildren<QLabel*>())
    if (label->text() == "a")
      title = label;
  ASSERT_TRUE(title);
  const QPoint centre = title->mapToGlobal(title->rect().center());
  // For a title 30 high with its centre at (600, 20) and a list 200 wide, this expects (600 - 100,
  // 20 + 15 + 4) = (500, 39).
  EXPECT_EQ(switcher->pos(), QPoint(centre.x() - switcher->width() / 2, centre.y() + title->height() / 2 + 4));
  switcher->hide();
}

TEST_F(WorkbenchTest, PoppingOutAndBackTakesEffectOnceAndTellsTheBar) {
  view_->show();
  client_zell::EasyButton* button = PopupButton();
  ASSERT_TRUE(button);
  button->click();
  ASSERT_TRUE(ui_->isPopup());
  EXPECT_TRUE(ui_->isWindow());
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_EQ(ui_->buttonFlag() & 0xF8, 0xF8);
  EXPECT_EQ(view_->getContainer(), nullptr);
  EXPECT_EQ(BarPages(), (std::vector<long>{0}));
  const QRect popped = ui_->geometry();
  // A second pop-out must change nothing: same geometry, same button flags.
  ui_->popupWindow();
  EXPECT_EQ(ui_->geometry(), popped);
  EXPECT_EQ(ui_->buttonFlag() & 0xF8, 0xF8);
  // Hiding the main window's page leaves a window of its own alone.
  view_->hide();
  EXPECT_TRUE(ui_->isVisible());
  if (const char* dir = std::getenv("VONMIR_SCREENSHOT_DIR"))
    ui_->grab().save(QString::fromUtf8(dir) + "/workbench_popped_out.png");

  button->click();
  EXPECT_FALSE(ui_->isPopup());
  EXPECT_EQ(ui_->parentWidget(), window_.get());
  EXPECT_EQ(window_->layout()->indexOf(ui_), 0);
  EXPECT_EQ(ui_->buttonFlag() & 0xF8, 0);
  EXPECT_EQ(BarPages(), (std::vector<long>{0, 1}));
  // Embedding twice must not add a second item to the layout, so the count stays 1.
  ui_->embedWindow();
  EXPECT_EQ(ui_->parentWidget(), window_.get());
  EXPECT_EQ(window_->layout()->count(), 1);

  // Closing the popped-out window resets the view-model and puts the window back, hidden.
  button->click();
  ASSERT_TRUE(ui_->isPopup());
  ui_->findChild<client_zell::EasyBar*>()->closeButton()->click();
  // No organisation was set in this test, so the 1005 sent by closing is the only action.
  EXPECT_EQ(Actions(), (std::vector<int>{1005}));
  EXPECT_FALSE(ui_->isPopup());
  EXPECT_FALSE(ui_->isVisible());
  view_->show();
  // The first show made one activation and this one the second; popping out, embedding and closing
  // added none.
  EXPECT_EQ(model_->activations, 2);
}

TEST_F(WorkbenchTest, PagesOpenedAndClosedByOtherScreensShowTheWorkbench) {
  // Hidden first, so that being visible afterwards proves the event itself brought the workbench
  // up.
  ui_->hide();
  view_->notify(1011, std::make_shared<Variant>(
                          Variant::Map{{"title", Variant("Schedule")}, {"redirectUrl", Variant("about:blank#s")}}));
  WaitForBrowsers();
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_EQ(model_->activations, 1);
  EXPECT_EQ(BarPages(), (std::vector<long>{1}));
  BaseCefView* schedule = ui_->getCurrentPage();
  ASSERT_TRUE(Pump([&] { return Url(schedule) == "about:blank#s"; }));
  EXPECT_EQ(Tab(Tabs()->currentTabID())->toolTip(), "Schedule");

  // A browser id no page has: nothing closes, the workbench shows all the same.
  ui_->hide();
  view_->notify(1012, std::make_shared<Variant>(Variant::Map{{"cef_widget_id", Variant(-42L)}}));
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_EQ(ui_->getPageCount(), 1);
  EXPECT_EQ(BarPages(), (std::vector<long>{1, 1}));
  // The id is valid because WaitForBrowsers ran after the page was opened; before that it would be
  // -1.
  view_->notify(1012,
                std::make_shared<Variant>(Variant::Map{{"cef_widget_id", Variant(long(schedule->getBrowserID()))}}));
  EXPECT_EQ(ui_->getPageCount(), 0);

  // Popped out, the workbench comes forward by itself and the bar is left alone.
  PopupButton()->click();
  // The click that popped the window out told the bar 0; clearing it leaves only what the next
  // event may send.
  bar_->events.clear();
  view_->notify(1011, std::make_shared<Variant>(
                          Variant::Map{{"title", Variant("Mail")}, {"redirectUrl", Variant("about:blank#m")}}));
  EXPECT_TRUE(bar_->events.empty());
  EXPECT_EQ(ui_->getPageCount(), 1);
  // Events the view does not serve change nothing.
  for (int event : {1014, 1016, 1017, 1018, 1099})
    view_->notify(event, nullptr);
  EXPECT_EQ(ui_->getPageCount(), 1);
  // The list was never cleared, so this covers the whole test: opening and closing pages sends the
  // view-model no action.
  EXPECT_TRUE(model_->actions.empty());
}

TEST_F(WorkbenchTest, AToastShowsInTheWindow) {
  view_->show();
  view_->notify(
      1007, std::make_shared<Variant>(Variant::Map{{"messageType", Variant(2L)}, {"message", Variant(u8"已保存")}}));
  auto* toast = ui_->findChild<client_zell::ToastUI*>();
  ASSERT_TRUE(toast);
  // The toast may need the event loop to appear, so it is polled; hiding it takes effect at once.
  EXPECT_TRUE(Pump([&] { return toast->isVisible(); }));
  ui_->hideToast();
  EXPECT_FALSE(toast->isVisible());
}

using ui_testing::RecordingOpener;

// Without refresh the forceRefresh key is left out altogether rather than set to false.
CefRefPtr<CefDictionaryValue> Params(std::vector<std::pair<std::string, std::string>> texts, bool refresh) {
  CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
  for (const auto& text : texts)
    params->SetString(text.first, text.second);
  if (refresh)
    params->SetBool("forceRefresh", true);
  return params;
}

TEST_F(WorkbenchTest, SchemeActionsOpenOneTabPerApplicationAndHandLinksToTheDesktop) {
  ui_->hide();
  // Both callbacks raise the same counter, so the zero checked later means that neither success
  // nor failure was called.
  int answered = 0;
  auto success = [&answered](CefRefPtr<CefDictionaryValue>) { ++answered; };
  auto failure = [&answered](const biz::ErrorResult&) { ++answered; };
  biz::SchemeManager& schemes = biz::SchemeManager::Instance();
  schemes.notify(1, Params({{"appId", "mail"}, {"redirectUrl", "about:blank#m1"}, {"title", "Mail"}}, false), success,
                 failure);
  WaitForBrowsers();
  BaseCefView* mail = ui_->getCurrentPage();
  ASSERT_TRUE(Pump([&] { return Url(mail) == "about:blank#m1"; }));
  EXPECT_EQ(Tabs()->currentTabID(), "mail");
  // Same appId, new address: the page already held in mail moves to the second address, the page
  // count stays 1, and the tab keeps "Mail" although "Other" was sent.
  schemes.notify(1, Params({{"appId", "mail"}, {"redirectUrl", "about:blank#m2"}, {"title", "Other"}}, false), success,
                 failure);
  EXPECT_TRUE(Pump([&] { return Url(mail) == "about:blank#m2"; }));
  EXPECT_EQ(ui_->getPageCount(), 1);
  EXPECT_EQ(Tab("mail")->toolTip(), "Mail");
  // Neither shown nor brought forward.
  EXPECT_FALSE(ui_->isVisible());
  EXPECT_EQ(model_->activations, 0);
  EXPECT_TRUE(bar_->events.empty());

  {
    RecordingOpener opener;
    schemes.notify(2, Params({{"redirectUrl", "https://example.test/a?b=1"}}, false), success, failure);
    // Comparing the whole list checks that one address was opened and that its query came through
    // unchanged.
    EXPECT_EQ(std::vector<std::string>{"https://example.test/a?b=1"}, opener.Opened());
  }
  EXPECT_EQ(ui_->getPageCount(), 1);
  EXPECT_EQ(answered, 0);

  // Once disposed, the view hears no more actions.
  view_->dispose();
  schemes.notify(1, Params({{"appId", "late"}}, false), success, failure);
  // TearDown waits on ui_ and disposes the view, so the view is created again and ui_ looked up
  // anew. model_ is not refreshed and must not be used past here.
  view_->create(parent_, nullptr);
  ui_ = static_cast<WorkbenchViewUI*>(view_->getWidget());
}

}  // namespace

namespace {

// The help centre as the configuration names it; nothing when it names none.
void ConfigureHelpCentre(const std::string& dir, const std::string& url) {
  const std::string ini = dir + "/general.ini";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read below. An empty url leaves the helpcenter line out.
  std::ofstream(ini) << "[com]\nenv=0\n[svr0]\n" << (url.empty() ? "" : "helpcenter=" + url + "\n");
  // In a helper this assertion returns from the helper only; the calling test is marked failed but
  // runs on.
  ASSERT_TRUE(biz::AppContext::Instance().server_information().InitByConfigFile(ini, biz::DISTRIBUTION));
}

TEST_F(WorkbenchTest, TheHelpButtonStandsBeforeThePopOutButtonOnlyWithAHelpCentre) {
  QTemporaryDir config;
  const std::string dir = config.path().toStdString();
  // The fixture's window was made without a help centre.
  ASSERT_EQ(ui_->findChildren<client_zell::EasyButton*>().size(), 1);
  ui_->show();
  QWidget* bar = ui_->findChild<client_zell::EasyBar*>();
  // With a bar 1200 wide and a button 30 wide, x is 1200 - 30 - 15 = 1155.
  EXPECT_EQ(PopupButton()->x(), bar->width() - PopupButton()->width() - 15);

  // Has to come before create, because the window decides on its help button when it is made.
  ConfigureHelpCentre(dir, "https://help.example/centre");
  auto parent = std::make_shared<MainStandIn>();
  // The parent keeps a plain pointer to this widget, so it must outlive the view's use of it, up
  // to the dispose at the end.
  QWidget container;
  container.setLayout(new QVBoxLayout());
  container.resize(1200, 760);
  parent->widget = &container;
  auto view = std::make_shared<WorkbenchView>();
  view->create(parent, nullptr);
  // The server information is shared by the process, so it is emptied again straight away. The
  // click below still opens the configured address, which shows the window took it when it was
  // created.
  ConfigureHelpCentre(dir, "");
  auto* window = static_cast<WorkbenchViewUI*>(view->getWidget());
  container.show();
  view->show();
  const auto buttons = window->findChildren<client_zell::EasyButton*>();
  ASSERT_EQ(buttons.size(), 2);
  client_zell::EasyButton* popup = buttons[0];
  client_zell::EasyButton* help = buttons[1];
  // The pop-out button keeps its place.
  EXPECT_EQ(popup->x(), window->findChild<client_zell::EasyBar*>()->width() - popup->width() - 15);
  // With both buttons 30 wide and the pop-out button at 1155, the help button stands at 1155 - 30
  // - 16 = 1109.
  EXPECT_EQ(help->x(), popup->x() - help->width() - 16);
  EXPECT_EQ(help->y(), popup->y());

  {
    RecordingOpener opener;
    help->click();
    EXPECT_EQ(std::vector<std::string>{"https://help.example/centre"}, opener.Opened());
  }
  if (const char* pictures = std::getenv("VONMIR_SCREENSHOT_DIR"))
    window->grab().save(QString::fromUtf8(pictures) + "/workbench_help.png");
  // TearDown disposes only the fixture's own view; this one has to go while its container is still
  // alive.
  view->dispose();
}

}  // namespace
