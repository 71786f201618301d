// The meeting window's view-model on the local gateway: its two properties and the order they fire in, the
// action table, invitations through a recording picker with the window's browser id, a refused invitation's
// log lines and box, none once the view-model is gone, and leaving the meeting on inactivation.
#include "vonmir_mvvm/ui_vm/conference_video_view_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/gateway/gateway_envelope.h"
#include "vonmir_mvvm/helper/helper.h"
#include "vonmir_mvvm/ui_vm/tests/conference_dialogs_test_fixture.h"

namespace client_zell {
namespace {

using namespace conference_video_view_mode;
using namespace conference_test;
using Service = gateway::ConferenceService;
using vm_test::Json;
using vm_test::MapOf;

constexpr long kBrowserId = 42;

// The window's side: it answers 1013 with its browser id.
class WindowStandIn : public StandInView {
 public:
  // The value carries a function to call with the answer. It is called before notify returns, so
  // the id is known by the time the picker opens; other events and values that are no function are
  // ignored.
  void notify(int event, VariantPtr value) override {
    if (event == 1013 && value && value->isFunction())
      value->asFunction()(std::make_shared<Variant>(kBrowserId));
  }
};

// Builds the picker's result shape, {"ids":{"uids":[...]}}. An empty list still has both keys,
// which differs from a result without ids.
VariantPtr Picked(std::vector<const char*> uids) {
  Variant::Array array;
  for (const char* uid : uids)
    array.push_back(Variant(uid));
  return MapOf({{"ids", Variant(Variant::Map{{"uids", Variant(array)}})}});
}

class ConferenceVideoViewModelTest : public ConferenceDialogsTest {
 protected:
  void SetUp() override {
    ConferenceDialogsTest::SetUp();
    model_ = std::make_shared<ConferenceVideoViewModel>();
    window_ = std::make_shared<WindowStandIn>();
    window_->Bind(model_, {"url", "meeting_code"});
  }
  // One test releases the window and the model itself; resetting an empty pointer again does
  // nothing.
  void TearDown() override {
    ConferenceDialogsTest::TearDown();
    window_.reset();
    model_.reset();
  }
  void SetInfo(const std::string& code) {
    EXPECT_TRUE(model_->actionImpl(
        kActionSetInfo, MapOf({{"url", Variant("https://meeting.test/" + code)}, {"meeting_code", Variant(code)}})));
  }

  std::shared_ptr<ConferenceVideoViewModel> model_;
  std::shared_ptr<WindowStandIn> window_;
};

TEST_F(ConferenceVideoViewModelTest, SetInfoStoresBothAndFiresTheAddressFirstOnlyWhileActive) {
  SetInfo("M0");
  EXPECT_TRUE(window_->fired.empty());
  EXPECT_EQ("\"M0\"", Json(model_->getProperty("meeting_code")));
  model_->activate();
  SetInfo("M1");
  // The same values are set again on purpose: both properties fire a second time, so an unchanged
  // value is not filtered out.
  SetInfo("M1");
  EXPECT_EQ((std::vector<std::string>{"url=\"https://meeting.test/M1\"", "meeting_code=\"M1\"",
                                      "url=\"https://meeting.test/M1\"", "meeting_code=\"M1\""}),
            window_->fired);
  window_->fired.clear();
  // A missing argument and one that is no map are both refused before anything is stored, so M1
  // stays and nothing fires.
  EXPECT_FALSE(model_->actionImpl(kActionSetInfo, nullptr));
  EXPECT_FALSE(model_->actionImpl(kActionSetInfo, std::make_shared<Variant>("M2")));
  EXPECT_TRUE(window_->fired.empty());
  EXPECT_EQ("\"M1\"", Json(model_->getProperty("meeting_code")));
  for (int action : {1000, 1002, 1003, 4999, 5003})
    EXPECT_FALSE(model_->actionImpl(action, nullptr)) << action;
  // Unlike the ids in the loop above, 1001 is accepted, even without an argument, and fires no
  // property.
  EXPECT_TRUE(model_->actionImpl(1001, nullptr));
  EXPECT_TRUE(window_->fired.empty());
}

TEST_F(ConferenceVideoViewModelTest, InvitationsOpenThePickerWithTheBrowserIdAndSendItsChoice) {
  // No meeting M3 runs on the gateway: the invitation's answer is scripted.
  conference_->Script(Service::kInvitePath, gateway::Reply::Json(gateway::GatewayOk()));
  model_->activate();
  SetInfo("M3");
  // The numeric browser id 42 is expected as the text "42", and the conversation passed for the
  // address is empty.
  const std::string picker =
      "SelectContactsDialog.doModal " + Json(MapOf({{"identifier", Variant("42")},
                                                    {"url", Variant(MakeSelectedMemberUrl("", {"10001"}, 60))},
                                                    {"window_title", Variant(Text("pc_video_conf_invite"))}}));
  const struct {
    const char* label;
    VariantPtr result;
    const char* members;  // null: no invitation
  } cases[] = {
      {"two ids", Picked({"11", "22"}), "11,22"},
      {"no ids", MapOf({{"x", Variant(1L)}}), ""},
      {"an empty list", Picked({}), ""},
      {"closed", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DialogLog().clear();
    const size_t sent = RequestsTo(Service::kInvitePath).size();
    EXPECT_TRUE(model_->actionImpl(kActionInviteMember, nullptr));
    // The log is read without running the UI queue, so the picker has to open within the action
    // call.
    EXPECT_EQ(std::vector<std::string>{picker}, DialogLog());
    Pending()["SelectContactsDialog"](c.result);
    // The closed case gives no event to wait for, so the queue is run out in each case before
    // counting. A choice without ids still sends an invitation with empty members; only a null
    // result sends none.
    Settle();
    if (c.members) {
      ASSERT_EQ(sent + 1, RequestsTo(Service::kInvitePath).size());
      EXPECT_EQ("M3", Sent(Service::kInvitePath, "meetingCode").back());
      EXPECT_EQ(c.members, Sent(Service::kInvitePath, "members").back());
    } else {
      EXPECT_EQ(sent, RequestsTo(Service::kInvitePath).size());
    }
    EXPECT_TRUE(DialogCalls("MsgBoxDialog.").empty());
  }
}

TEST_F(ConferenceVideoViewModelTest, ARefusedInvitationLogsAndShowsOneBoxButNotOnceTheViewModelIsGone) {
  conference_->Script(Service::kInvitePath, gateway::Reply::Json(gateway::ServiceError(500, "busy")));
  model_->activate();
  SetInfo("M4");
  model_->actionImpl(kActionInviteMember, nullptr);
  Pending()["SelectContactsDialog"](Picked({"11"}));
  ASSERT_TRUE(cef_testing::RunUIUntil([] { return !DialogCalls("MsgBoxDialog.").empty(); }));
  // Runs on after the first box, so that a second one would be caught by the exact comparison.
  Settle();
  EXPECT_EQ(std::vector<std::string>{ErrorBox("pc_video_conf_invite_fail")}, DialogCalls("MsgBoxDialog."));
  const std::string log = log_.Read();
  EXPECT_NE(std::string::npos, log.find("InviteMeeting failed.code=500"));
  EXPECT_NE(std::string::npos, log.find(",meeting_code=M4"));
  EXPECT_NE(std::string::npos, log.find("conference inivite failed 500 busy"));

  model_->actionImpl(kActionInviteMember, nullptr);
  // The callback is copied out and called while the model lives, so the request is sent; the model
  // is then released before the UI queue runs the refusal.
  AlertCallback answer = Pending()["SelectContactsDialog"];
  answer(Picked({"12"}));
  window_.reset();
  model_.reset();
  Settle();
  // The box count stays at 1 while the request count below reaches 2: the second invitation did go
  // out, and only its box is missing.
  EXPECT_EQ(1u, DialogCalls("MsgBoxDialog.").size());
  EXPECT_EQ(2u, RequestsTo(Service::kInvitePath).size());
}

TEST_F(ConferenceVideoViewModelTest, InactivationLeavesTheMeetingAndTheEndIsOnlyLogged) {
  model_->activate();
  // Two codes are set in a row, and a single inactivation must leave none, not bring M5 back.
  biz::ConferenceManager::Instance().setInMeetingCode("M5");
  biz::ConferenceManager::Instance().setInMeetingCode("M6");
  model_->inactivate();
  EXPECT_EQ("", biz::ConferenceManager::Instance().getInMeetingCode());
  // Both calls are answered as handled. The map is logged as {code:3; }, and a missing argument
  // gets its own text in the log.
  EXPECT_TRUE(model_->actionImpl(kActionMeetingEnding, MapOf({{"code", Variant(3L)}})));
  EXPECT_TRUE(model_->actionImpl(kActionMeetingEnding, nullptr));
  const std::string log = log_.Read();
  EXPECT_NE(std::string::npos, log.find("UnImplemented Function {code:3; }"));
  EXPECT_NE(std::string::npos, log.find("UnImplemented Function pointer nullptr."));
  EXPECT_TRUE(DialogLog().empty());
}

}  // namespace
}  // namespace client_zell
