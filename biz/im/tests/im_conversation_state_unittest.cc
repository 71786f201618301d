// Changes of one conversation: hiding and showing again, clearing, leaving, pinning with its time stamp,
// drafts, notifications, local extensions and the head of the list.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/strings/string_number_conversions.h"
#include "biz/im/tests/im_conversation_fixture.h"
#include "biz/testing/log_file.h"

namespace biz {
namespace im_test {
namespace {

using Convs = std::vector<OVXConversation>;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class ConversationStateTest : public ConversationOpsTest {
 protected:
  void SetUp() override {
    ConversationOpsTest::SetUp();
    cid_ = alice_->OpenSingle(*bob_).cid;
    ASSERT_EQ("1001:1002", cid_);
    bob_->SendText(cid_, "hello");
    alice_->Barrier();
    AttachAlice();
  }

  std::vector<std::string> ListedCids() {
    Answer<Convs> listed;
    IMConversation::Instance().GetConversations(
        100, [&listed](const Convs& convs, bool) { listed.OnSuccess()(convs); }, listed.OnFailure());
    EXPECT_TRUE(listed.Wait());
    std::vector<std::string> cids;
    for (const OVXConversation& conv : listed.value())
      cids.push_back(conv.cid);
    return cids;
  }

  bool Listed(const std::string& cid) {
    std::vector<std::string> cids = ListedCids();
    return std::find(cids.begin(), cids.end(), cid) != cids.end();
  }

  std::string cid_;
};

TEST_F(ConversationStateTest, AHiddenConversationShowsAgainWithoutAPlaceholderLeftBehind) {
  const size_t messages = davidi_testing::LocalMessages(alice_->manager, cid_).size();
  ASSERT_TRUE(Listed(cid_));

  Answer<Done> hidden;
  IMConversation::Instance().RemoveConversation(cid_, OnDone(hidden), hidden.OnFailure());
  ASSERT_TRUE(hidden.Wait());
  EXPECT_TRUE(hidden.succeeded());
  EXPECT_TRUE(hidden.on_file_thread());
  EXPECT_FALSE(Listed(cid_));

  Answer<Done> shown;
  IMConversation::Instance().ShowConversation(cid_, OnDone(shown), shown.OnFailure());
  ASSERT_TRUE(shown.Wait());
  Settle();
  EXPECT_TRUE(shown.succeeded());
  EXPECT_TRUE(shown.on_file_thread());
  EXPECT_EQ(1, shown.answers());
  EXPECT_TRUE(Listed(cid_));
  EXPECT_EQ(messages, davidi_testing::LocalMessages(alice_->manager, cid_).size());
}

TEST_F(ConversationStateTest, ShowingFailsWhenThePlaceholderCannotBeStored) {
  davidi_testing::FailNextCall("OVXMsgService::SendMessageTolocal",
                               ostrel::yorb::MakeOVXError(ostrel::yorb::OVX_ERR_DOMAIN_CLIENT, 500, "store full"));
  biz_testing::ScopedLogFile log;
  ASSERT_TRUE(log.opened());
  Answer<Done> shown;
  IMConversation::Instance().ShowConversation(cid_, OnDone(shown), shown.OnFailure());
  ASSERT_TRUE(shown.Wait());
  Settle();
  EXPECT_EQ(1, shown.answers());
  EXPECT_EQ(500, shown.error().code());
  // The show writes no line of its own.
  EXPECT_EQ(std::string::npos, log.Read().find("] ShowConversation ")) << log.Read();
}

TEST_F(ConversationStateTest, PinningAndUnpinningRecordTheTimeOfTheChange) {
  struct Case {
    bool pin;
    bool pinned_after;
  };
  for (const Case& c : {Case{true, true}, Case{false, false}}) {
    const int64_t before = NowMs();
    Answer<std::vector<int64_t>> answer;
    IMConversation::Instance().SetTopConversation(
        cid_, c.pin,
        [&answer](int64_t rank, int64_t update_at, int64_t sticky) {
          answer.OnSuccess()({rank, update_at, sticky});
        },
        answer.OnFailure());
    ASSERT_TRUE(answer.Wait());
    Settle();
    ASSERT_TRUE(answer.succeeded());
    EXPECT_TRUE(answer.on_file_thread());
    const std::vector<int64_t> got = answer.value();
    EXPECT_EQ(c.pinned_after, got[0] > 0);
    EXPECT_GE(got[1], before);
    EXPECT_EQ(c.pin ? 1 : 0, got[2]);
    OVXConversation conv = AliceConv(cid_);
    EXPECT_EQ(c.pinned_after, conv.top_rank > 0);
    int64_t stored = 0;
    ASSERT_TRUE(base::StringToInt64(conv.local_extension["updateAt"], &stored));
    EXPECT_EQ(got[1], stored);
  }
}

TEST_F(ConversationStateTest, DraftsNotificationsAndLocalExtensionsReachTheEngine) {
  struct Case {
    const char* label;
    std::function<void(Answer<Done>*)> call;
    bool on_file_thread;
    std::function<bool(const OVXConversation&)> holds;
  };
  IMConversation& facade = IMConversation::Instance();
  const Case cases[] = {
      {"draft, text first (engine thread)",
       [&](Answer<Done>* a) { facade.UpdateDraft("first draft", cid_, OnDone(*a), a->OnFailure()); }, false,
       [](const OVXConversation& c) { return c.draft == "first draft"; }},
      {"draft, cid first",
       [&](Answer<Done>* a) { facade.UpdateDraftText(cid_, "second draft", OnDone(*a), a->OnFailure()); }, true,
       [](const OVXConversation& c) { return c.draft == "second draft"; }},
      {"notifications off with 2",
       [&](Answer<Done>* a) { facade.UpdateNotificationOffStatus(cid_, 2, OnDone(*a), a->OnFailure()); }, true,
       [](const OVXConversation& c) { return c.mute_notification; }},
      {"notifications on with 0",
       [&](Answer<Done>* a) { facade.UpdateNotificationOffStatus(cid_, 0, OnDone(*a), a->OnFailure()); }, true,
       [](const OVXConversation& c) { return !c.mute_notification; }},
      {"notifications off with 1",
       [&](Answer<Done>* a) { facade.UpdateNotificationOffStatus(cid_, 1, OnDone(*a), a->OnFailure()); }, true,
       [](const OVXConversation& c) { return c.mute_notification; }},
      {"local extension (engine thread)",
       [&](Answer<Done>* a) {
         facade.UpdateLocalExtension(cid_, {{"a", "1"}}, OnDone(*a), a->OnFailure());
       },
       false,
       [](const OVXConversation& c) { return c.local_extension.count("a") && c.local_extension.at("a") == "1"; }},
      {"one local extension key",
       [&](Answer<Done>* a) {
         facade.UpdateConversationLocalExtensionField(cid_, "b", "2", OnDone(*a), a->OnFailure());
       },
       true,
       [](const OVXConversation& c) {
         return c.local_extension.count("a") && c.local_extension.count("b") && c.local_extension.at("b") == "2";
       }},
  };
  for (const Case& c : cases) {
    Answer<Done> answer;
    c.call(&answer);
    ASSERT_TRUE(answer.Wait()) << c.label;
    Settle();
    EXPECT_TRUE(answer.succeeded()) << c.label;
    EXPECT_EQ(1, answer.answers()) << c.label;
    EXPECT_EQ(c.on_file_thread, answer.on_file_thread()) << c.label;
    EXPECT_TRUE(c.holds(AliceConv(cid_))) << c.label;
  }
}

TEST_F(ConversationStateTest, AnEmptyLocalExtensionFieldIsRefusedWithoutAnEngineCall) {
  davidi_testing::HoldNextCall("OVXConvService::UpdateLocalExtensionByKeys");
  for (const auto& field : std::vector<std::pair<std::string, std::string>>{{"k", ""}, {"", "v"}}) {
    Answer<Done> answer;
    IMConversation::Instance().UpdateConversationLocalExtensionField(cid_, field.first, field.second, OnDone(answer),
                                                                     answer.OnFailure());
    ASSERT_TRUE(answer.Wait());
    EXPECT_EQ(-1, answer.error().code());
    EXPECT_EQ("failed due to param empty", answer.error().reasonA());
  }
  IMConversation::Instance().UpdateConversationLocalExtensionField(cid_, "k", "", nullptr, nullptr);
  Settle();
  EXPECT_EQ(0u, davidi_testing::HeldCallCount("OVXConvService::UpdateLocalExtensionByKeys"));
}

TEST_F(ConversationStateTest, ClearingRemovesTheMessagesAndLeavingHidesTheGroup) {
  Answer<Done> cleared;
  IMConversation::Instance().ClearConversation(cid_, OnDone(cleared), cleared.OnFailure());
  ASSERT_TRUE(cleared.Wait());
  EXPECT_TRUE(cleared.succeeded());
  EXPECT_TRUE(davidi_testing::LocalMessages(alice_->manager, cid_).empty());

  // Bob's group, which Alice leaves without waiting for an answer.
  ostrel::yorb::OVXGroupCreateGroupConvParam param;
  param.uids = {alice_->id, carol_->id};
  param.title = "bob's";
  ostrel::yorb::test_support::Outcome<OVXConversation> created;
  bob_->group->CreateGroupConversation(param, created.OnOk(), created.OnFail());
  ASSERT_TRUE(created.Wait());
  const std::string group = created.ok.last().cid;
  Settle();
  ASSERT_TRUE(Listed(group));

  IMConversation::Instance().QuitConversation(group, nullptr, nullptr);
  Settle();
  EXPECT_EQ(ostrel::yorb::CONV_STATUS_HIDE, AliceConv(group).status);
  EXPECT_FALSE(Listed(group));
  std::vector<davidi_testing::ConvRequest> leaves = Requests("OVXGroupService::Leave");
  ASSERT_EQ(1u, leaves.size());
  EXPECT_EQ("Alice Operator", leaves[0].operator_nick);
}

TEST_F(ConversationStateTest, MovingToTheHeadIsAnsweredWithAFailure) {
  struct Case {
    std::string cid;
    int code;
  };
  for (const Case& c : {Case{cid_, -static_cast<int>(BIZ_ERROR_NOT_SUPPORT)}, Case{"2001:2002", 564}}) {
    Answer<int64_t> answer;
    IMConversation::Instance().MoveToHeadConversation(c.cid, answer.OnSuccess(), answer.OnFailure());
    ASSERT_TRUE(answer.Wait()) << c.cid;
    Settle();
    EXPECT_EQ(1, answer.answers()) << c.cid;
    EXPECT_FALSE(answer.succeeded()) << c.cid;
    EXPECT_EQ(c.code, answer.error().code()) << c.cid;
    EXPECT_TRUE(answer.on_file_thread()) << c.cid;
  }
}

}  // namespace
}  // namespace im_test
}  // namespace biz
