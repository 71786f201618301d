// The conference page's view-model between recording dialogs and views: what each request opens, invitations
// and cancellations pushed through the real conference manager from another thread, the conference badge from
// the real message box, and a view-model destroyed while its work is still queued or while pushes arrive.
#include "vonmir_mvvm/ui_vm/conference_view_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "biz/biz_others/i18n_manager.h"
#include "biz/conference/conference_manager.h"
#include "biz/im/message_box/message_box_manager.h"
#include "biz/im/message_box/tests/signed_in_gateway_fixture.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "tools/gateway/gateway_envelope.h"
#include "vonmir_mvvm/ui_vm/tests/variant_json.h"
#include "vonmir_mvvm/ui_vm/tests/recording_view.h"

namespace client_zell {
namespace {

using vm_test::Json;
using vm_test::MapOf;

const char kReadAllPath[] = "/MsgBoxDependService/readAllMessages4App";

// Everything that reached a recording screen, in order, as "who.event json".
std::vector<std::string>& Log() {
  static std::vector<std::string> seen;
  return seen;
}
// The request maps the prepare dialog was opened with, to tell that they came unchanged.
std::vector<VariantPtr>& Opened() {
  static std::vector<VariantPtr> opened;
  return opened;
}

class RecordingView : public vm_test::RecordingView {
 public:
  explicit RecordingView(std::string name)
      : vm_test::RecordingView(std::move(name), [](const std::string& who, int event, const VariantPtr& args) {
          Log().push_back(who + "." + std::to_string(event) + " " + Json(args));
        }) {}
};

class MainController : public ViewController {
 public:
  MainController() {
    auto main = std::make_shared<RecordingView>("MainView");
    main->children["VerticalBar"] = std::make_shared<RecordingView>("VerticalBar");
    view_ = main;
  }
  void create(VariantPtr) override {}
};

class RecordingDialog : public DialogView {
 public:
  explicit RecordingDialog(std::string name) : name_(std::move(name)) {}
  using DialogView::create;
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr) override {}
  void show() override {}
  void hide() override { Log().push_back(name_ + ".hide"); }
  void dispose() override {}
  void notify(int, VariantPtr) override {}
  Info info() override { return Info(); }
  View* getChild(std::string) override { return nullptr; }
  void doModal(VariantPtr args, AlertCallback) override {
    Log().push_back(name_ + ".doModal " + Json(args));
    Opened().push_back(args);
  }
  void showDialog(VariantPtr args, AlertCallback) override { Log().push_back(name_ + ".showDialog " + Json(args)); }

 private:
  std::string name_;
};

biz::ConferenceManager& Conferences() {
  return biz::ConferenceManager::Instance();
}

std::string PrepareState() {
  return Conferences().getPrepareMeetingCode() + "|" + (Conferences().isPrepareMeeting() ? "1" : "0");
}

// Runs `push` on a thread of its own, as the business thread delivers pushes, and waits for it to end.
void OnPushThread(const std::function<void()>& push) {
  std::thread(push).join();
}

class ConferenceViewModelTest : public biz::message_box_test::SignedInGatewayTest {
 protected:
  static void SetUpTestSuite() {
    ViewRouter::Instance().getObjectFactory().registerObjectCreator("MainView",
                                                                    [] { return std::make_shared<MainController>(); });
    for (const char* name : {"ConferencePrepareDialog", "MsgBoxDialog"}) {
      const std::string dialog = name;
      DialogContainer::Instance().getObjectFactory().registerObjectCreator(
          dialog, [dialog] { return std::make_shared<RecordingDialog>(dialog); });
    }
  }

  void SetUp() override {
    SignedInGatewayTest::SetUp();
    server_->Route(kReadAllPath, gateway::Check::kGateway,
                   gateway::Reply::Json("{\"success\":true,\"content\":{\"responseCode\":0}}"));
    std::filesystem::create_directories(Path("i18n"));
    std::ofstream(Path("i18n/zh_CN.json")) << R"({"pc_error_not_impl":"暂不支持","pc_common_ok":"确定",)"
                                              R"("pc_common_close":"关闭",)"
                                              R"("pc_video_conf_already_in_meeting":"您已在会议中"})";
    ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(Path("i18n")), "zh_CN"));
    Conferences().setPrepareMeetingCode("", false);
    Conferences().setInMeetingCode("");
    MakeModel();
  }

  void TearDown() override {
    model_.reset();
    view_.reset();
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    biz::MessageBoxManager::Instance().ClearCounts();
    Conferences().setPrepareMeetingCode("", false);
    Conferences().setInMeetingCode("");
    EXPECT_TRUE(FinishRequests());
    Log().clear();
    Opened().clear();
    SignedInGatewayTest::TearDown();
  }

  // A page view bound to a new view-model, activated as the page's create does; what that showed is cleared.
  void MakeModel() {
    model_ = ConferenceViewModel::Create();
    view_ = std::make_shared<RecordingView>("ConferenceView");
    view_->bind(model_);
    model_->activate();
    Log().clear();
    Opened().clear();
  }

  // A pushed change of the conference box, from the thread the caller is on.
  static void Push(const std::string& box, int delta) {
    static int64_t order = 0;
    biz::MessageBoxManager::Instance().SetUnread(box, ++order, delta);
  }

  size_t ReadAllRequests() {
    EXPECT_TRUE(FinishRequests());
    return RequestsTo(kReadAllPath).size();
  }

  std::shared_ptr<ConferenceViewModel> model_;
  std::shared_ptr<RecordingView> view_;
};

TEST_F(ConferenceViewModelTest, EachRequestOpensWhatItsStateAllows) {
  const std::string box =
      R"(MsgBoxDialog.doModal {"content":"来电","height":180,"left_btn_txt":"确定","right_btn_txt":"关闭",)"
      R"("style":"normal","width":430,"window_title":"暂不支持"})";
  const std::string toast = R"(MainView.1007 {"message":"您已在会议中","messageType":0})";
  auto call = [] {
    return MapOf({{"type", Variant("voip_calling")},
                  {"remindMsg", Variant("来电")},
                  {"meetingCode", Variant("C1")},
                  {"inviterId", Variant(7L)},
                  {"show_mode", Variant(4L)}});
  };
  auto invitation = [] {
    return MapOf({{"type", Variant("video_conf")},
                  {"remindMsg", Variant("")},
                  {"meetingCode", Variant("C2")},
                  {"inviterId", Variant(7L)},
                  {"show_mode", Variant(4L)}});
  };
  auto create = [] { return MapOf({{"show_mode", Variant(2L)}, {"is_video_conference", Variant(true)}}); };
  auto join = [] {
    return MapOf({{"show_mode", Variant(1L)}, {"meetingCode", Variant("J1")}, {"inviterId", Variant(3L)}});
  };
  auto start = [] { return MapOf({{"show_mode", Variant(3L)}, {"conversation_id", Variant("10001:10002")}}); };
  const struct {
    const char* label;
    std::string in_meeting;
    bool preparing;  // a prepare dialog for "P0" is up
    VariantPtr request;
    std::vector<std::string> seen;  // empty for the prepare dialog opened with the request unchanged
    bool opens_prepare;
    std::string prepare_after;
  } cases[] = {
      {"a call", "", false, call(), {box}, false, "|0"},
      {"a call while a meeting is prepared", "", true, call(), {box}, false, "P0|1"},
      {"a call in a meeting", "M9", false, call(), {box}, false, "|0"},
      {"an invitation in a meeting", "M9", false, invitation(), {toast}, false, "|0"},
      {"the page's create in a meeting", "M9", false, create(), {toast}, false, "|0"},
      {"an invitation", "", false, invitation(), {}, true, "C2|1"},
      {"the page's join", "", false, join(), {}, true, "J1|1"},
      {"a start without a meeting code", "", false, start(), {}, true, "|1"},
      {"an invitation while a meeting is prepared", "", true, invitation(), {}, false, "P0|1"},
  };
  for (const auto& c : cases) {
    Conferences().setInMeetingCode(c.in_meeting);
    Conferences().setPrepareMeetingCode(c.preparing ? "P0" : "", c.preparing);
    Log().clear();
    Opened().clear();
    EXPECT_TRUE(model_->actionImpl(conference_view_mode::kActionShowPrepareView, c.request)) << c.label;
    std::vector<std::string> expected = c.seen;
    if (c.opens_prepare) {
      expected = {"ConferencePrepareDialog.doModal " + Json(c.request)};
      ASSERT_EQ(1u, Opened().size()) << c.label;
      EXPECT_EQ(c.request.get(), Opened()[0].get()) << c.label << ": the map reaches the dialog unchanged";
    }
    EXPECT_EQ(expected, Log()) << c.label;
    EXPECT_EQ(c.prepare_after, PrepareState()) << c.label;
  }
}

// A cancellation reaches the screens for the meeting being prepared only: a call leaves the prepared meeting as it
// was, so its cancellation is remembered unless its code is the one prepared.
TEST_F(ConferenceViewModelTest, PushedInvitationsOpenOnTheUIThreadAndTheirCancellationsHideThem) {
  const std::string call_box =
      R"(MsgBoxDialog.doModal {"content":"视频来电","height":180,"left_btn_txt":"确定","right_btn_txt":"关闭",)"
      R"("style":"normal","width":430,"window_title":"暂不支持"})";
  const struct {
    const char* label;
    std::function<void()> invite;
    std::string opened;
    std::string after_invite;  // the prepared meeting the invitation leaves
    std::string prepared;      // the prepared meeting when the cancellation comes
    std::function<void()> cancel;
    std::vector<std::string> hidden;
    std::string remembered;  // the cancellation kept for a later invitation
  } cases[] = {
      {"a video call",
       [] { Conferences().onNotifyVoipCalling("C5", 10002, true, "视频来电"); },
       call_box,
       "",
       "",
       [] { Conferences().onCancelVoipCalling("C5"); },
       {},
       "C5"},
      {"a video call whose code is prepared",
       [] { Conferences().onNotifyVoipCalling("C6", 10002, true, "视频来电"); },
       call_box,
       "",
       "C6",
       [] { Conferences().onCancelVoipCalling("C6"); },
       {"ConferencePrepareDialog.hide", "MsgBoxDialog.hide"},
       ""},
      {"a conference",
       [] { Conferences().onNotifyVideoConference("V1", -4); },
       R"(ConferencePrepareDialog.doModal {"inviterId":-4,"meetingCode":"V1","remindMsg":"","show_mode":4,)"
       R"("type":"video_conf"})",
       "V1",
       "V1",
       [] { Conferences().onCancelVideoConference("V1"); },
       {"ConferencePrepareDialog.hide"},
       ""},
  };
  for (const auto& c : cases) {
    Conferences().setPrepareMeetingCode("", false);
    Log().clear();
    OnPushThread(c.invite);
    ASSERT_TRUE(cef_testing::RunUIUntil([] { return !Log().empty(); })) << c.label;
    EXPECT_EQ(std::vector<std::string>{c.opened}, Log()) << c.label;
    EXPECT_EQ(c.after_invite, Conferences().getPrepareMeetingCode()) << c.label;
    Conferences().setPrepareMeetingCode(c.prepared, !c.prepared.empty());
    Log().clear();
    OnPushThread(c.cancel);
    ASSERT_TRUE(cef_testing::RunUIUntil([&] { return Log().size() >= c.hidden.size(); })) << c.label;
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    EXPECT_EQ(c.hidden, Log()) << c.label;
    if (!c.remembered.empty())
      EXPECT_TRUE(Conferences().isMeetingCanceled(c.remembered)) << c.label;
  }
}

TEST_F(ConferenceViewModelTest, ADestroyedViewModelIgnoresQueuedAndLaterPushesAndCounts) {
  view_->visible = false;
  // Queued on the UI thread while the view-model lives, run after it has gone.
  OnPushThread([] {
    Conferences().onNotifyVideoConference("D1", 1);
    Conferences().onCancelVideoConference("");
    Push(biz::communicationBox, 2);
  });
  model_.reset();
  view_.reset();
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  // Reaching the manager's and the message box's registrations after it has gone.
  OnPushThread([] {
    Conferences().onNotifyVoipCalling("D2", 1, false, "r");
    Push(biz::communicationBox, 1);
  });
  Push(biz::communicationBox, 1);
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_TRUE(Log().empty()) << Log().front();
  EXPECT_EQ("|0", PrepareState());
}

// The push thread's callbacks run while the UI thread lets the view-model go, round after round: the push
// thread only posts, so no round reads a view-model that has gone (the sanitizer build checks every read).
TEST_F(ConferenceViewModelTest, PushesRacingTheViewModelsEndReadNothingOfIt) {
  constexpr int kRounds = 300;
  for (int round = 0; round < kRounds; ++round) {
    MakeModel();
    view_->visible = false;
    // Up already: each invitation reaches the callback and is then dropped, each cancellation hides it.
    Conferences().setPrepareMeetingCode("R", true);
    std::atomic<bool> stop{false};
    std::atomic<int> pushes{0};
    std::thread pusher([&] {
      while (!stop) {
        Conferences().onNotifyVideoConference("R", 1);
        Conferences().onCancelVideoConference("R");
        Push(biz::communicationBox, 1);
        ++pushes;
      }
    });
    ASSERT_TRUE(cef_testing::RunUIUntil([&] { return pushes > 0; })) << round;
    model_.reset();
    view_.reset();
    stop = true;
    pusher.join();
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI)) << round;
    // What the gone view-model's callbacks posted finds it gone.
    Log().clear();
    Conferences().onCancelVideoConference("R");
    Push(biz::communicationBox, 1);
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI)) << round;
    EXPECT_TRUE(Log().empty()) << round << ": " << Log().front();
  }
}

TEST_F(ConferenceViewModelTest, TheBadgeShowsOnlyWhileThePageIsHidden) {
  const std::string three = R"(VerticalBar.1018 {"button_name":"button_conference","count":"3"})";
  const std::string zero = R"(VerticalBar.1018 {"button_name":"button_conference","count":"0"})";
  const size_t before = ReadAllRequests();

  view_->visible = false;
  OnPushThread([] { Push(biz::communicationBox, 3); });
  ASSERT_TRUE(cef_testing::RunUIUntil([] { return !Log().empty(); }));
  Push("workNoticeBox", 5);
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ(std::vector<std::string>{three}, Log());
  EXPECT_EQ(3u, biz::MessageBoxManager::Instance().GetUnread(biz::communicationBox));
  EXPECT_EQ(before, ReadAllRequests());

  // Visible: the box is marked read instead, and the badge is left alone.
  Log().clear();
  view_->visible = true;
  Push(biz::communicationBox, 2);
  // Every change reaches the view-model through the UI queue, also one made there.
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(0u, biz::MessageBoxManager::Instance().GetUnread(biz::communicationBox));
  EXPECT_EQ(before + 1, ReadAllRequests());

  // Showing the page marks the box read and clears the badge.
  view_->visible = false;
  Push(biz::communicationBox, 4);
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  Log().clear();
  model_->activate();
  EXPECT_EQ(std::vector<std::string>{zero}, Log());
  EXPECT_EQ(0u, biz::MessageBoxManager::Instance().GetUnread(biz::communicationBox));
  EXPECT_EQ(before + 2, ReadAllRequests());
}

TEST_F(ConferenceViewModelTest, OnlyTheRegisterAndPrepareActionsAreAnswered) {
  EXPECT_TRUE(model_->actionImpl(base_view_mode::kActionRegisterWebEvent, MapOf({{"browser_id", Variant(12L)}})));
  for (int other : {1000, 1002, 1003, 1005})
    EXPECT_FALSE(model_->actionImpl(other, MapOf({}))) << other;
  EXPECT_TRUE(Log().empty());
}

}  // namespace
}  // namespace client_zell
