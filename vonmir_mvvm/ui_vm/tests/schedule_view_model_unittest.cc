// The schedule page's view-model between recording views and a recording reminder dialog: to-do counts from the
// real message box over the local gateway (changed on its worker thread) reaching the badge, the address and the
// shown page; the side-page actions; reminders pushed from another thread and their answers; and a view-model
// destroyed while its work is still queued.
#include "vonmir_mvvm/ui_vm/schedule_view_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/files/file_path.h"
#include "biz/biz_others/web_content_manager.h"
#include "biz/im/message_box/message_box_manager.h"
#include "biz/im/message_box/tests/signed_in_gateway_fixture.h"
#include "biz/testing/log_file.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "tools/gateway/gateway_envelope.h"
#include "vonmir_mvvm/ui_vm/tests/variant_json.h"
#include "vonmir_mvvm/ui_vm/tests/recording_view.h"

namespace client_zell {
namespace {

using vm_test::Json;
using vm_test::MapOf;

// SetUp answers this one with an empty object for the whole suite; the counts that matter to the
// tests come from the other path.
const char kBoxesPath[] = "/notification/message/MessageQueryService/positionMessageBox/query";
const char kAppsPath[] = "/notification/message/MessageQueryService/messageBoxApp/query";

// Everything that reached a recording view or dialog, in order, as "who.event json".
std::vector<std::string>& Log() {
  // One list shared by all views and the dialog, so the order between different receivers can be
  // compared too. It outlives a test, hence the clearing in TearDown and before each step under
  // test.
  static std::vector<std::string> seen;
  return seen;
}

// Supplies the base class with a recorder that writes to Log. Switching the bar to page 6, for
// instance, gives the line "VerticalBar.1017 6".
class RecordingView : public vm_test::RecordingView {
 public:
  explicit RecordingView(std::string name)
      : vm_test::RecordingView(std::move(name), [](const std::string& who, int event, const VariantPtr& args) {
          Log().push_back(who + "." + std::to_string(event) + " " + Json(args));
        }) {}
};

class MainController : public ViewController {
 public:
  // Builds the whole view tree at once, so the children exist before the first view-model looks
  // for the bar.
  MainController() {
    auto main = std::make_shared<RecordingView>("MainView");
    main->children["VerticalBar"] = std::make_shared<RecordingView>("VerticalBar");
    main->children["WorkbenchView"] = std::make_shared<RecordingView>("WorkbenchView");
    view_ = main;
  }
  void create(VariantPtr) override {}
  // The name must be one the constructor registered: the subscript would insert an empty entry for
  // an unknown one. The casts hold because the constructor puts only this file's RecordingView
  // into the tree.
  RecordingView* child(const std::string& name) {
    return static_cast<RecordingView*>(static_cast<RecordingView*>(view_.get())->children[name].get());
  }
};

// The one reminder window: keeps each request and handler for the test to answer.
class RecordingDialog : public DialogView {
 public:
  using DialogView::create;
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr) override {}
  void show() override {}
  void hide() override {}
  void dispose() override {}
  void notify(int, VariantPtr) override {}
  Info info() override { return Info(); }
  View* getChild(std::string) override { return nullptr; }
  // Logs a line of its own, so a reminder opened as a blocking dialog would not match the expected
  // showDialog line.
  void doModal(VariantPtr args, AlertCallback) override { Log().push_back("ScheduleNotifyDialog.doModal"); }
  void showDialog(VariantPtr args, AlertCallback done) override {
    Log().push_back("ScheduleNotifyDialog.showDialog " + Json(args));
    // Keeps the handler instead of calling it. A test can then answer whenever it likes, even
    // after the view-model is gone.
    handlers.push_back(std::move(done));
  }
  std::vector<AlertCallback> handlers;
};

// The cast relies on the creator that SetUpTestSuite registers under this name, so that must
// happen before the first call.
MainController* Main() {
  return static_cast<MainController*>(ViewRouter::Instance().getObject("MainView", true));
}

// As with Main, the type is guaranteed by the registered creator alone. The dialog is reached
// again in later tests, which is why its handlers are cleared around each one.
RecordingDialog* Reminders() {
  return static_cast<RecordingDialog*>(DialogContainer::Instance().getObject("ScheduleNotifyDialog", true));
}

biz::MessageBoxManager& Box() {
  return biz::MessageBoxManager::Instance();
}

// Joins before returning, so the work itself is done by then; tasks it queued for the UI thread
// still wait until a test runs that thread.
void OnOtherThread(const std::function<void()>& work) {
  std::thread(work).join();
}

// The id is built into the address and the subtitle, so a logged reminder can be traced to its
// notice. The times are 3600000 apart and far beyond 32 bits, so a narrowed value would show in
// the JSON.
biz::MessageBoxScheduleNotify Notice(const std::string& id) {
  biz::MessageBoxScheduleNotify notice;
  notice.id = id;
  notice.url = "https://calendar.example/event/" + id;
  notice.title = "日程提醒";
  notice.sub_title = "sub " + id;
  notice.subject = "季度评审会";
  notice.location = "三楼会议室";
  notice.start_time = 1786000000000ULL;
  notice.end_time = 1786003600000ULL;
  return notice;
}

class ScheduleViewModelTest : public biz::message_box_test::SignedInGatewayTest {
 protected:
  // The creators have to be in place before Main or Reminders is first called, and the page index
  // must be loaded before Address or a view-model asks for the schedule page.
  static void SetUpTestSuite() {
    ViewRouter::Instance().getObjectFactory().registerObjectCreator("MainView",
                                                                    [] { return std::make_shared<MainController>(); });
    DialogContainer::Instance().getObjectFactory().registerObjectCreator(
        "ScheduleNotifyDialog", [] { return std::make_shared<RecordingDialog>(); });
    ASSERT_TRUE(
        biz::WebContentManager::Instance().Initialize(base::FilePath(std::string(VONMIR_SOURCE_DIR) + "/resources")));
  }

  void SetUp() override {
    // The base class goes first, since Serve below uses its server. The view-model comes last,
    // when the route and the dialog are ready for it.
    SignedInGatewayTest::SetUp();
    Serve(kBoxesPath, "{}");
    Reminders()->handlers.clear();
    MakeModel();
  }

  void TearDown() override {
    // Order matters: the view-model goes first, so tasks still queued run without it during the
    // flush. The counts are cleared next, as the box is shared by the tests, and the log after
    // everything that might still write to it. Requests are finished before the base class takes
    // the gateway down.
    model_.reset();
    view_.reset();
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    Box().ClearCounts();
    // The hook may refer to variables of the finished test, and the bar lives on.
    Main()->child("VerticalBar")->on_notify = nullptr;
    Reminders()->handlers.clear();
    Log().clear();
    EXPECT_TRUE(FinishRequests());
    SignedInGatewayTest::TearDown();
  }

  // The schedule page view with its side panel, bound to a new view-model, activated as the page's show does.
  void MakeModel() {
    model_ = ScheduleViewModel::Create();
    view_ = std::make_shared<RecordingView>("ScheduleView");
    view_->children["SidePanel"] = std::make_shared<RecordingView>("SidePanel");
    view_->bind(model_);
    model_->activate();
    // Drops the badge event that the construction causes, so a test sees only what it triggers
    // itself.
    Log().clear();
  }

  void Serve(const std::string& path, const std::string& data) {
    server_->Route(path, gateway::Check::kGateway,
                   gateway::Reply::Json("{\"success\":true,\"content\":{\"responseCode\":0,\"data\":" + data + "}}"));
  }

  // The to-do box answers `apps`; the refresh's change reaches the view-model from the gateway's worker.
  void TodoChange(const std::string& apps) {
    // The answer must be in place before the request goes out, and the log empty before the wait,
    // which ends at the first new event. The flush then lets the rest of the same change arrive,
    // such as the page's event after the badge. The assertions leave only this helper, not the
    // test.
    Serve(kAppsPath, apps);
    Log().clear();
    Box().GetUnreadCounts();
    ASSERT_TRUE(cef_testing::RunUIUntil([] { return !Log().empty(); }));
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  }

  static std::string Address(const std::string& query) {
    return biz::WebContentManager::Instance().GetHtmlPath("schedule") + query;
  }

  // Returns the property as JSON, quotes included, so comparisons wrap the expected address in
  // quotes.
  std::string Url() { return Json(model_->getProperty("url")); }

  std::shared_ptr<ScheduleViewModel> model_;
  std::shared_ptr<RecordingView> view_;
};

// Covers the state before any counts arrive: both numbers in the address are zero and reload is
// set.
TEST_F(ScheduleViewModelTest, ConstructionStoresTheDefaultsAndBuildsTheFirstAddress) {
  EXPECT_EQ("\"\"", Json(model_->getProperty("setting_title")));
  EXPECT_EQ("\"\"", Json(model_->getProperty("setting_url")));
  EXPECT_EQ("\"\"", Json(model_->getProperty("redirect_url")));
  EXPECT_EQ("true", Json(model_->getProperty("reload")));
  EXPECT_EQ("\"" + Address("?approvalNum=0&calendarNum=0") + "\"", Url());
  // The page index names a packed page, not the bare name.
  EXPECT_NE("schedule", biz::WebContentManager::Instance().GetHtmlPath("schedule"));

  // The construction's own to-do change set the badge.
  Log().clear();
  // A second view-model, because MakeModel has already cleared the first one's events. The log is
  // compared without running the UI thread, so the badge has to be set before Create returns.
  auto fresh = ScheduleViewModel::Create();
  EXPECT_EQ(std::vector<std::string>{R"(VerticalBar.1018 {"button_name":"button_schedule","count":"0"})"}, Log());
}

TEST_F(ScheduleViewModelTest, ToDoCountsReachTheBadgeTheAddressAndOnlyAShownPage) {
  const std::string badge3 = R"(VerticalBar.1018 {"button_name":"button_schedule","count":"3"})";
  const std::string badge0 = R"(VerticalBar.1018 {"button_name":"button_schedule","count":"0"})";
  // seen holds the exact events in order, query the end of the address. The badge counts approvals
  // alone: with 3 approvals and 5 calendar entries it shows 3, not 8. The 9 unread of other-app
  // appear nowhere.
  const struct {
    const char* label;
    std::string apps;
    bool shown;
    std::vector<std::string> seen;
    std::string query;
  } cases[] = {
      {"both counts, shown",
       R"([{"appId":"one-approval","unReadNum":3},{"appId":"one-calendar","unReadNum":5},)"
       R"({"appId":"other-app","unReadNum":9}])",
       true,
       {badge3, R"(ScheduleView.1014 {"approval":3,"calendar":0})"},
       "?approvalNum=3&calendarNum=5"},
      {"neither application, shown",
       R"([{"appId":"other-app","unReadNum":9}])",
       true,
       {badge0, R"(ScheduleView.1014 {"approval":0,"calendar":0})"},
       "?approvalNum=0&calendarNum=0"},
      {"both counts, hidden",
       R"([{"appId":"one-calendar","unReadNum":5},{"appId":"one-approval","unReadNum":3}])",
       false,
       {badge3},
       "?approvalNum=3&calendarNum=5"},
  };
  // The rows build on each other, as one view-model runs through them all. The second must bring
  // the 3 and 5 of the first back to 0, which shows that an application missing from the answer
  // counts as none.
  for (const auto& c : cases) {
    // Reaches the view-model through info().is_visible. When hidden, the page gets no 1014, but
    // badge and address are still updated.
    view_->visible = c.shown;
    TodoChange(c.apps);
    EXPECT_EQ(c.seen, Log()) << c.label;
    EXPECT_EQ("\"" + Address(c.query) + "\"", Url()) << c.label;
  }
  // Inactive too, the address follows the counts; the page loads it at its next show.
  model_->inactivate();
  TodoChange(R"([{"appId":"one-approval","unReadNum":1}])");
  EXPECT_EQ("\"" + Address("?approvalNum=1&calendarNum=0") + "\"", Url());
}

TEST_F(ScheduleViewModelTest, SidePageActionsGoToThePanelOrTheWorkbench) {
  // What action 1004 sends while setting_title and setting_url still have their empty defaults:
  // the panel is opened all the same.
  const std::string empty_setting =
      R"(SidePanel.1006 {"show_title":true,"side_panel_vm_name":"ScheduleSidePanelViewModel","url":"",)"
      R"("width":480,"window_title":""})";
  // For 1005, with_tab_bar chooses the target: true sends 1011 to the workbench, false sends 1006
  // to the page's own side panel. An empty or missing request is refused without an event, and so
  // are the codes 1000, 1002, 1003 and 1006.
  const struct {
    const char* label;
    int code;
    VariantPtr request;
    bool result;
    std::vector<std::string> seen;
  } cases[] = {
      {"browser id", 1001, MapOf({{"browser_id", Variant(12L)}}), true, {}},
      {"settings before the page sent its tab", 1004, nullptr, true, {empty_setting}},
      {"a tab",
       1005,
       MapOf({{"redirect_url", Variant("https://a.example/x")},
              {"title", Variant("审批")},
              {"with_tab_bar", Variant(true)}}),
       true,
       {R"(WorkbenchView.1011 {"redirectUrl":"https://a.example/x","title":""})"}},
      {"the own panel",
       1005,
       MapOf({{"redirect_url", Variant("https://a.example/y")},
              {"title", Variant("审批")},
              {"with_tab_bar", Variant(false)}}),
       true,
       {R"(SidePanel.1006 {"show_title":true,"side_panel_vm_name":"ScheduleSidePanelViewModel",)"
        R"("url":"https://a.example/y","width":480,"window_title":"审批"})"}},
      {"the own panel without a title",
       1005,
       MapOf({{"redirect_url", Variant("https://a.example/z")}, {"with_tab_bar", Variant(false)}}),
       true,
       {R"(SidePanel.1006 {"show_title":true,"side_panel_vm_name":"ScheduleSidePanelViewModel",)"
        R"("url":"https://a.example/z","width":480,"window_title":""})"}},
      {"an empty request", 1005, MapOf({}), false, {}},
      {"a request that is no map", 1005, std::make_shared<Variant>("https://a.example"), false, {}},
      {"no request", 1005, nullptr, false, {}},
      {"show popup", 1000, MapOf({}), false, {}},
      {"set browser id", 1002, MapOf({}), false, {}},
      {"clear", 1003, MapOf({}), false, {}},
      {"beyond", 1006, MapOf({}), false, {}},
  };
  // Result and events are checked together, so a refused action that had already told a view
  // something would fail.
  for (const auto& c : cases) {
    Log().clear();
    EXPECT_EQ(c.result, model_->actionImpl(c.code, c.request)) << c.label;
    EXPECT_EQ(c.seen, Log()) << c.label;
  }
  // The settings page of the current tab, as the page's "switch_tab" stored it.
  model_->setProperty("setting_title", std::make_shared<Variant>("日程设置"), true);
  model_->setProperty("setting_url", std::make_shared<Variant>("https://a.example/settings"), true);
  Log().clear();
  EXPECT_TRUE(model_->actionImpl(1004, nullptr));
  EXPECT_EQ(std::vector<std::string>{R"(SidePanel.1006 {"show_title":true,)"
                                     R"("side_panel_vm_name":"ScheduleSidePanelViewModel",)"
                                     R"("url":"https://a.example/settings","width":480,"window_title":"日程设置"})"},
            Log());
}

// Side pages and reminders name their addresses in the log by origin and path: queries carry tickets.
TEST_F(ScheduleViewModelTest, AddressesAreLoggedByOriginAndPathOnly) {
  // Opened before the actions, so that their log lines end up in the file read below.
  biz_testing::ScopedLogFile log;
  ASSERT_TRUE(log.opened());
  // Both targets are tried, the workbench and the side panel, since either way the address is
  // logged.
  for (bool with_tab_bar : {true, false}) {
    EXPECT_TRUE(model_->actionImpl(
        1005, MapOf({{"redirect_url", Variant("https://a.example/y;jsessionid=SECRET1?ticket=SECRET2#SECRET3")},
                     {"title", Variant("审批")},
                     {"with_tab_bar", Variant(with_tab_bar)}})));
  }
  biz::MessageBoxScheduleNotify notice = Notice("r9");
  // Puts a secret into the reminder's own address as well, which is logged on a different path
  // from the side pages.
  notice.url += "?code=SECRET4";
  OnOtherThread([notice] { Box().ScheduleNotify(notice); });
  // The reminder is handled later on the UI thread, so the test waits for its log line before
  // reading the file.
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return log.Read().find("onScheduleNotify") != std::string::npos; }));
  const std::string text = log.Read();
  // The line break right after the path shows that nothing follows it: the part from the semicolon
  // on is cut as well as query and fragment.
  EXPECT_NE(std::string::npos, text.find("审批 ###url:https://a.example/y\n")) << text;
  EXPECT_NE(std::string::npos,
            text.find("onScheduleNotify -------------------------r9https://calendar.example/event/r9日程提醒"))
      << text;
  for (const char* secret : {"SECRET1", "SECRET2", "SECRET3", "SECRET4"})
    EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
}

// Follows one reminder through its life: shown, declined in three ways, accepted, and finally
// replaced by the next to-do change.
TEST_F(ScheduleViewModelTest, AReminderFromAnotherThreadOpensTheDialogAndViewShowsTheReminderAddress) {
  OnOtherThread([] { Box().ScheduleNotify(Notice("r1")); });
  ASSERT_TRUE(cef_testing::RunUIUntil([] { return !Log().empty(); }));
  // The page's address stays out of the dialog; the times stay unsigned.
  EXPECT_EQ(std::vector<std::string>{R"(ScheduleNotifyDialog.showDialog {"end_time":1786003600000,)"
                                     R"("id":"r1","location":"三楼会议室","start_time":1786000000000,)"
                                     R"("sub_title":"sub r1","subject":"季度评审会","title":"日程提醒"})"},
            Log());
  ASSERT_EQ(1u, Reminders()->handlers.size());
  // The address before any answer, against which the declining answers are compared.
  const std::string built = Url();

  // Ignoring, or the reminder closing by itself, changes nothing.
  for (const VariantPtr& answer : {std::make_shared<Variant>(false), VariantPtr(), std::make_shared<Variant>("yes")}) {
    // Of the answers here, only a boolean true counts as "View". False, a null answer and the text
    // "yes" all leave both log and address alone.
    Log().clear();
    Reminders()->handlers[0](answer);
    EXPECT_TRUE(Log().empty()) << Json(answer);
    EXPECT_EQ(built, Url()) << Json(answer);
  }

  // "View": the bar switches to the page, whose show activates the view-model and reads the reminder's address.
  std::string url_at_show;
  // Plays the page's show from inside the bar's notify. The reminder's address must therefore be
  // set before 1017 is sent, and url_at_show proves it; setting it afterwards would satisfy only
  // the later Url check.
  Main()->child("VerticalBar")->on_notify = [this, &url_at_show](int event) {
    if (event != 1017)
      return;
    // Going inactive and active again must not rebuild the address from the counts, or the
    // reminder's page would be lost at the moment it is shown.
    model_->inactivate();
    model_->activate();
    url_at_show = Url();
  };
  Log().clear();
  Reminders()->handlers[0](std::make_shared<Variant>(true));
  EXPECT_EQ(std::vector<std::string>{"VerticalBar.1017 6"}, Log());
  EXPECT_EQ("\"https://calendar.example/event/r1\"", url_at_show);
  EXPECT_EQ("\"https://calendar.example/event/r1\"", Url());
  // The hook holds a reference to the local url_at_show and must not outlast it.
  Main()->child("VerticalBar")->on_notify = nullptr;

  // The next to-do change rebuilds the address.
  TodoChange(R"([{"appId":"one-approval","unReadNum":2}])");
  EXPECT_EQ("\"" + Address("?approvalNum=2&calendarNum=0") + "\"", Url());
}

TEST_F(ScheduleViewModelTest, ADestroyedViewModelIgnoresQueuedAndLaterChangesReminderAndAnswers) {
  // Prepared now but requested only after the view-model is gone, so the change to 4 finds no
  // listener of this page.
  Serve(kAppsPath, R"([{"appId":"one-approval","unReadNum":4}])");
  OnOtherThread([] { Box().ScheduleNotify(Notice("d1")); });
  ASSERT_TRUE(cef_testing::RunUIUntil([] { return !Log().empty(); }));
  ASSERT_EQ(1u, Reminders()->handlers.size());
  Log().clear();
  // Queued on the UI thread while the view-model lives, run after it has gone.
  OnOtherThread([] { Box().ScheduleNotify(Notice("d2")); });
  // Fixture and view each hold the view-model, so both are released. The flush that follows runs
  // the queued d2 reminder against an object that no longer exists.
  model_.reset();
  view_.reset();
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  // Changes and reminders after it has gone, and the answer to the one it showed.
  Box().GetUnreadCounts();
  // Waits for the box's request to end; otherwise the log could be empty simply because the change
  // had not come yet.
  EXPECT_TRUE(FinishRequests());
  OnOtherThread([] { Box().ScheduleNotify(Notice("d3")); });
  // The dialog still holds d1's handler. Answering "View" must neither touch the destroyed
  // view-model nor switch the bar.
  Reminders()->handlers[0](std::make_shared<Variant>(true));
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  // The message is evaluated only on failure, when the log has a first entry to show.
  EXPECT_TRUE(Log().empty()) << Log().front();
  // Shows that the silence means something: the box did take in the new count, and only the
  // view-model did not react.
  EXPECT_EQ(4u, Box().GetTodoAppUnread(biz::app_approval));
}

}  // namespace
}  // namespace client_zell
