// The prepare dialog's view-model on the local gateway: the reset of every opening, the invitation's state and
// inviter lookups and the generation that drops their late answers, a meeting started from a conversation or
// from the picker's choice, the meeting page's address read back by Python's URL parser, and the failures'
// message boxes.
#include "vonmir_mvvm/ui_vm/conference_prepare_dialog_model.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "biz/conference/orvo_conference.h"
#include "tools/gateway/gateway_envelope.h"
#include "vonmir_mvvm/helper/helper.h"
#include "vonmir_mvvm/ui_base/router.h"
#include "vonmir_mvvm/ui_vm/tests/conference_dialogs_test_fixture.h"

namespace client_zell {
namespace {

using namespace conference_prepare_dialog_mode;
using namespace conference_test;
using Service = gateway::ConferenceService;
using vm_test::Json;
using vm_test::MapOf;

// A recording view is bound to a real view-model, OpenJoin and OpenWith play the dialog's opening,
// and the tests then drive the model by action ids. Its requests go to a scripted conference
// service. Results are read from three records: the fired properties, the dialog log and the
// requests the service received. Answers run through the UI queue, so state read straight after an
// action is the state before its answer, until RunUIUntil or Settle lets the queue run. The
// request history grows through a test's loop, so cases read its last entry or compare counts,
// while the dialog log is cleared for each case.
const char* const kBound[] = {kMicphoneEnable, kCameraEnable, kHostNickName, kInviterNickName, kInviterID, kMeetingCode,
                              kInviterAvatar,  kShowMode,     kSelfID,       kConversationID,  kRequestID};

// The dialog's side: hiding inactivates, as the dialog's hide does.
class DialogStandIn : public StandInView {
 public:
  // The line is logged before inactivate runs, so the hide stands ahead of whatever the
  // inactivation causes. Inactivating moves request_id on, which is how a hide makes earlier
  // lookups stale.
  void hide() override {
    DialogLog().push_back("ConferencePrepareDialog.hide");
    if (ViewModelPtr model = viewModel())
      model->inactivate();
  }
};

// What Python's urllib.parse reads from `url`: "scheme://host/path", then "key=value" per query item, in order.
std::string ParsedByPython(const std::string& url) {
  // The single quotes keep the shell from acting on & and # in the address, so the address itself
  // must hold no single quote. The fragment is printed after " #" to expose an unescaped # in a
  // value, and keep_blank_values keeps an item with an empty value in the list.
  const std::string command =
      "/usr/bin/python3 -c \"import sys, urllib.parse as p; u = p.urlsplit(sys.argv[1]); "
      "print(u.scheme + '://' + u.netloc + u.path + ' #' + u.fragment); "
      "[print(k + '=' + v) for k, v in p.parse_qsl(u.query, keep_blank_values=True)]\" '" +
      url + "'";
  // Only standard output is read. A Python that fails to start or raises leaves the text short or
  // empty, which then fails the caller's comparison.
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return "<no python>";
  std::string out;
  // fgets takes at most 255 characters at a time, so a longer line arrives in pieces and is joined
  // again by the appends.
  char buffer[256];
  while (fgets(buffer, sizeof(buffer), pipe))
    out += buffer;
  pclose(pipe);
  return out;
}

class ConferencePrepareDialogModelTest : public ConferenceDialogsTest {
 protected:
  void SetUp() override {
    ConferenceDialogsTest::SetUp();
    // The result is unused: the call is made for what creating the singleton does, and it comes
    // before the lookup by name.
    ViewModeCreator::Instance();
    // The cast gives null both for a name the factory can't make and for an object of another
    // type. The assertion then stops the set-up before the null model is bound.
    model_ = std::dynamic_pointer_cast<ConferencePrepareDialogModel>(
        ViewModeFactory::Instance().createObject("ConferencePrepareDialogModel"));
    ASSERT_TRUE(model_);
    dialog_ = std::make_shared<DialogStandIn>();
    dialog_->Bind(model_, std::vector<std::string>(std::begin(kBound), std::end(kBound)));
  }

  void TearDown() override {
    // The base class is torn down while the view and model still exist; afterwards the view is
    // released before the model it is bound to.
    ConferenceDialogsTest::TearDown();
    dialog_.reset();
    model_.reset();
  }

  void Write(const char* name, Variant value) { model_->setProperty(name, std::make_shared<Variant>(value), true); }
  // The value comes back as JSON text: a string keeps its quotes, so an empty one reads "\"\"",
  // while numbers and booleans are bare.
  std::string Stored(const char* name) { return Json(model_->getProperty(name)); }

  // The dialog's opening in join mode: the inviter and code, loading, then the lookups.
  void OpenJoin(const std::string& code) {
    // Activation resets the code, nickname and mode, so it has to come before the writes; after
    // them it would wipe what the lookups need.
    model_->activate();
    Write(kInviterID, Variant(static_cast<long>(kInviterId)));
    Write(kInviterNickName, Variant(""));
    Write(kMeetingCode, Variant(code));
    // Mode 5 is the waiting state. The meeting lookup's answer turns it into 1 or 6, so the tests
    // take a mode still at 5 as "no answer applied".
    Write(kShowMode, Variant(5L));
    model_->action(kActionRequestInviterInfo, nullptr);
  }
  // No lookup is requested here, so unlike OpenJoin this leaves no answers on their way.
  void OpenWith(long mode, const std::string& conversation) {
    model_->activate();
    Write(kShowMode, Variant(mode));
    Write(kConversationID, Variant(conversation));
  }

  // Counts the window lines since the log was last cleared, so a caller clears the log before the
  // action it waits for.
  bool UntilWindowOpens(size_t count = 1) {
    return cef_testing::RunUIUntil([&] { return DialogCalls("ConferenceVideoView.").size() >= count; });
  }

  std::shared_ptr<ConferencePrepareDialogModel> model_;
  std::shared_ptr<DialogStandIn> dialog_;
};

TEST_F(ConferencePrepareDialogModelTest, EachOpeningResetsNinePropertiesAndTheGenerationOnlyGrows) {
  // The list is in firing order. inviter_id and request_id are bound too but missing here, because
  // an opening leaves them alone; self_id and host_nick_name are refilled from the signed-in user
  // instead of emptied.
  const std::vector<std::string> reset = {"micphone_enable=true", "camera_enable=true",  "inviter_nick_name=\"\"",
                                          "meeting_code=\"\"",    "inviter_avatar=\"\"", "show_mode=0",
                                          "conversation_id=\"\"", "self_id=\"10001\"",   "host_nick_name=\"张三\""};
  EXPECT_EQ("0", Stored(kRequestID));
  // Written before the first activation, it adds no entry to the fired list, and the 7 must still
  // be there after two openings.
  Write(kInviterID, Variant(7L));
  model_->activate();
  model_->activate();
  std::vector<std::string> twice = reset;
  // The second opening changes no value, yet its nine entries are expected again: a reset fires
  // whether or not the value differs, giving 18 entries.
  twice.insert(twice.end(), reset.begin(), reset.end());
  EXPECT_EQ(twice, dialog_->fired);
  EXPECT_EQ("7", Stored(kInviterID));
  EXPECT_EQ("0", Stored(kRequestID));

  // Hiding starts a generation and ends the prepared meeting; the toggles are stored without a redraw.
  biz::ConferenceManager::Instance().setPrepareMeetingCode("P1", true);
  dialog_->fired.clear();
  model_->action(kActionMicphone, std::make_shared<Variant>(false));
  model_->action(kActionCamera, std::make_shared<Variant>(false));
  EXPECT_TRUE(dialog_->fired.empty());
  EXPECT_EQ("false", Stored(kMicphoneEnable));
  EXPECT_EQ("false", Stored(kCameraEnable));
  model_->inactivate();
  // Two openings left the number at 0 and one hide makes it 1; the reopening below keeps 1. A
  // lookup sent before the hide belongs to 0 and no longer matches.
  EXPECT_EQ("1", Stored(kRequestID));
  EXPECT_EQ("", biz::ConferenceManager::Instance().getPrepareMeetingCode());
  EXPECT_FALSE(biz::ConferenceManager::Instance().isPrepareMeeting());
  model_->activate();
  EXPECT_EQ("1", Stored(kRequestID));
  EXPECT_EQ("true", Stored(kMicphoneEnable));
  EXPECT_FALSE(model_->actionImpl(1013, nullptr));
  EXPECT_FALSE(model_->actionImpl(1003, nullptr));
}

TEST_F(ConferencePrepareDialogModelTest, OnlyTheExactEndStateShowsTheEndAndTheInviterComesFromTheDirectory) {
  // The comparison is by whole text and case: "End", "ended" and an empty status all lead to mode
  // 1, just as "during" does, and only "end" leads to 6.
  const struct {
    const char* status;
    const char* mode;
  } cases[] = {{"end", "6"}, {"End", "1"}, {"ended", "1"}, {"", "1"}, {"during", "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    conference_->Script(
        Service::kMeetingInfoPath,
        gateway::Reply::Json(gateway::GatewayOk(R"({"meetingId":1,"meetingCode":"M1","meetingStatus":)" +
                                                gateway::JsonString(c.status) + "}")));
    // The previous case's hide left a line in the dialog log, which would break the check below
    // that a successful lookup logs nothing.
    dialog_->fired.clear();
    DialogLog().clear();
    OpenJoin("M1");
    // The state and the inviter are separate lookups, so both effects are awaited: the mode
    // leaving 5 and the avatar leaving the empty string that activation gave it.
    ASSERT_TRUE(cef_testing::RunUIUntil([&] { return Stored(kShowMode) != "5" && Stored(kInviterAvatar) != "\"\""; }));
    Settle();
    EXPECT_EQ(c.mode, Stored(kShowMode));
    // The stored mode alone would not show that the view was told, so the change must also be
    // among the fired properties.
    EXPECT_NE(dialog_->fired.end(),
              std::find(dialog_->fired.begin(), dialog_->fired.end(), std::string("show_mode=") + c.mode));
    EXPECT_EQ("\"" + std::string(kInviterNick) + "\"", Stored(kInviterNickName));
    EXPECT_EQ("\"" + std::string(kInviterMediaId) + "\"", Stored(kInviterAvatar));
    EXPECT_EQ("M1", Sent(Service::kMeetingInfoPath, "meetingCode").back());
    EXPECT_TRUE(DialogLog().empty());
    dialog_->hide();
  }
}

// The gateway knows only the meetings started there: their number shows Join; another number fails its lookup,
// which the box says while the dialog keeps waiting.
TEST_F(ConferencePrepareDialogModelTest, AnUnknownMeetingNumberFailsItsLookup) {
  // The callback below writes to this local by reference, so the test must stay in this scope
  // until the flag is set.
  biz::OrvoConference::KELUSDKGuiConfig started;
  // The callback runs on the file thread: the flag's store publishes the copy.
  std::atomic<bool> created{false};
  biz::OrvoConference::Instance().CreateMeeting(
      "周会", "",
      [&](biz::OrvoConference::KELUSDKGuiConfig& gui, biz::OrvoConference::KELUSDKMeetingConfig&) {
        started = gui;
        created = true;
      },
      [](const biz::ErrorResult&) {});
  // The table below copies the meeting code when it is built. Without this wait it could copy a
  // code that has not been filled in yet.
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return created.load(); }));
  const struct {
    std::string code;
    const char* mode;
    std::vector<std::string> shown;
  } cases[] = {
      {started.meeting_code, "1", {}},
      {"424242", "5", {ErrorBox("pc_video_conf_get_info_fail")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    DialogLog().clear();
    model_->activate();
    Write(kInviterID, Variant(static_cast<long>(kInviterId)));
    Write(kInviterNickName, Variant(""));
    Write(kMeetingCode, Variant(c.code));
    Write(kShowMode, Variant(5L));
    model_->action(kActionRequestInviterInfo, nullptr);
    // An unknown number leaves the mode at 5, so waiting for the mode alone would run out of time;
    // there the message box ends the wait.
    ASSERT_TRUE(cef_testing::RunUIUntil([&] { return Stored(kShowMode) != "5" || !DialogLog().empty(); }));
    Settle();
    EXPECT_EQ(c.mode, Stored(kShowMode));
    EXPECT_EQ(c.shown, DialogLog());
    dialog_->hide();
  }
}

TEST_F(ConferencePrepareDialogModelTest, AnswersThatArriveAfterTheUserActedAreDropped) {
  const struct {
    const char* label;
    int action;  // 0: the dialog stays open
    bool state_fails;
    std::string mode_after;
    std::string inviter_after;
    std::vector<std::string> boxes;
  } cases[] = {
      {"no action, state known", 0, false, "1", kInviterNick, {}},
      {"no action, state failed", 0, true, "5", kInviterNick, {ErrorBox("pc_video_conf_get_info_fail")}},
      {"cancel, state known", kActionCancel, false, "5", "", {}},
      {"cancel, state failed", kActionCancel, true, "5", "", {}},
      {"join, state known", kActionJoin, false, "5", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    conference_->Script(Service::kMeetingInfoPath,
                        c.state_fails ? gateway::Reply::Json(gateway::ServiceError(500, "busy"))
                                      : gateway::Reply::Json(gateway::GatewayOk(R"({"meetingStatus":"during"})")));
    DialogLog().clear();
    OpenJoin("M2");
    // The answers are queued for the UI thread, which runs them only after the action.
    if (c.action) {
      model_->action(c.action, nullptr);
    } else {
      // With no action both lookups must land: the nickname is filled, and the state lookup shows
      // either in the mode or, when it fails, in a box.
      ASSERT_TRUE(cef_testing::RunUIUntil([&] {
        return Stored(kInviterNickName) != "\"\"" &&
               (c.state_fails ? !DialogCalls("MsgBoxDialog.").empty() : Stored(kShowMode) != "5");
      }));
    }
    // After a cancel or join the late answers run here. If they were accepted, the mode would
    // leave 5, the nickname would be filled and the failed lookup would add a box.
    Settle();
    if (c.action == kActionJoin) {
      ASSERT_TRUE(UntilWindowOpens());
    }
    EXPECT_EQ(c.mode_after, Stored(kShowMode));
    EXPECT_EQ("\"" + c.inviter_after + "\"", Stored(kInviterNickName));
    EXPECT_EQ(c.boxes, DialogCalls("MsgBoxDialog."));
    dialog_->hide();
  }
}

TEST_F(ConferencePrepareDialogModelTest, StartCreatesTheMeetingWithTheOtherPartyAndInvitesTheSameMembers) {
  // The signed-in user is 10001, so "10001:10002" leaves 10002 as the other party. A group id or
  // an empty conversation names no single person, and the meeting is created with empty member
  // text.
  const struct {
    const char* conversation;
    const char* members;
  } cases[] = {{"10001:10002", "10002"}, {"g-5001", ""}, {"", ""}};
  int opened = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conversation);
    OpenWith(3, c.conversation);
    DialogLog().clear();
    model_->action(kActionStart, nullptr);
    // Read without running the UI queue, so the hide has to happen inside the action call itself,
    // ahead of any answer from the gateway.
    ASSERT_EQ("ConferencePrepareDialog.hide", DialogLog().at(0)) << "the dialog hides first";
    ASSERT_TRUE(UntilWindowOpens());
    Settle();
    ++opened;
    EXPECT_EQ(std::string(kSelfNick) + Text("pc_video_conf_start_conf_title"),
              Sent(Service::kCreatePath, "meetingName").back());
    EXPECT_EQ(c.members, Sent(Service::kCreatePath, "members").back());
    // Requests add up over the loop, so the third case must find exactly three invitations: one
    // for each start, even when the member text is empty.
    ASSERT_EQ(static_cast<size_t>(opened), RequestsTo(Service::kInvitePath).size());
    // The gateway chooses the code, so it is taken from the invitation and then required to be the
    // same in the window's arguments and in the conference manager.
    const std::string code = Sent(Service::kInvitePath, "meetingCode").back();
    EXPECT_EQ(c.members, Sent(Service::kInvitePath, "members").back());
    EXPECT_FALSE(code.empty());
    const std::vector<std::string> windows = DialogCalls("ConferenceVideoView.");
    ASSERT_EQ(1u, windows.size());
    // Position 0 makes this a prefix check; the address that follows is left out of the
    // comparison.
    EXPECT_EQ(0u, windows[0].find("ConferenceVideoView.showDialog {\"meeting_code\":\"" + code + "\",\"url\":"))
        << windows[0];
    EXPECT_EQ(code, biz::ConferenceManager::Instance().getInMeetingCode());
  }
}

TEST_F(ConferencePrepareDialogModelTest, ThePickersChoiceBecomesTheMemberText) {
  const struct {
    const char* label;
    VariantPtr result;
    const char* members;  // null: no meeting
  } cases[] = {
      {"three ids",
       MapOf({{"ids",
               Variant(Variant::Map{{"uids", Variant(Variant::Array{Variant("11"), Variant("22"), Variant("33")})}})}}),
       "11,22,33"},
      {"no ids", MapOf({{"other", Variant(1L)}}), ""},
      {"ids without uids", MapOf({{"ids", Variant(Variant::Map())}}), ""},
      {"closed without a choice", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    OpenWith(2, "$2$group");
    DialogLog().clear();
    // Earlier cases have created meetings too, so this case is judged by how far the count moves.
    const size_t created = RequestsTo(Service::kCreatePath).size();
    model_->action(kActionInviteMember, nullptr);
    const std::string url = MakeSelectedMemberUrl("$2$group", {"10001"}, 60);
    ASSERT_EQ((std::vector<std::string>{
                  "ConferencePrepareDialog.hide",
                  "SelectContactsDialog.doModal " +
                      Json(MapOf({{"url", Variant(url)}, {"window_title", Variant(Text("pc_video_conf_invite"))}}))}),
              DialogLog());
    // Calling the stored callback plays the picker closing. The dialog is already hidden and its
    // generation has moved on, yet the choice must still create a meeting.
    Pending()["SelectContactsDialog"](c.result);
    if (c.members) {
      ASSERT_TRUE(UntilWindowOpens());
      Settle();
      ASSERT_EQ(created + 1, RequestsTo(Service::kCreatePath).size());
      EXPECT_EQ(c.members, Sent(Service::kCreatePath, "members").back());
      EXPECT_EQ(c.members, Sent(Service::kInvitePath, "members").back());
    } else {
      // There is nothing to wait for when no meeting is expected, so the queue is run out first to
      // give a wrong request the chance to appear.
      Settle();
      EXPECT_EQ(created, RequestsTo(Service::kCreatePath).size());
      EXPECT_TRUE(DialogCalls("ConferenceVideoView.").empty());
    }
  }
}

TEST_F(ConferencePrepareDialogModelTest, TheMeetingPageAddressKeepsEveryValueWholeAndTheAuthCodeOutOfTheLog) {
  // The mute values are the opposite of the toggles: micphone false gives audioMute=true. The
  // third code holds &, = and #; left unescaped it would add a second AUTH_CODE item and cut the
  // query off at the fragment.
  const struct {
    const char* code;
    bool micphone;
    bool camera;
    const char* video_mute;
    const char* audio_mute;
  } cases[] = {
      {"123456", true, true, "false", "false"},
      {"123456", false, true, "false", "true"},
      {"a&AUTH_CODE=x#y", true, false, "true", "false"},
  };
  std::vector<std::string> auth_codes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    OpenJoin(c.code);
    // The toggles are set after the opening, because activation puts both back to true.
    model_->action(kActionMicphone, std::make_shared<Variant>(c.micphone));
    model_->action(kActionCamera, std::make_shared<Variant>(c.camera));
    DialogLog().clear();
    model_->action(kActionJoin, nullptr);
    ASSERT_TRUE(UntilWindowOpens());
    Settle();
    const std::string shown = DialogCalls("ConferenceVideoView.showDialog ").at(0);
    const std::string prefix = "\",\"url\":\"";
    // The logged line ends with the address followed by a quote and a brace. The cut starts after
    // the prefix, and the final 2 removes those two characters.
    const std::string url =
        shown.substr(shown.find(prefix) + prefix.size(), shown.size() - shown.find(prefix) - prefix.size() - 2);
    const std::string parsed = ParsedByPython(url);
    // The 11 is the length of the search text: a newline, nine letters and signs, and the equals
    // sign. The newline matters, since the third meeting code contains "AUTH_CODE=" after an & and
    // would otherwise match first.
    const size_t start = parsed.find("\nAUTH_CODE=") + 11;
    const std::string auth_code = parsed.substr(start, parsed.find('\n', start) - start);
    EXPECT_TRUE(conference_->IssuedAuthCode(auth_code)) << parsed;
    auth_codes.push_back(auth_code);
    // Nothing after " #" means an empty fragment, and the exact text also fixes the order of the
    // items and rules out extra ones.
    EXPECT_EQ("https://" + server_->host() + "/conference/start.html #\nm_code=" + c.code + "\nAUTH_CODE=" + auth_code +
                  "\nvideoMute=" + c.video_mute + "\naudioMute=" + c.audio_mute + "\ndeviceTest=false\n",
              parsed);
    EXPECT_EQ(c.code, biz::ConferenceManager::Instance().getInMeetingCode());
  }
  const std::string log = log_.Read();
  // The meeting page shows by its origin and path alone.
  EXPECT_NE(std::string::npos, log.find("haha video ---- https://" + server_->host() + "/conference/start.html\n"))
      << log;
  EXPECT_EQ(std::string::npos, log.find("m_code=")) << log;
  for (const std::string& auth_code : auth_codes)
    EXPECT_EQ(std::string::npos, log.find(auth_code)) << auth_code;
}

TEST_F(ConferencePrepareDialogModelTest, FailedOrDatalessAnswersShowTheirBoxAndOpenNoWindow) {
  // Both layers report success but no data comes with it, and the model has to treat that as a
  // failure like an outright refusal.
  const gateway::Reply dataless =
      gateway::Reply::Json(R"({"success":true,"content":{"success":true,"responseCode":0}})");
  const gateway::Reply refused = gateway::Reply::Json(gateway::ServiceError(500, "busy"));
  const struct {
    const char* label;
    const char* path;
    gateway::Reply reply;
    bool start;  // else join
    const char* box;
    // The last case starts a meeting: creation succeeds and the invitation goes out before the
    // auth code is refused, hence 1. A failed creation stops ahead of the invitation, and a join
    // sends none.
    size_t invites;
  } cases[] = {
      {"create without data", Service::kCreatePath, dataless, true, "pc_video_conf_create_conference_fail", 0},
      {"create refused", Service::kCreatePath, refused, true, "pc_video_conf_create_conference_fail", 0},
      {"auth code without data", Service::kAuthCodePath, dataless, false, "pc_video_conf_get_auth_code_fail", 0},
      {"auth code refused", Service::kAuthCodePath, refused, true, "pc_video_conf_get_auth_code_fail", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each endpoint is scripted again for each case, so the previous case's failure is replaced
    // and only the path under test fails.
    for (const std::string& path : Service::EndpointPaths())
      conference_->Script(path, path == c.path ? c.reply
                                               : gateway::Reply::Json(gateway::GatewayOk(
                                                     path == Service::kCreatePath     ? R"({"meetingCode":"900"})"
                                                     : path == Service::kAuthCodePath ? R"({"auth_code":"ok-code"})"
                                                                                      : "{}")));
    const size_t invites = RequestsTo(Service::kInvitePath).size();
    if (c.start)
      OpenWith(3, "10001:10002");
    else
      OpenJoin("700");
    // The join opening's lookups finish here, so the clear below removes anything they logged and
    // the box counted later belongs to the action.
    Settle();
    DialogLog().clear();
    model_->action(c.start ? kActionStart : kActionJoin, nullptr);
    ASSERT_TRUE(cef_testing::RunUIUntil([&] { return !DialogCalls("MsgBoxDialog.").empty(); }));
    // Runs on after the first box, so that a second box, a window or a further invitation would
    // still be caught.
    Settle();
    EXPECT_EQ(std::vector<std::string>{ErrorBox(c.box)}, DialogCalls("MsgBoxDialog."));
    EXPECT_TRUE(DialogCalls("ConferenceVideoView.").empty());
    EXPECT_EQ(invites + c.invites, RequestsTo(Service::kInvitePath).size());
    EXPECT_EQ("", biz::ConferenceManager::Instance().getInMeetingCode());
  }
  const std::string log = log_.Read();
  EXPECT_NE(std::string::npos, log.find("CKPWVideoConferenceServer::CreateVideoConference_IO create meeting failed."));
  EXPECT_NE(std::string::npos, log.find("GetAuthCode failed."));
}

TEST_F(ConferencePrepareDialogModelTest, AnAuthCodeFailureShowsItsBoxEvenAfterTheDialogOpenedAgain) {
  conference_->Script(Service::kMeetingInfoPath,
                      gateway::Reply::Json(gateway::GatewayOk(R"({"meetingStatus":"during"})")));
  conference_->Script(Service::kAuthCodePath, gateway::Reply::Json(gateway::ServiceError(500, "busy")));
  conference_->Script(Service::kCreatePath, gateway::Reply::Json(gateway::ServiceError(500, "busy")));
  OpenJoin("701");
  // The first opening's lookups end here; from the join on, the queue is not run until both
  // failures are on their way.
  Settle();
  model_->action(kActionJoin, nullptr);
  OpenWith(3, "");
  model_->action(kActionStart, nullptr);
  // Shown and hidden again before the answers land: the create's failure is stale, the auth code's has no
  // generation and still shows.
  OpenWith(2, "");
  // Start hides the dialog as well, but a refused create still shows its box after that hide, as
  // the test above expects. It is this further hide that makes the create's failure stale.
  dialog_->hide();
  Settle();
  EXPECT_EQ(std::vector<std::string>{ErrorBox("pc_video_conf_get_auth_code_fail")}, DialogCalls("MsgBoxDialog."));
}

TEST_F(ConferencePrepareDialogModelTest, RejectHidesAndRefusesTheMeetingCancelOnlyHides) {
  conference_->Script(Service::kMeetingInfoPath,
                      gateway::Reply::Json(gateway::GatewayOk(R"({"meetingStatus":"during"})")));
  OpenJoin("702");
  Settle();
  DialogLog().clear();
  model_->action(kActionCancel, nullptr);
  // The dialog was already hidden by the cancel, and the meeting code survives that, so the
  // refusal still carries 702. Exactly one refusal in the list shows that the cancel sent none.
  model_->action(kActionReject, nullptr);
  Settle();
  EXPECT_EQ((std::vector<std::string>{"ConferencePrepareDialog.hide", "ConferencePrepareDialog.hide"}), DialogLog());
  EXPECT_EQ(std::vector<std::string>{"702"}, Sent(Service::kRefusePath, "meetingCode"));
}

}  // namespace
}  // namespace client_zell
