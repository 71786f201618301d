// The schedule page on Xvfb with its page's browser, inside a content frame of the test window, over the real
// schedule view-model and side panel: its widget tree, loading at every show and unloading at hide, the page's
// host events and calls answered through recording views, dialogs, a recording desktop opener and the file
// dialog seam, the to-do counts fired into this page only, the contact picker for the side panel, and the page
// let go when the widget is disposed.
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "biz/contact/current_user.h"
#include "cef_jsapi/tests/log_capture.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "vonmir_mvvm/ui_base/router.h"
#include "vonmir_mvvm/ui_vm/schedule_view_model.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"
#include "vonmir_mvvm/ui_vm/tests/variant_json.h"
#include "vonmir_ui/testing/recording_opener.h"
#include "vonmir_ui/testing/scoped_home.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/ui/file_dialog_seam.h"
#include "vonmir_ui/ui/schedule_view.h"
#include "vonmir_ui/ui/side_panel.h"
// Last: they bring Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/page_popups_test_support.h"
#include "vonmir_ui/ui/tests/web_dialog_test_support.h"

namespace {

// The initialiser runs before main(), so the environment is registered before any test starts, as
// gtest requires. gtest takes ownership of the object, and the constant is there just to make the
// call happen.
const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using client_zell::ScheduleView;
using client_zell::ScheduleViewUI;
using client_zell::Variant;
using client_zell::VariantPtr;
using client_zell::ViewModelPtr;
using client_zell::vm_test::Json;
using ui_testing::TestView;
using web_dialog_testing::MapOf;
using web_view_testing::Pump;
using web_view_testing::Settle;

// Its view-model in sight.
class TestScheduleView : public ScheduleView {
 public:
  // A further create() binds a new view-model, so ask again after one instead of keeping the old
  // pointer.
  ViewModelPtr model() { return viewModel(); }
};

// The main view's part: the content frame the page builds in.
class ContentHost : public TestView {
 public:
  // The view finds its place by this name, so any other name has to get null or the page could be
  // built in the wrong frame.
  QWidget* getChildContainer(std::string name) override { return name == "WorkbenchView" ? widget : nullptr; }
};

// The cast is unchecked and holds only for the names in kDialogs, once RegisterDialogs() has put
// RecordingDialog behind them.
ui_testing::RecordingDialog* Recording(const char* name) {
  return static_cast<ui_testing::RecordingDialog*>(
      client_zell::DialogContainer::Instance().getObject(name, name, true));
}

// Drives both the registration and the clearing between tests, so a dialog added here gets both.
const char* const kDialogs[] = {"SelectContactsDialog", "MsgBoxDialog", "FileDialog"};

void RegisterDialogs() {
  // A function-local static runs its initialiser once per process, so the creators are registered
  // a single time although SetUp() calls this for each test.
  static const bool done = [] {
    for (const char* name : kDialogs) {
      client_zell::DialogContainer::Instance().getObjectFactory().registerObjectCreator(
          name, [] { return std::make_shared<ui_testing::RecordingDialog>(); });
    }
    client_zell::ViewModeCreator::Instance();
    return true;
  }();
  (void)done;
}

using ui_testing::RecordingOpener;

// Joins the real view to recording neighbours: the main window's children keep the events sent to
// them, the dialogs keep their inputs and callbacks, and the renderer keeps what was fired into
// pages. Tests act as the page through Event() and Call() and then read those records.
class ScheduleViewTest : public page_popups_testing::PagePopupTest {
 protected:
  void SetUp() override {
    // The base class goes first because `window_`, used below, is not made in this fixture.
    PagePopupTest::SetUp();
    RegisterDialogs();
    for (const char* name : kDialogs) {
      // The recording dialogs outlive a test, so old entries are dropped. Otherwise inputs[0]
      // could belong to an earlier test.
      Recording(name)->inputs.clear();
      Recording(name)->callbacks.clear();
    }
    renderer_ = new web_view_testing::RecordingRenderer();
    // Set before the view is created, so that it is in place when the page's browser starts. The
    // fixture's own reference keeps the renderer alive.
    cef_testing::SetRendererApp(renderer_.get());
    auto* main = page_popups_testing::MainWindow();
    main->events.clear();
    // Fresh views for each test, so their event lists start empty. The tests read the
    // WorkbenchView one to see what the page sent there.
    main->children["WorkbenchView"] = std::make_shared<TestView>();
    main->children["VerticalBar"] = std::make_shared<TestView>();
    client_zell::ShellViewModelHooks hooks;
    // Each call becomes one line, such as "-500,300 uid 123 tenant T apply 0", with " contact"
    // added when the last flag is set. The lambda holds `this`, so TearDown() replaces the hooks.
    hooks.show_profile_popup = [this](int64_t x, int64_t y, int64_t uid, int64_t tenant, int64_t apply, bool contact) {
      profiles_.push_back(std::to_string(x) + "," + std::to_string(y) + " uid " + std::to_string(uid) + " tenant " +
                          std::to_string(tenant) + " apply " + std::to_string(apply) + (contact ? " contact" : ""));
    };
    client_zell::SetShellViewModelHooks(hooks);

    // Owned by the window as its Qt parent, so the fixture never deletes it.
    content_ = new QWidget(window_.get());
    content_->setLayout(new QVBoxLayout());
    // Without margins here and on the window, the page fills the whole window.
    content_->layout()->setContentsMargins(0, 0, 0, 0);
    window_->setLayout(new QVBoxLayout());
    window_->layout()->setContentsMargins(0, 0, 0, 0);
    window_->layout()->addWidget(content_);
    host_ = std::make_shared<ContentHost>();
    host_->widget = content_;
    view_ = std::make_shared<TestScheduleView>();
    // The host is passed as a weak pointer, so `host_` has to keep it alive while the view is in
    // use.
    view_->create(std::weak_ptr<client_zell::View>(host_), nullptr);
    ui_ = view_->ui();
    ASSERT_TRUE(ui_);
    // The browser is created asynchronously. Tests use the page at once, so the fixture waits for
    // the browser and then lets pending work finish.
    ASSERT_TRUE(Pump([&] { return ui_->pageWidget()->GetBrowser() != nullptr; }));
    Settle();
  }

  void TearDown() override {
    // Disposed while the host and the main window's children still exist. The disposing test has
    // already done this once, so a second dispose() has to do no harm.
    view_->dispose();
    view_.reset();
    host_.reset();
    auto* main = page_popups_testing::MainWindow();
    main->children.erase("WorkbenchView");
    main->children.erase("VerticalBar");
    client_zell::SetShellViewModelHooks(client_zell::ShellViewModelHooks());
    // Runners set by tests refer to their local variables and must not stay behind.
    client_zell::SetFileDialogRunnerForTesting(nullptr);
    PagePopupTest::TearDown();
  }

  std::string PageUrl() { return web_dialog_testing::PageUrl(ui_->pageWidget()); }
  // Loading is asynchronous, so the address is polled until it matches or the wait runs out.
  bool PageAt(const std::string& url) {
    return Pump([&] { return PageUrl() == url; });
  }
  void Event(const std::string& name, const Variant& value) {
    web_dialog_testing::SendPageEvent(ui_->pageWidget(), name, value);
  }
  // The replies so far, each as JSON.
  std::shared_ptr<std::vector<std::string>> Call(const std::string& name, const Variant& value) {
    // The vector is shared with the reply handler and goes on filling after this returns. For a
    // call that opens a dialog it is empty until the dialog's callback has run.
    return web_dialog_testing::CallPage(ui_->pageWidget(), name, value,
                                        [](CefRefPtr<CefDictionaryValue> reply) { return cef_testing::ToJson(reply); });
  }
  // Looks the panel up anew at each use. It needs a view that still has its panel, as the result
  // of getChild() is used without a check.
  client_zell::SidePanelUI* Panel() { return static_cast<client_zell::SidePanel*>(view_->getChild("SidePanel"))->ui(); }
  // As JSON, so an empty string reads as two quote marks and cannot be confused with a missing
  // value.
  std::string Property(const char* name) { return Json(view_->model()->getProperty(name)); }
  static std::string Address(const std::string& query) {
    return biz::WebContentManager::Instance().GetHtmlPath("schedule") + query;
  }
  // Gives "<event id> <JSON>" in order of arrival, for example 1011 followed by its map.
  static std::vector<std::string> Events(TestView* view) {
    std::vector<std::string> events;
    for (const auto& event : view->events)
      events.push_back(std::to_string(event.first) + " " + Json(event.second));
    return events;
  }

  // The page events that reached any page while `fire` ran, as "<browser id> <JSON>"; a marker fired into this
  // page after it tells that everything before it has arrived.
  std::vector<std::string> Received(const std::function<void()>& fire) {
    // Throws away what arrived before, so the result holds only what came during and after `fire`.
    renderer_->Take();
    fire();
    CefRefPtr<CefListValue> marker = CefListValue::Create();
    marker->SetString(0, "marker");
    ui_->pageWidget()->FireJsEvent("marker", marker);
    std::vector<std::string> received;
    // The condition also collects: each round moves new events over and then checks whether the
    // last is the marker. Waiting for it proves that an event did not come without a fixed delay.
    // No tested event may contain the word "marker".
    EXPECT_TRUE(Pump([&] {
      for (std::string& one : renderer_->Take())
        received.push_back(std::move(one));
      return !received.empty() && received.back().find("marker") != std::string::npos;
    }));
    // The marker is the helper's own and is not part of the answer.
    if (!received.empty())
      received.pop_back();
    return received;
  }

  CefRefPtr<web_view_testing::RecordingRenderer> renderer_;
  QWidget* content_ = nullptr;
  std::shared_ptr<ContentHost> host_;
  std::shared_ptr<TestScheduleView> view_;
  ScheduleViewUI* ui_ = nullptr;
  std::vector<std::string> profiles_;
};

TEST_F(ScheduleViewTest, CreationBuildsTheTitleBarThePageAndTheSidePanelInTheContentFrame) {
  EXPECT_EQ(content_, ui_->parentWidget());
  // indexOf() gives -1 for a widget that is not in the layout, so this proves the page was added
  // to it and not just parented.
  EXPECT_LE(0, content_->layout()->indexOf(ui_));
  EXPECT_EQ(biz::I18NManager::Instance().GetLocalizedString("pc_verticalbar_schedule"),
            ui_->title()->text().toStdString());
  EXPECT_EQ(30, ui_->title()->height());
  EXPECT_EQ(16, ui_->title()->indent());
  EXPECT_EQ(53, ui_->title()->parentWidget()->height());
  QToolButton* setting = ui_->settingButton();
  EXPECT_EQ("button_setting_", setting->objectName().toStdString());
  EXPECT_EQ(QSize(32, 32), setting->size());
  EXPECT_EQ(QString(QChar(0xE619)), setting->text());
  EXPECT_EQ(Qt::PointingHandCursor, setting->cursor().shape());
  EXPECT_FALSE(setting->isHidden());
  EXPECT_EQ(2, ui_->layout()->indexOf(ui_->pageWidget()));
  EXPECT_EQ(Qt::NoFocus, ui_->pageWidget()->focusPolicy());
  // Creation alone loads no schedule address; that waits for the first show.
  EXPECT_TRUE(PageAt("about:blank"));
  EXPECT_TRUE(dynamic_cast<client_zell::ScheduleViewModel*>(view_->model().get()));

  // The own side panel: below the title bar, titled, inside the page's widget.
  ASSERT_TRUE(Panel());
  EXPECT_EQ(ui_, Panel()->parentWidget());
  // The same 53 pixels as the title bar's height above, so the panel begins where the bar ends.
  // The two have to change together.
  EXPECT_EQ(53, Panel()->property("offset_y").toInt());
  EXPECT_FALSE(Panel()->titleWidget()->isHidden());
  EXPECT_FALSE(Panel()->isVisible());
  // The child's name must match exactly: other case, a trailing space or an empty name finds
  // nothing.
  for (const char* name : {"", "sidePanel", "WorkbenchView", "SidePanel "})
    EXPECT_EQ(nullptr, view_->getChild(name)) << name;
  for (const char* name : {"", "SidePanel", "WorkbenchView"}) {
    EXPECT_EQ(nullptr, view_->getChildContainer(name)) << name;
    EXPECT_EQ(nullptr, view_->getChildWidget(name)) << name;
  }
  EXPECT_EQ(nullptr, view_->getContainer());
  EXPECT_EQ(ui_, view_->getWidget());

  // A second create makes neither a second widget nor a second panel, but binds a new view-model.
  client_zell::View* panel = view_->getChild("SidePanel");
  // Holding the first view-model keeps its memory in use, so the second cannot get the same
  // address and the comparison below means something.
  const ViewModelPtr first = view_->model();
  view_->create(nullptr);
  EXPECT_EQ(ui_, view_->ui());
  EXPECT_EQ(panel, view_->getChild("SidePanel"));
  EXPECT_NE(first, view_->model());
}

TEST_F(ScheduleViewTest, EveryShowLoadsTheAddressAndEveryHideUnloadsIt) {
  const std::string address = Address("?approvalNum=0&calendarNum=0");
  // The second round shows that a page unloaded by hide() is loaded again, and not just made
  // visible.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    view_->show();
    EXPECT_TRUE(PageAt(address));
    EXPECT_TRUE(ui_->isVisible());
    view_->hide();
    EXPECT_TRUE(PageAt("about:blank"));
    EXPECT_FALSE(ui_->isVisible());
  }
  // The page follows the address the view-model holds at the show.
  view_->model()->setProperty("url", std::make_shared<Variant>(Address("?approvalNum=7&calendarNum=1")), true);
  // The counts 7 and 1 stored above do not survive the show: the address loaded has both at 0
  // again.
  view_->show();
  // Activation rebuilt it from the message box.
  EXPECT_TRUE(PageAt(address));
}

TEST_F(ScheduleViewTest, SwitchTabSetsTheSettingsButtonHidesThePanelAndStoresTheSettings) {
  // The url and title are written as Property() returns them, as JSON with its quotes.
  struct Case {
    const char* label;
    Variant argument;
    bool button;
    std::string url;
    std::string title;
  };
  // The order matters. Each case leaves values behind, and the last, which sends neither key, must
  // replace the title of the one before with an empty string instead of keeping it.
  const Case cases[] = {
      {"a tab with settings",
       Variant(Variant::Map{{"url", Variant("about:blank#settings")}, {"title", Variant("设置")}}), true,
       "\"about:blank#settings\"", "\"设置\""},
      {"empty url", Variant(Variant::Map{{"url", Variant("")}, {"title", Variant("审批")}}), false, "\"\"", "\"审批\""},
      {"neither key", Variant(Variant::Map()), false, "\"\"", "\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Opened before each event, so that finding it closed afterwards is the work of switch_tab.
    view_->getChild("SidePanel")->show();
    ASSERT_TRUE(Panel()->isVisible());
    Event("switch_tab", c.argument);
    EXPECT_EQ(!c.button, ui_->settingButton()->isHidden());
    EXPECT_FALSE(Panel()->isVisible());
    EXPECT_EQ(c.url, Property("setting_url"));
    EXPECT_EQ(c.title, Property("setting_title"));
  }
  // The settings button opens the stored settings page in the panel.
  Event("switch_tab", Variant(Variant::Map{{"url", Variant("about:blank#settings")}, {"title", Variant("设置")}}));
  // The table ended with empty settings, so they were sent once more before this click, which
  // reads them from the view-model.
  ui_->settingButton()->click();
  Settle();
  EXPECT_TRUE(Panel()->isVisible());
  EXPECT_EQ("设置", Panel()->titleLabel()->text().toStdString());
  EXPECT_EQ(480, Panel()->width());
  EXPECT_TRUE(Pump([&] { return web_dialog_testing::PageUrl(Panel()->pageWidget()) == "about:blank#settings"; }));
}

TEST_F(ScheduleViewTest, ProfileAndSidePageEventsReachTheirTargets) {
  // Borrowed from the main window's map and valid until TearDown() erases the entry.
  auto* workbench = page_popups_testing::MainWindow()->children["WorkbenchView"].get();
  QCursor::setPos(500, 300);
  Settle();
  // The popup's place comes from the cursor, so the test stops if the move did not take effect. At
  // (500, 300) the hook must get x -500 and y 300.
  ASSERT_EQ(QPoint(500, 300), QCursor::pos());
  Event("show_profile", Variant(Variant::Map{{"uid", Variant("123")}}));
  Event("show_profile", Variant(Variant::Map{{"uid", Variant("77abc")}}));
  Event("no_such_event", Variant(Variant::Map{{"uid", Variant("9")}}));
  // Read at run time, so the test does not depend on which tenant is set.
  const std::string tenant = std::to_string(biz::CurrentUser::GetTenantId());
  // Three events leave two lines, as the unknown one is dropped. The uid arrives as text and is
  // read up to the first character that is no digit, so "77abc" becomes 77.
  EXPECT_EQ((std::vector<std::string>{"-500,300 uid 123 tenant " + tenant + " apply 0",
                                      "-500,300 uid 77 tenant " + tenant + " apply 0"}),
            profiles_);

  // A tab of the workbench, untitled; or the page's own panel, titled.
  Event("open_side_panel", Variant(Variant::Map{{"redirect_url", Variant("about:blank#tab")},
                                                {"title", Variant("审批")},
                                                {"with_tab_bar", Variant(true)}}));
  // The workbench gets an empty title although the event carried one. The second event, without
  // the tab bar, hands its title to the panel.
  EXPECT_EQ(std::vector<std::string>{R"(1011 {"redirectUrl":"about:blank#tab","title":""})"}, Events(workbench));
  EXPECT_FALSE(Panel()->isVisible());
  Event("open_side_panel", Variant(Variant::Map{{"redirect_url", Variant("about:blank#panel")},
                                                {"title", Variant("审批详情")},
                                                {"with_tab_bar", Variant(false)}}));
  EXPECT_TRUE(Panel()->isVisible());
  EXPECT_EQ("审批详情", Panel()->titleLabel()->text().toStdString());
  EXPECT_TRUE(Pump([&] { return web_dialog_testing::PageUrl(Panel()->pageWidget()) == "about:blank#panel"; }));
  // Still the one event from before, so the panel's page was not also opened as a tab.
  EXPECT_EQ(1u, workbench->events.size());
}

TEST_F(ScheduleViewTest, HostCallsAnswerThroughTheirDialogsAndViews) {
  auto* main = page_popups_testing::MainWindow();
  auto* workbench = main->children["WorkbenchView"].get();
  // The picker's answer reaches the page unchanged under "result", while a null answer turns into
  // code 1 with a message.
  const VariantPtr picked = MapOf({{"users", Variant(Variant::Array{Variant("10002")})}});
  struct Case {
    const char* label;
    const char* call;
    Variant argument;
    const char* dialog;  // the dialog that opens, or null
    std::string input;   // what it was opened with
    VariantPtr answer;   // its answer
    std::vector<std::string> replies;
  };
  // The message box answers with the button's index plus one, 0 to 1 and 1 to 2, which leaves 0
  // for a box closed without a choice. The page's own style "warn" and width 100 do not get
  // through: the box opens as "normal" at 430 by 240.
  const Case cases[] = {
      {"picked users",
       "select_users",
       Variant(Variant::Map{{"window_title", Variant("选择人员")}}),
       "SelectContactsDialog",
       R"({"window_title":"选择人员"})",
       picked,
       {R"({"result":{"users":["10002"]}})"}},
      {"picker closed",
       "select_users",
       Variant(Variant::Map{{"url", Variant("about:blank#pick")}}),
       "SelectContactsDialog",
       R"({"url":"about:blank#pick"})",
       nullptr,
       {R"({"code":1,"message":"user closed window"})"}},
      {"left button",
       "show_msg_box",
       Variant(Variant::Map{{"content", Variant("删除?")}, {"style", Variant("warn")}, {"width", Variant(100L)}}),
       "MsgBoxDialog",
       R"({"content":"删除?","height":240,"style":"normal","width":430})",
       MapOf({{"buttonIndex", Variant(0L)}}),
       {R"({"result":1})"}},
      {"right button",
       "show_msg_box",
       Variant(Variant::Map{{"content", Variant("c")}}),
       "MsgBoxDialog",
       R"({"content":"c","height":240,"style":"normal","width":430})",
       MapOf({{"buttonIndex", Variant(1L)}}),
       {R"({"result":2})"}},
      {"box closed",
       "show_msg_box",
       Variant(Variant::Map{{"content", Variant("c")}}),
       "MsgBoxDialog",
       R"({"content":"c","height":240,"style":"normal","width":430})",
       nullptr,
       {R"({"result":0})"}},
      {"a toast",
       "show_toast",
       Variant(Variant::Map{{"type", Variant(1L)}, {"message", Variant("已保存")}}),
       nullptr,
       "",
       nullptr,
       {}},
      {"an unknown call", "no_such_call", Variant(Variant::Map()), nullptr, "", nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const char* name : kDialogs) {
      Recording(name)->inputs.clear();
      Recording(name)->callbacks.clear();
    }
    auto replies = Call(c.call, c.argument);
    if (c.dialog) {
      ui_testing::RecordingDialog* dialog = Recording(c.dialog);
      ASSERT_EQ(1u, dialog->inputs.size());
      EXPECT_EQ(c.input, Json(dialog->inputs[0]));
      // The reply has to wait for the dialog's answer; one sent now would tell the page something
      // the user has not chosen.
      EXPECT_TRUE(replies->empty());
      // Plays the user's part: null stands for a dialog closed without an answer.
      dialog->callbacks[0](c.answer);
      Settle();
    }
    // For the toast and the unknown call the list must be empty, so the page cannot count on a
    // reply to either.
    EXPECT_EQ(c.replies, *replies);
  }
  // The toast went to the main window.
  ASSERT_FALSE(main->events.empty());
  EXPECT_EQ(1007, main->events.back().first);
  EXPECT_EQ("已保存", main->events.back().second->at("message").asConstString());
  EXPECT_TRUE(workbench->events.empty());
}

TEST_F(ScheduleViewTest, OpenLinkHandsOnlyWebAddressesToTheDesktop) {
  auto* workbench = page_popups_testing::MainWindow()->children["WorkbenchView"].get();
  // Must exist before the first call and until the last check, since it takes the addresses meant
  // for the desktop.
  RecordingOpener opener;
  struct Case {
    bool in_tab;
    std::string url;
    std::string reply;
  };
  // Accepted are http and https addresses that name a host. A file address, a bare path, another
  // scheme, a missing host and an empty text are answered with false. With xvtab set, the address
  // goes to the workbench instead of the desktop.
  const Case cases[] = {
      {true, "https://oa.example/tab", R"({"result":true})"},
      {false, "https://oa.example/doc?id=1", R"({"result":true})"},
      {false, "http://oa.example/", R"({"result":true})"},
      {false, "file:///etc/passwd", R"({"result":false})"},
      {false, "/etc/passwd", R"({"result":false})"},
      {false, "vonmirtel://call/10002", R"({"result":false})"},
      {false, "https:///no-host", R"({"result":false})"},
      {false, "", R"({"result":false})"},
  };
  jsapi_testing::LogCapture log;
  for (const Case& c : cases) {
    auto replies = Call("open_link", Variant(Variant::Map{{"xvtab", Variant(c.in_tab)}, {"url", Variant(c.url)}}));
    EXPECT_EQ(std::vector<std::string>{c.reply}, *replies) << c.url;
  }
  // The log names an address by its origin and path only.
  const std::vector<std::string> lines = log.Take();
  // The newline right after the path shows that the query was cut off and not merely shortened.
  EXPECT_NE(lines.end(), std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
              return line.find("url https://oa.example/doc\n") != std::string::npos;
            }));
  // Holds for refused addresses too: a local path must not reach the log just because it was
  // turned down.
  for (const std::string& line : lines) {
    EXPECT_EQ(std::string::npos, line.find("id=1")) << line;
    EXPECT_EQ(std::string::npos, line.find("/etc/passwd")) << line;
  }
  // Together with the next check this shows that each accepted address went to one place, the
  // tab's to the workbench and the other two to the desktop.
  EXPECT_EQ(std::vector<std::string>{R"(1011 {"redirectUrl":"https://oa.example/tab","title":""})"}, Events(workbench));
  EXPECT_EQ((std::vector<std::string>{"https://oa.example/doc?id=1", "http://oa.example/"}), opener.Opened());
}

TEST_F(ScheduleViewTest, TheFileChooserOffersItsTypesStartsInDocumentsAndAnswersPathsOrACancel) {
  // A home folder of the test's own, so the starting folder and the files offered do not depend on
  // the machine.
  ui_testing::ScopedHome home;
  // The chooser picks existing files, so both need to be there.
  for (const char* name : {"one.png", "two.txt"})
    std::ofstream((home.path() + "/" + name).toStdString()) << "x";
  const std::string one = home.path().toStdString() + "/one.png";
  const std::string two = home.path().toStdString() + "/two.txt";
  struct Case {
    const char* label;
    bool several;
    int64_t type;
    bool documents;  // the home folder has "Documents"
    QString pick;    // empty: cancelled
    std::string caption;
    std::string filter;
    std::string folder;
    std::string reply;
  };
  // Picks are relative to the folder the chooser starts in. With "Documents" present that is one
  // level below the files, hence "../one.png", and the reply must still hold the plain full path.
  // Two files are given as quoted names in one string, as QFileDialog reads them.
  const Case cases[] = {
      {"several files", true, 1, false, "\"one.png\" \"two.txt\"", "Select one or more files", "Files (*.* *)", "",
       R"({"result":[")" + one + R"(",")" + two + R"("]})"},
      {"one image", false, 2, true, "../one.png", "Select one file", "Images (*.png *.xpm *.jpg)", "/Documents",
       R"({"result":[")" + one + R"("]})"},
      {"any other type", false, 3, true, "../two.txt", "Select one file", "", "/Documents",
       R"({"result":[")" + two + R"("]})"},
      {"cancelled", true, 1, false, "", "Select one or more files", "Files (*.* *)", "",
       R"({"code":1,"message":"GetOpenFileName canceled"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Taken away first, so a folder made for one case does not move the start of the next. rmdir()
    // fails without harm when there is none.
    QDir(home.path()).rmdir("Documents");
    if (c.documents)
      QDir(home.path()).mkdir("Documents");
    std::string caption, filter, folder;
    bool several = false;
    // Runs in place of the modal dialog, which would wait for a user. It notes how the dialog was
    // set up, then either cancels or selects and accepts. It writes to local variables by
    // reference, so it is replaced for each case and removed in TearDown().
    client_zell::SetFileDialogRunnerForTesting([&](QFileDialog& dialog) {
      caption = dialog.windowTitle().toStdString();
      filter = dialog.nameFilters().join(";").toStdString();
      folder = dialog.directory().absolutePath().toStdString();
      several = dialog.fileMode() == QFileDialog::ExistingFiles;
      if (c.pick.isEmpty())
        return int(QDialog::Rejected);
      dialog.selectFile(c.pick);
      return int(QDialog::Accepted);
    });
    auto replies = Call("show_choose_file_dialog",
                        Variant(Variant::Map{{"multiSelection", Variant(c.several)}, {"openType", Variant(c.type)}}));
    EXPECT_EQ(c.caption, caption);
    // No filter of ours leaves Qt's own.
    EXPECT_EQ(c.filter.empty() ? "All Files (*)" : c.filter, filter);
    // Starts in "Documents" when the home folder has one, otherwise in the home folder itself.
    EXPECT_EQ(home.path().toStdString() + c.folder, folder);
    EXPECT_EQ(c.several, several);
    EXPECT_EQ(std::vector<std::string>{c.reply}, *replies);
  }
}

TEST_F(ScheduleViewTest, ToDoCountsAndFileTasksReachThisPageOnly) {
  // Gives the panel a page first, so a second browser exists that could wrongly receive the
  // events.
  view_->getChild("SidePanel")
      ->notify(client_zell::base_event::kViewEventReloadWindow,
               MapOf({{"url", Variant("about:blank#panel")},
                      {"side_panel_vm_name", Variant("ScheduleSidePanelViewModel")}}));
  Settle();
  const std::string page = std::to_string(ui_->pageWidget()->GetBrowser()->GetIdentifier());
  // With equal ids the checks below could not tell the two pages apart.
  ASSERT_NE(page, std::to_string(Panel()->GetBrowserId()));
  EXPECT_EQ(std::vector<std::string>{page + R"( ["TodoNumChanged",[{"approval":3,"calendar":0}]])"}, Received([&] {
              view_->notify(1014, MapOf({{"approval", Variant(3L)}, {"calendar", Variant(0L)}}));
            }));
  // The two file-task events come through the centre.
  for (const char* name : {"im.fileTask.addNewTask", "im.fileTask.updateTask"}) {
    // These are fired with no page named, so it is the subscription that decides who gets them.
    const auto fire = [name] {
      CefRefPtr<CefListValue> list = CefListValue::Create();
      list->SetString(0, "task");
      client_zell::CefJsEventCenter::Instance().FireEvent(name, list);
    };
    EXPECT_EQ(std::vector<std::string>{page + " [\"" + std::string(name) + "\",[\"task\"]]"}, Received(fire)) << name;
  }
}

TEST_F(ScheduleViewTest, ThePickerOfTheSidePanelAnswersItsCallback) {
  ui_testing::RecordingDialog* picker = Recording("SelectContactsDialog");
  std::vector<std::string> answers;
  const Variant::Function callback = [&answers](VariantPtr reply) { answers.push_back(Json(reply)); };
  // An empty choice is still an answer and comes back as a result with no users. A null pointer
  // means the window was closed and gives the code and message.
  for (const VariantPtr& answer : {MapOf({{"users", Variant(Variant::Array())}}), VariantPtr()}) {
    picker->inputs.clear();
    picker->callbacks.clear();
    view_->notify(1015, MapOf({{"window_title", Variant("选人")}, {"callback", Variant(callback)}}));
    ASSERT_EQ(1u, picker->inputs.size());
    EXPECT_EQ("选人", picker->inputs[0]->at("window_title").asConstString());
    picker->callbacks[0](answer);
  }
  EXPECT_EQ((std::vector<std::string>{R"({"result":{"users":[]}})", R"({"code":1,"message":"user closed window"})"}),
            answers);
  // Without a callback nothing opens.
  picker->inputs.clear();
  view_->notify(1015, MapOf({{"window_title", Variant("选人")}}));
  EXPECT_TRUE(picker->inputs.empty());
}

TEST_F(ScheduleViewTest, DisposingLetsThePageGoAndLeavesThePanel) {
  view_->show();
  ASSERT_TRUE(PageAt(Address("?approvalNum=0&calendarNum=0")));
  Event("switch_tab", Variant(Variant::Map{{"title", Variant("日程")}}));
  Settle();
  (void)Picture(ui_, "schedule_page_after_switch_tab");
  // This reference keeps the page alive past dispose(), so late events can be sent to it and the
  // remaining references counted.
  CefRefPtr<client_zell::ZVCefView> page = ui_->pageWidget();
  client_zell::View* panel = view_->getChild("SidePanel");
  view_->dispose();
  // From here on `ui_` must not be used; the checks go through `view_` and `page`.
  EXPECT_EQ(nullptr, view_->ui());
  EXPECT_EQ(nullptr, view_->getWidget());
  EXPECT_EQ(panel, view_->getChild("SidePanel"));
  // Detached and unbound: a late event or call of the page reaches nothing.
  EXPECT_EQ(nullptr, page->parentWidget());
  // The value is null as well, so the call has to end before anything reads it.
  page->OnHandlerEvent("switch_tab", nullptr);
  // Nothing of the page reaches the centre's receivers any more.
  client_zell::CefJsEventCenter::Instance().FireEvent("im.fileTask.addNewTask", CefListValue::Create());
  // A disposed view may still be told to show, hide or take an event; none of them may bring the
  // page back.
  view_->show();
  view_->hide();
  view_->notify(1014, MapOf({{"approval", Variant(1L)}}));
  // True once the test's own reference is the last, so neither the view nor the browser still
  // holds the page. It is polled because the browser closes asynchronously.
  ASSERT_TRUE(Pump([&] { return page->HasOneRef(); }));
}

}  // namespace
