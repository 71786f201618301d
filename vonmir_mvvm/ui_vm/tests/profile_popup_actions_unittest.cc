// The profile card's actions over the engine stand-in (Alice signed in, Bob beside her) and the directory on the
// loopback gateway: the card loaded by 1004, a message to Bob opening the conversation on the message page, the
// friend and remark calls with their properties and page events, and answers that find the view-model gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "biz/application/general_config.h"
#include "biz/im/tests/im_conversation_fixture.h"
#include "biz/pvnet/http_manager.h"
#include "biz/testing/log_file.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "vonmir_mvvm/ui_base/router.h"
#include "vonmir_mvvm/ui_vm/profile_popup_view_model.h"
#include "vonmir_mvvm/ui_vm/tests/card_lookup_route.h"
#include "vonmir_ui/testing/test_views.h"

namespace client_zell {
namespace {

using namespace profile_popup_view_mode;

// Runs the profile card's view-model against an engine and a directory and records what comes out
// on three sides: properties in fired_, page events in this receiver, and view events in im_view_.
// A test loads a card first, since the later actions work on the card on show, then starts an
// action with Act() and waits for its outcome with Fired() or a UI loop. The records pile up until
// they are cleared, so expected counts are running totals.
class PageEvents : public JsEventReceiver {
 public:
  void FireJsEvent(const std::string& name, CefRefPtr<CefListValue> arguments) override {
    // Only the first argument is read, and it has to be a dictionary. Its entries are joined to
    // the event name, as in "contact.modifyRemarks accountId=1002 remarks=Bobby".
    CefRefPtr<CefDictionaryValue> first = arguments->GetDictionary(0);
    std::string text = name;
    std::vector<CefString> keys;
    first->GetKeys(keys);
    for (const CefString& key : keys)
      text += " " + key.ToString() + "=" + first->GetString(key).ToString();
    fired.push_back(text);
  }
  std::vector<std::string> fired;
};

class ProfilePopupActionsTest : public biz::im_test::ConversationOpsTest {
 protected:
  void SetUp() override {
    ConversationOpsTest::SetUp();
    AttachAlice();
    // Bob has to be known to the directory before any test asks for his card.
    directory_->SetPerson(Bob());

    ViewModeCreator::Instance();
    main_view_ = ui_testing::Controller("MainView");
    main_view_->create(nullptr);
    im_view_ = std::make_shared<ui_testing::TestView>();
    // The message page is replaced by a bare test view under the name "IMView", so the switch that
    // ends a sent message lands in im_view_->events.
    main_view_->view()->children["IMView"] = im_view_;
    for (const char* name : {"contact.acceptFriend", "contact.modifyRemarks"})
      CefJsEventCenter::Instance().RegistrEvent(name, &page_);
    model_ = ViewModeFactory::Instance().createObject("ProfilePopupViewModel");
    for (const char* name : {"update", "error", "update_alias_success", "show_toast"}) {
      model_->bind(name, [this, name](VariantPtr, VariantPtr value) {
        fired_.push_back(std::string(name) + " " + (value ? value->dump() : std::string("<none>")));
      });
    }
    card_ = std::make_shared<ui_testing::TestView>();
    card_->bind(model_);
    card_->activate();
  }

  void TearDown() override {
    // Work already queued for the UI thread runs while the views, the model and the receiver still
    // exist; only then are they taken apart.
    cef_testing::FlushThread(TID_UI);
    // The event center is shared by the process and was given the address of a member, so the
    // registration must end before this fixture does.
    for (const char* name : {"contact.acceptFriend", "contact.modifyRemarks"})
      CefJsEventCenter::Instance().UnregistrEvent(name, &page_);
    // The main view is not owned here, so the test page is taken out of it explicitly.
    main_view_->view()->children.clear();
    card_.reset();
    model_.reset();
    ConversationOpsTest::TearDown();
  }

  static gateway::DirectoryPerson Bob() {
    gateway::DirectoryPerson bob;
    bob.account_id = kBob;
    bob.tenant_id = kTenant;
    bob.employee_code = "E1002";
    bob.account = "bob";
    bob.name = "Bob";
    return bob;
  }

  // The result says only whether the action was taken; its outcome arrives later in fired_.
  bool Act(int code, VariantPtr payload) { return model_->actionImpl(code, payload); }

  // Runs the UI thread until `count` properties fired.
  bool Fired(size_t count) {
    return cef_testing::RunUIUntil([&] { return fired_.size() >= count; });
  }

  static VariantPtr Payload(const char* key, Variant value) {
    auto payload = std::make_shared<Variant>(Variant::Map());
    (*payload)[key] = value;
    return payload;
  }

  // Loads Bob's card and then clears fired_, so a test that starts with it counts its own
  // properties from one. A find() result of 0 means that the text begins with "update ".
  void LoadBob() {
    auto payload = std::make_shared<Variant>(Variant::Map());
    (*payload)["uid"] = Variant(static_cast<long>(kBob));
    (*payload)["tenant_id"] = Variant(static_cast<long>(kTenant));
    ASSERT_TRUE(Act(kActionGetUserProfile, payload));
    ASSERT_TRUE(Fired(1));
    ASSERT_EQ(0u, fired_[0].find("update ")) << fired_[0];
    fired_.clear();
  }

  ui_testing::TestController* main_view_ = nullptr;
  std::shared_ptr<ui_testing::TestView> im_view_;
  std::shared_ptr<ui_testing::TestView> card_;
  ViewModelPtr model_;
  PageEvents page_;
  std::vector<std::string> fired_;
};

// Looking up an unknown person is still taken as an action; the failure comes as a property. With
// no card loaded there is nobody to write to, so the message action is refused outright.
TEST_F(ProfilePopupActionsTest, ACardThatCannotBeLoadedIsAnErrorAndSendMessageStaysRefused) {
  // Nobody the directory knows.
  auto payload = std::make_shared<Variant>(Variant::Map());
  (*payload)["uid"] = Variant(static_cast<long>(987654));
  (*payload)["tenant_id"] = Variant(static_cast<long>(kTenant));
  ASSERT_TRUE(Act(kActionGetUserProfile, payload));
  ASSERT_TRUE(Fired(1));
  EXPECT_EQ(0u, fired_[0].find("error {reason:")) << fired_[0];
  EXPECT_NE(std::string::npos, fired_[0].find("result:false")) << fired_[0];
  EXPECT_FALSE(Act(kActionSendMessage, nullptr));
}

TEST_F(ProfilePopupActionsTest, SendMessageOpensTheConversationWhetherFoundOrCreated) {
  LoadBob();
  const std::string cid = biz::IMConversation::MakeSingleCid(kAlice, kBob);
  // The first message creates the conversation, the second finds it; each ends in its own switch.
  for (size_t round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    // The first round's look-up misses before the creation, which says so in the one error line it writes.
    biz_testing::ScopedLogFile log;
    ASSERT_TRUE(log.opened());
    ASSERT_TRUE(Act(kActionSendMessage, nullptr));
    // Settle() is called inside the condition so that pending work moves on at each check. The
    // events are not cleared between rounds, so round 1 waits for one and round 2 for two.
    ASSERT_TRUE(cef_testing::RunUIUntil([&] {
      Settle();
      return im_view_->events.size() >= round;
    }));
    const std::string text = log.Read();
    // In round 2 the conversation exists, the look-up succeeds, and no such line is written, which
    // gives an empty level.
    EXPECT_EQ(round == 1 ? "ERROR" : "", biz_testing::LevelOfLineWith(text, "] GetConvById ")) << text;
    // No other error line.
    size_t errors = 0;
    // Starts each search one character after the last hit, so every error line is counted once and
    // the loop ends.
    for (size_t at = text.find(":ERROR:"); at != std::string::npos; at = text.find(":ERROR:", at + 1))
      ++errors;
    EXPECT_EQ(round == 1 ? 1u : 0u, errors) << text;
    EXPECT_EQ(1011, im_view_->events.back().first);
    VariantPtr record = im_view_->events.back().second;
    EXPECT_EQ(cid, record->at("cid").asConstString());
    EXPECT_FALSE(record->at("open_setting").asBool());
    EXPECT_TRUE(record->at("scroll").asBool());
    // Checked in both rounds: the conversation carries the mark whether it was just created or
    // found.
    EXPECT_EQ(1u, AliceConv(cid).local_extension.count("updateAt"));
  }
}

// The directory enciphers the card's numbers under the key both sides read from the shipped general.ini.
TEST_F(ProfilePopupActionsTest, TheCardsEncipheredNumberShowsDeciphered) {
  // The configuration must be loaded before the card is asked for, since the number is deciphered
  // with a key from it.
  ASSERT_TRUE(biz::GeneralConfig::Instance().LoadLocalConfig(std::string(VONMIR_SOURCE_DIR) + "/resources/general.ini",
                                                             biz::DISTRIBUTION));
  gateway::DirectoryPerson bob = Bob();
  bob.phone = "13900001002";
  // SetUp already entered Bob without a phone number; this enters him again with one.
  directory_->SetPerson(bob);
  auto payload = std::make_shared<Variant>(Variant::Map());
  (*payload)["uid"] = Variant(static_cast<long>(kBob));
  (*payload)["tenant_id"] = Variant(static_cast<long>(kTenant));
  ASSERT_TRUE(Act(kActionGetUserProfile, payload));
  ASSERT_TRUE(Fired(1));
  // The number is masked before it is enciphered: 13900001002 becomes 139****1002, and that is the
  // text sealed here for comparison and expected on the card.
  const std::string sealed =
      gateway::DirectoryService::EncipherNumber("139****1002", gateway::DirectoryService::ShippedProfileKey());
  ASSERT_EQ(24u, sealed.size());
  EXPECT_NE(std::string::npos, fired_[0].find("phoneNumber:139****1002;")) << fired_[0];
  // The sealed form must not appear anywhere in the record, not only be missing from the phone
  // field.
  EXPECT_EQ(std::string::npos, fired_[0].find(sealed)) << fired_[0];
}

// Ids from 2^31 would wrap to negative numbers if narrowed; the directory refuses those.
TEST_F(ProfilePopupActionsTest, AcceptingARequestWithALargeIdSucceedsAndTellsThePages) {
  LoadBob();
  // The id is 2147483653. Cut to 32 signed bits it would read as -2147483643, which the directory
  // refuses, so success shows that the full value arrived.
  ASSERT_TRUE(Act(kActionAcceptFriend, Payload("apply_id", Variant(static_cast<long>((int64_t{1} << 31) + 5)))));
  ASSERT_TRUE(Fired(1));
  // The "error" property also carries good news: result:true is what marks this as a success, not
  // the name of the property.
  EXPECT_EQ("error {reason:acceptFriendSuccess; result:true; }", fired_[0]);
  // The page event is awaited separately, because the property alone does not show that the pages
  // have been told yet.
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return !page_.fired.empty(); }));
  ASSERT_EQ(1u, page_.fired.size());
  EXPECT_EQ(0u, page_.fired[0].find("contact.acceptFriend accountId=")) << page_.fired[0];
  EXPECT_NE(std::string::npos, page_.fired[0].find("statusCode=AGREED")) << page_.fired[0];
}

TEST_F(ProfilePopupActionsTest, FriendAndRemarkAnswersReachTheCardAndThePages) {
  LoadBob();
  ASSERT_TRUE(Act(kActionAddFriend, Payload("applyMsg", Variant("hello Bob"))));
  ASSERT_TRUE(Fired(1));
  EXPECT_EQ("error {reason:addFriendSuccess; result:true; }", fired_[0]);

  ASSERT_TRUE(Act(kActionUpdateAlias, Payload("memoName", Variant("Bobby"))));
  // fired_ is not cleared within this test, so the remark is the second property and the refused
  // acceptance further down the third.
  ASSERT_TRUE(Fired(2));
  EXPECT_EQ("update_alias_success {alias:Bobby; }", fired_[1]);
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return !page_.fired.empty(); }));
  EXPECT_EQ(std::vector<std::string>({"contact.modifyRemarks accountId=1002 remarks=Bobby"}), page_.fired);
  EXPECT_EQ(std::vector<std::string>({"1002:Bobby"}), directory_->memos());

  // A refused acceptance fires no page event.
  page_.fired.clear();
  // An id of 0 is passed on and not stopped by the action itself, so Act() returns true and the
  // refusal arrives as a property with result:false.
  ASSERT_TRUE(Act(kActionAcceptFriend, Payload("apply_id", Variant(static_cast<long>(0)))));
  ASSERT_TRUE(Fired(3));
  EXPECT_EQ(0u, fired_[2].find("error {reason:")) << fired_[2];
  EXPECT_NE(std::string::npos, fired_[2].find("result:false")) << fired_[2];
  EXPECT_TRUE(page_.fired.empty());
}

// The user opens Bob's card, then Carol's; Bob's answer (a card, or a failure) comes last. The card shows Carol,
// and the friend request, the remark and the reveal go to her.
TEST_F(ProfilePopupActionsTest, AnEarlierCardsLateAnswerChangesNothingAndTheActionsGoToTheCardOnShow) {
  gateway::DirectoryPerson carol = Bob();
  carol.account_id = kCarol;
  carol.employee_code = "E1003";
  carol.account = "carol";
  carol.name = "Carol";
  directory_->SetPerson(carol);
  // Two passes, because a late failure could harm the card as much as a late success: the first
  // could put up an error, the second Bob's data.
  for (bool bob_fails : {false, true}) {
    SCOPED_TRACE(bob_fails ? "Bob's lookup fails" : "Bob's card");
    vm_test::RouteCardLookup(*gateway_, [bob_fails](int64_t asked) {
      const bool bob = asked == kBob;
      gateway::Reply reply = bob && bob_fails ? gateway::Reply::Json(gateway::ServiceError(40004, "user not found"))
                                              : vm_test::CardReply(asked, bob ? "Bob" : "Carol");
      // Only Bob's answer is held back, so Carol's overtakes it although she was asked for second.
      reply.hold = bob;
      return reply;
    });
    // Requests add up over the passes, so the wait below is for one more than there were before.
    const size_t asked = gateway_->requests().size();
    auto open = [](int64_t uid) {
      auto payload = std::make_shared<Variant>(Variant::Map());
      (*payload)["uid"] = Variant(static_cast<long>(uid));
      (*payload)["tenant_id"] = Variant(static_cast<long>(kTenant));
      return payload;
    };
    ASSERT_TRUE(Act(kActionGetUserProfile, open(kBob)));
    // Bob's request has to be at the gateway before Carol's card is opened; otherwise the order of
    // the two would not be certain.
    ASSERT_TRUE(gateway_->WaitForRequests(asked + 1, std::chrono::seconds(30)));
    ASSERT_TRUE(Act(kActionGetUserProfile, open(kCarol)));
    ASSERT_TRUE(Fired(1));
    EXPECT_EQ(0u, fired_[0].find("update ")) << fired_[0];
    EXPECT_NE(std::string::npos, fired_[0].find("uid:1003;")) << fired_[0];
    // Bob's answer now, and everything it sets off.
    gateway_->ReleaseAll();
    // The answer first has to come in, and then whatever it queues has to run. Settling on both
    // sides of the wait and flushing the UI thread covers both before the count is checked.
    Settle();
    ASSERT_TRUE(biz::HttpManager::Instance().WaitForRequests(std::chrono::seconds(30)));
    Settle();
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    // Still only Carol's update: Bob's late answer has fired neither an update nor an error.
    ASSERT_EQ(1u, fired_.size()) << fired_.back();
    fired_.clear();

    const size_t before_actions = gateway_->requests().size();
    ASSERT_TRUE(Act(kActionAddFriend, Payload("applyMsg", Variant("hi"))));
    ASSERT_TRUE(Act(kActionUpdateAlias, Payload("memoName", Variant(bob_fails ? "C2" : "C1"))));
    ASSERT_TRUE(Act(kActionFetchPropertyValue, Payload("retrieve_type", Variant("profile_phone"))));
    // Two properties are awaited for three actions. The HTTP wait that follows makes sure the
    // third request is done too before the gateway's list is read.
    ASSERT_TRUE(Fired(2));
    Settle();
    ASSERT_TRUE(biz::HttpManager::Instance().WaitForRequests(std::chrono::seconds(30)));
    // Gathers from the requests of the three actions the field that names a person. They may
    // arrive in any order, so the list is sorted before it is compared; a 1002 or E1002 in it
    // would mean that an action went to Bob.
    std::vector<std::string> people;
    const std::vector<gateway::ReceivedRequest> requests = gateway_->requests();
    for (size_t i = before_actions; i < requests.size(); ++i) {
      for (const char* field : {"appliedUserId", "contactUserId", "employeeCode"}) {
        if (!requests[i].field(field).empty())
          people.push_back(std::string(field) + "=" + requests[i].field(field));
      }
    }
    std::sort(people.begin(), people.end());
    EXPECT_EQ(std::vector<std::string>({"appliedUserId=1003", "contactUserId=1003", "employeeCode=E1003"}), people);
    fired_.clear();
  }
}

TEST_F(ProfilePopupActionsTest, AnswersAfterTheViewModelIsGoneDoNothingButTheServerKeepsTheEffect) {
  LoadBob();
  ASSERT_TRUE(Act(kActionUpdateAlias, Payload("memoName", Variant("Later"))));
  ASSERT_TRUE(Act(kActionSendMessage, nullptr));
  // The card view was bound to the model, so both references are dropped to let the model go while
  // its two actions are still under way.
  card_.reset();
  model_.reset();
  // The remark is looked for on the directory, as there is no model left to report it. Its arrival
  // shows that releasing the model did not take the request back.
  ASSERT_TRUE(cef_testing::RunUIUntil([&] {
    Settle();
    return directory_->memos().size() == 1;
  }));
  Settle();
  cef_testing::FlushThread(TID_UI);
  // The receivers in the fixture are still in place, so empty lists mean that nothing was fired,
  // not that nobody was listening.
  EXPECT_TRUE(fired_.empty());
  EXPECT_TRUE(page_.fired.empty());
  EXPECT_TRUE(im_view_->events.empty());
}

}  // namespace
}  // namespace client_zell
