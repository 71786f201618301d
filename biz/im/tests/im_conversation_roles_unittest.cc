// Administrators, the three group permissions, the group-wide silence and the silence lists.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "biz/im/im_conversation_util.h"
#include "biz/im/tests/im_conversation_fixture.h"

namespace biz {
namespace im_test {
namespace {

using Blacklist = std::vector<ostrel::yorb::OVXGroupSilencedBlackListMemberInfo>;
using Whitelist = std::vector<ostrel::yorb::OVXGroupSilencedWhiteListMemberInfo>;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class ConversationRolesTest : public ConversationOpsTest {
 protected:
  void SetUp() override {
    ConversationOpsTest::SetUp();
    cid_ = AliceGroup({kBob, kCarol});
    ASSERT_FALSE(cid_.empty());
    Settle();
    AttachAlice();
  }

  std::pair<Blacklist, Whitelist> Silenced() {
    Answer<std::pair<Blacklist, Whitelist>> info;
    IMConversation::Instance().GetSilencedInfo(
        cid_,
        [&info](const Blacklist& black, const Whitelist& white) {
          info.OnSuccess()({black, white});
        },
        info.OnFailure());
    EXPECT_TRUE(info.Wait());
    EXPECT_TRUE(info.succeeded());
    return info.value();
  }

  std::string cid_;
};

TEST_F(ConversationRolesTest, UnacceptedSelectorsFailAfterTheLookupWithoutARequest) {
  IMConversation& facade = IMConversation::Instance();
  struct Case {
    const char* label;
    std::function<void(Answer<Done>*)> call;
    int code;
    const char* reason;
  };
  const Case cases[] = {
      {"role 1", [&](Answer<Done>* a) { facade.UpdateRoles(cid_, 1, {kBob}, OnDone(*a), a->OnFailure()); }, -1, "-1"},
      {"silence all 2",
       [&](Answer<Done>* a) { facade.UpdateConversationSilenceAll(cid_, 2, OnDone(*a), a->OnFailure()); }, -1,
       "type must be 0 or 1"},
      {"blacklist 0",
       [&](Answer<Done>* a) { facade.UpdateSilencedBlacklist(cid_, {kBob}, 0, 60, OnDone(*a), a->OnFailure()); }, -1,
       "silenceListType or silenceType err"},
      {"whitelist 3",
       [&](Answer<Done>* a) { facade.UpdateSilencedWhitelist(cid_, {kBob}, 3, OnDone(*a), a->OnFailure()); }, -1,
       "silenceListType or silenceType err"},
      {"blacklist of strangers",
       [&](Answer<Done>* a) { facade.UpdateSilencedBlacklist(cid_, {9001}, 1, 60, OnDone(*a), a->OnFailure()); }, -1,
       "-1"},
  };
  for (const Case& c : cases) {
    Answer<Done> answer;
    c.call(&answer);
    ASSERT_TRUE(answer.Wait()) << c.label;
    Settle();
    EXPECT_EQ(1, answer.answers()) << c.label;
    EXPECT_FALSE(answer.succeeded()) << c.label;
    EXPECT_EQ(c.code, answer.error().code()) << c.label;
    EXPECT_EQ(c.reason, answer.error().reasonA()) << c.label;
  }
  EXPECT_EQ(1u, davidi_testing::ConvRequests().size());  // only the group's creation
}

TEST_F(ConversationRolesTest, AdministratorsAreNamedByTheirNicks) {
  Answer<Done> granted;
  IMConversation::Instance().UpdateRoles(cid_, ostrel::yorb::GROUP_MEMBER_ROLE_ADMIN, {kBob, kCarol}, OnDone(granted),
                                         granted.OnFailure());
  ASSERT_TRUE(granted.Wait());
  ASSERT_TRUE(granted.succeeded());
  std::vector<davidi_testing::ConvRequest> adds = Requests("OVXGroupService::AddAdmins");
  ASSERT_EQ(1u, adds.size());
  ASSERT_EQ(2u, adds[0].users.size());
  EXPECT_EQ(NickOf(kBob), adds[0].users[0].nick_name);
  EXPECT_EQ(NickOf(kCarol), adds[0].users[1].nick_name);
  EXPECT_EQ("Alice Operator", adds[0].operator_nick);

  Answer<std::vector<OVXGroupMember>> admins;
  IMConversation::Instance().ListAdmins(cid_, admins.OnSuccess(), admins.OnFailure());
  ASSERT_TRUE(admins.Wait());
  EXPECT_EQ(3u, admins.value().size());

  Answer<Done> revoked;
  IMConversation::Instance().UpdateRoles(cid_, ostrel::yorb::GROUP_MEMBER_ROLE_NORMAL, {kCarol}, OnDone(revoked),
                                         revoked.OnFailure());
  ASSERT_TRUE(revoked.Wait());
  ASSERT_TRUE(revoked.succeeded());
  EXPECT_EQ(1u, Requests("OVXGroupService::RemoveAdmins").size());
  Answer<std::vector<OVXGroupMember>> after;
  IMConversation::Instance().ListAdmins(cid_, after.OnSuccess(), after.OnFailure());
  ASSERT_TRUE(after.Wait());
  EXPECT_EQ(2u, after.value().size());
}

TEST_F(ConversationRolesTest, PermissionsReadBackAsTheyWereSet) {
  IMConversation& facade = IMConversation::Instance();
  struct Case {
    const char* name;
    std::function<void(int32_t, Answer<Done>*)> set;
    int32_t value;
    int32_t stored;
  };
  auto authority = [&](int32_t v, Answer<Done>* a) { facade.UpdateAuthority(cid_, v, OnDone(*a), a->OnFailure()); };
  auto disable_read = [&](int32_t v, Answer<Done>* a) {
    facade.UpdateConversationDisableRead(cid_, v, OnDone(*a), a->OnFailure());
  };
  auto at_all = [&](int32_t v, Answer<Done>* a) {
    facade.UpdateConversationAtAllType(cid_, v, OnDone(*a), a->OnFailure());
  };
  const Case cases[] = {
      {"groupAdminPermission", authority, 2, 2}, {"atAllPermission", at_all, 3, 3},
      {"disableRead", disable_read, 1, 1},       {"disableRead", disable_read, 2, 0},
      {"disableRead", disable_read, 1, 1},       {"disableRead", disable_read, 0, 0},
  };
  for (const Case& c : cases) {
    Answer<Done> answer;
    c.set(c.value, &answer);
    ASSERT_TRUE(answer.Wait()) << c.name << c.value;
    ASSERT_TRUE(answer.succeeded()) << c.name << c.value;
    Settle();
    EXPECT_EQ(c.stored, getConvMemberPermission(AliceConv(cid_), c.name, -7)) << c.name << c.value;
  }
}

TEST_F(ConversationRolesTest, SilenceListsRoundTrip) {
  const int64_t before = NowMs();
  Answer<Done> black;
  IMConversation::Instance().UpdateSilencedBlacklist(cid_, {kBob}, 1, 600, OnDone(black), black.OnFailure());
  ASSERT_TRUE(black.Wait());
  ASSERT_TRUE(black.succeeded());
  Answer<Done> white;
  IMConversation::Instance().UpdateSilencedWhitelist(cid_, {kCarol}, 1, OnDone(white), white.OnFailure());
  ASSERT_TRUE(white.Wait());
  ASSERT_TRUE(white.succeeded());

  std::pair<Blacklist, Whitelist> lists = Silenced();
  ASSERT_EQ(1u, lists.first.size());
  EXPECT_EQ("1002", lists.first[0].uid.uid);
  EXPECT_GE(lists.first[0].end_time, before + 600 * 1000);
  ASSERT_EQ(1u, lists.second.size());
  EXPECT_EQ("1003", lists.second[0].uid.uid);
  std::vector<davidi_testing::ConvRequest> adds = Requests("OVXGroupService::AddSilencedBlacklist");
  ASSERT_EQ(1u, adds.size());
  EXPECT_EQ(600, adds[0].duration);
  EXPECT_EQ(RealNameOf(kBob), adds[0].users.at(0).nick_name);

  // Lifting carries the duration the caller gave, as it is.
  Answer<Done> unblack;
  IMConversation::Instance().UpdateSilencedBlacklist(cid_, {kBob}, 2, 42, OnDone(unblack), unblack.OnFailure());
  ASSERT_TRUE(unblack.Wait());
  ASSERT_TRUE(unblack.succeeded());
  EXPECT_EQ(42, Requests("OVXGroupService::RemoveSilencedBlacklist").at(0).duration);
  Answer<Done> unwhite;
  IMConversation::Instance().UpdateSilencedWhitelist(cid_, {kCarol}, 2, OnDone(unwhite), unwhite.OnFailure());
  ASSERT_TRUE(unwhite.Wait());
  ASSERT_TRUE(unwhite.succeeded());
  lists = Silenced();
  EXPECT_TRUE(lists.first.empty());
  EXPECT_TRUE(lists.second.empty());

  // The whole group, on and off.
  for (int32_t type : {1, 0}) {
    Answer<Done> all;
    IMConversation::Instance().UpdateConversationSilenceAll(cid_, type, OnDone(all), all.OnFailure());
    ASSERT_TRUE(all.Wait());
    ASSERT_TRUE(all.succeeded());
    Settle();
    EXPECT_EQ(type == 1, AliceConv(cid_).silence_all);
  }
}

TEST_F(ConversationRolesTest, EngineRefusalsArriveWithTheEngineCode) {
  // Bob, no administrator, may not silence anyone: the engine's refusal comes back as it is.
  IMService::Instance().SetOVXManager(bob_->manager);
  IMConversation::Instance().UnInitialize();
  IMConversation::Instance().Initialize();
  ASSERT_TRUE(FlushFileThread());
  Answer<Done> refused;
  IMConversation::Instance().UpdateSilencedBlacklist(cid_, {kCarol}, 1, 60, OnDone(refused), refused.OnFailure());
  ASSERT_TRUE(refused.Wait());
  EXPECT_EQ(ostrel::yorb::OVX_ERR_CODE_FORBIDDEN, refused.error().code());
  EXPECT_FALSE(refused.on_file_thread());
}

}  // namespace
}  // namespace im_test
}  // namespace biz
