// A group's title and icon, its members in role order and page by page, adding and removing members,
// administrators, dissolving and handing the group over.
#include <gtest/gtest.h>

#include <algorithm>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "biz/im/tests/im_conversation_fixture.h"

namespace biz {
namespace im_test {
namespace {

using Members = std::vector<OVXGroupMember>;
using Profiles = std::list<std::shared_ptr<UserProfile>>;

// Runs the facade's group operations on groups made through Alice's engine, and compares the
// answers with what the engine holds and which requests it received. ListAll and the fixture's
// AliceConv read from the engine directly, so a facade answer is checked against a second source.
// Names sent with a request come from the contact manager, so people beyond the fixture's three
// are stored with Know first, and ids left out of it serve as strangers. AttachAlice has to
// precede the facade calls that should reach the engine.
class ConversationGroupTest : public ConversationOpsTest {
 protected:
  // Alice's group with Bob and Carol.
  std::string TeamGroup(const std::string& icon = std::string()) {
    std::string cid = AliceGroup({kBob, kCarol}, "team", icon);
    // Lets the notices of the creation run out, so that they do not mix with what the test does
    // next.
    Settle();
    return cid;
  }

  Members ListAll(const std::string& cid) {
    ostrel::yorb::test_support::Outcome<Members> listed;
    alice_->group->ListAllMembers(cid, nullptr, listed.OnOk(), listed.OnFail());
    EXPECT_TRUE(listed.Wait());
    // A failed listing gives an empty vector, which then fails the caller's comparison.
    return listed.ok.size() ? listed.ok.last() : Members();
  }

  // Keeps the order of the members, so comparing the result checks the order as well as the
  // membership.
  static std::vector<std::string> Uids(const Members& members) {
    std::vector<std::string> uids;
    for (const OVXGroupMember& member : members)
      uids.push_back(member.uid.uid);
    return uids;
  }
};

TEST_F(ConversationGroupTest, MembersComePageByPageOwnerFirstThenAdministrators) {
  // A group of 50: Alice owns it, two of the others administer it.
  std::vector<int64_t> others;
  // 2001 to 2049 are 49 people; with Alice the group has 50.
  for (int64_t uid = 2001; uid <= 2049; ++uid)
    others.push_back(uid);
  Know(others);
  const std::string cid = AliceGroup(others);
  ASSERT_FALSE(cid.empty());
  ostrel::yorb::OVXGroupUpdateAdmins admins;
  admins.cid = cid;
  // Ordered by id these two would stand at positions 30 and 40, beyond the first page of 20.
  // Finding them right after the owner shows that the role decides the order.
  admins.members = {{ostrel::yorb::OVXUserId{"2030", "im.test"}, ""}, {ostrel::yorb::OVXUserId{"2040", "im.test"}, ""}};
  ostrel::yorb::test_support::Outcome<ostrel::yorb::test_support::Nothing> made;
  alice_->group->AddAdmins(admins, made.OnDone(), made.OnFail());
  ASSERT_TRUE(made.Wait());
  ASSERT_EQ(0u, made.fail.size());
  AttachAlice();

  struct Case {
    int64_t offset;
    int64_t size;
    size_t expected;
  };
  // In a group of 50, offset 0 fills a page of 20, offset 40 has only 10 left, and offset 60 lies
  // past the end. That last case is a success with an empty page, not a failure.
  const Case cases[] = {{0, 20, 20}, {40, 20, 10}, {60, 20, 0}};
  for (const Case& c : cases) {
    Answer<Members> page;
    IMConversation::Instance().ListMembers(cid, c.offset, c.size, page.OnSuccess(), page.OnFailure());
    ASSERT_TRUE(page.Wait()) << c.offset;
    ASSERT_TRUE(page.succeeded()) << c.offset;
    EXPECT_TRUE(page.on_file_thread()) << c.offset;
    const Members members = page.value();
    ASSERT_EQ(c.expected, members.size()) << c.offset;
    // The owner and both administrators fit on the first page, so roles are checked there only.
    // Its remaining 17 members must be ordinary ones.
    if (c.offset != 0)
      continue;
    EXPECT_EQ("1001", members[0].uid.uid);
    EXPECT_EQ(ostrel::yorb::GROUP_MEMBER_ROLE_OWNER, members[0].role);
    EXPECT_EQ(ostrel::yorb::GROUP_MEMBER_ROLE_ADMIN, members[1].role);
    EXPECT_EQ(ostrel::yorb::GROUP_MEMBER_ROLE_ADMIN, members[2].role);
    for (size_t i = 3; i < members.size(); ++i)
      EXPECT_EQ(ostrel::yorb::GROUP_MEMBER_ROLE_NORMAL, members[i].role);
  }

  // The pages together are the whole group, each member once.
  std::map<std::string, int> seen;
  // The offsets are 0, 20 and 40, which bring 20, 20 and 10 members.
  for (int64_t offset = 0; offset < 50; offset += 20) {
    Answer<Members> page;
    IMConversation::Instance().ListMembers(cid, offset, 20, page.OnSuccess(), page.OnFailure());
    ASSERT_TRUE(page.Wait());
    for (const OVXGroupMember& member : page.value())
      ++seen[member.uid.uid];
  }
  // Fifty different ids mean nobody is missing, and a count of 1 for each means nobody appears on
  // two pages.
  EXPECT_EQ(50u, seen.size());
  for (const auto& entry : seen)
    EXPECT_EQ(1, entry.second) << entry.first;

  // Administrators come as the engine lists them, owner included.
  Answer<Members> listed_admins;
  IMConversation::Instance().ListAdmins(cid, listed_admins.OnSuccess(), listed_admins.OnFailure());
  ASSERT_TRUE(listed_admins.Wait());
  // Alice as the owner plus 2030 and 2040.
  EXPECT_EQ(3u, listed_admins.value().size());
}

TEST_F(ConversationGroupTest, OnlyTheFirstPageWaitsForTheServersList) {
  const std::string cid = TeamGroup();
  AttachAlice();
  struct Case {
    int64_t offset;
    bool asks_server;
  };
  // The group has three members, so the page of two at offset 2 still holds one, and that page is
  // answered without the server.
  const Case cases[] = {{0, true}, {2, false}};
  for (const Case& c : cases) {
    // Holding the engine's call keeps the server's list from arriving, which makes it visible
    // whether a page depends on it.
    davidi_testing::HoldNextCall("OVXGroupService::ListAllMembers");
    Answer<Members> page;
    IMConversation::Instance().ListMembers(cid, c.offset, 2, page.OnSuccess(), page.OnFailure());
    // Waiting for the answer would not do here, since the first page must not have one yet. Settle
    // gives everything that can run the time to do so.
    Settle();
    // For offset 0 one call is held and no answer has come; for offset 2 no call was made and the
    // answer is already there.
    EXPECT_EQ(c.asks_server ? 1u : 0u, davidi_testing::HeldCallCount("OVXGroupService::ListAllMembers")) << c.offset;
    // The first page comes from the device only once the server's list is there.
    EXPECT_EQ(c.asks_server ? 0 : 1, page.answers()) << c.offset;
    davidi_testing::ReleaseHeldCalls("OVXGroupService::ListAllMembers");
    ASSERT_TRUE(page.Wait()) << c.offset;
    EXPECT_TRUE(page.succeeded()) << c.offset;
    Settle();
    // Checked again after the release, because the arriving server list must not cause a second
    // answer.
    EXPECT_EQ(1, page.answers()) << c.offset;
  }
}

TEST_F(ConversationGroupTest, AddingMembersSendsTheirRealNamesAndAnswersWithTheirProfiles) {
  const std::string cid = TeamGroup();
  User dave("1004");
  // Dave gets an engine of his own because the test later looks for the notice there. Erin, 1005,
  // exists only as a stored contact.
  ASSERT_TRUE(dave.SignIn());
  Know({1004, 1005});
  AttachAlice();

  // Bob is a member already: the engine adds only Dave and Erin, and the answer holds their profiles.
  Answer<std::pair<Members, Profiles>> added;
  IMConversation::Instance().AddMembers(
      cid, {1004, kBob, 1005},
      [&added](const Members& members, const Profiles& profiles) {
        // The facade passes two arguments while an Answer keeps one value, so they are joined in a
        // pair.
        added.OnSuccess()({members, profiles});
      },
      added.OnFailure());
  ASSERT_TRUE(added.Wait());
  ASSERT_TRUE(added.succeeded());
  EXPECT_TRUE(added.on_file_thread());
  EXPECT_EQ((std::vector<std::string>{"1004", "1005"}), Uids(added.value().first));
  std::vector<int64_t> profile_uids;
  for (const auto& profile : added.value().second)
    profile_uids.push_back(profile->uid());
  // Bob was asked for but is missing here too: the profiles follow the members actually added, not
  // the ids passed in.
  EXPECT_EQ((std::vector<int64_t>{1004, 1005}), profile_uids);
  EXPECT_TRUE(dave.conv_events->added.WaitUntil([&](const OVXConversation& c) { return c.cid == cid; }));

  std::vector<davidi_testing::ConvRequest> joins = Requests("OVXGroupService::AddMembers");
  ASSERT_EQ(1u, joins.size());
  EXPECT_EQ("Alice Operator", joins[0].operator_nick);
  // All three people go to the engine, Bob included. Leaving out those who are already members is
  // the engine's work, not the facade's.
  ASSERT_EQ(3u, joins[0].users.size());
  // The stored profiles come in the contact database's order.
  std::vector<std::string> names;
  for (const auto& user : joins[0].users)
    names.push_back(user.nick_name);
  // Sorted so that the comparison does not depend on the database's order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{RealNameOf(kBob), RealNameOf(1004), RealNameOf(1005)}), names);

  // Nobody the contact manager knows: the default failure, and no request.
  Answer<std::pair<Members, Profiles>> unknown;
  IMConversation::Instance().AddMembers(
      cid, {9001, 9002},
      [&unknown](const Members& members, const Profiles& profiles) {
        unknown.OnSuccess()({members, profiles});
      },
      unknown.OnFailure());
  ASSERT_TRUE(unknown.Wait());
  Settle();
  EXPECT_EQ(1, unknown.answers());
  EXPECT_EQ(-1, unknown.error().code());
  // The count is still 1 from the first call, so the attempt with unknown people sent nothing.
  EXPECT_EQ(1u, Requests("OVXGroupService::AddMembers").size());
}

TEST_F(ConversationGroupTest, RemovingMembersTheContactManagerDoesNotKnowFailsWithCode3) {
  const std::string cid = TeamGroup();
  AttachAlice();
  Answer<Done> unknown;
  IMConversation::Instance().RemoveMembers(cid, {9001}, OnDone(unknown), unknown.OnFailure());
  ASSERT_TRUE(unknown.Wait());
  Settle();
  EXPECT_EQ(1, unknown.answers());
  // The same situation gives -1 when adding members, so a caller cannot treat the two codes as
  // one.
  EXPECT_EQ(3, unknown.error().code());
  EXPECT_EQ("GetUserProfileByIds user_list empty", unknown.error().reasonA());
  EXPECT_TRUE(Requests("OVXGroupService::RemoveMembers").empty());

  Answer<Done> removed;
  IMConversation::Instance().RemoveMembers(cid, {kCarol}, OnDone(removed), removed.OnFailure());
  ASSERT_TRUE(removed.Wait());
  EXPECT_TRUE(removed.succeeded());
  // A removal that succeeds is not answered on the file-background thread, whereas AddMembers
  // answers there.
  EXPECT_FALSE(removed.on_file_thread());
  // Read from the engine: Carol is gone, and Alice as the owner stands before Bob.
  EXPECT_EQ((std::vector<std::string>{"1001", "1002"}), Uids(ListAll(cid)));
  EXPECT_TRUE(carol_->conv_events->kicked.WaitUntil([&](const std::string& kicked) { return kicked == cid; }));
  std::vector<davidi_testing::ConvRequest> kicks = Requests("OVXGroupService::RemoveMembers");
  ASSERT_EQ(1u, kicks.size());
  // Removal sends the real name, as adding does; handing over the group sends the nick instead.
  EXPECT_EQ(RealNameOf(kCarol), kicks[0].users.at(0).nick_name);
}

TEST_F(ConversationGroupTest, HandingTheGroupOverSendsTheNewOwnersNick) {
  const std::string cid = TeamGroup();
  // Before sign-in there is no group service: an answer at once.
  IMConversation::Instance().Initialize();
  // The facade is initialized here without Alice's engine, so the call below finds no group
  // service.
  ASSERT_TRUE(FlushFileThread());
  Answer<std::string> early;
  IMConversation::Instance().TransferGroupOwnerWithUid(cid, kBob, early.OnSuccess(), early.OnFailure());
  ASSERT_TRUE(early.Wait());
  EXPECT_EQ(-1, early.error().code());
  EXPECT_EQ("nullptr", early.error().reasonA());
  EXPECT_TRUE(early.on_file_thread());
  // Ends the early initialization, because AttachAlice initializes the facade again, this time
  // with the engine set.
  IMConversation::Instance().UnInitialize();
  AttachAlice();

  Answer<std::string> unknown;
  IMConversation::Instance().TransferGroupOwnerWithUid(cid, 9001, unknown.OnSuccess(), unknown.OnFailure());
  ASSERT_TRUE(unknown.Wait());
  // The contact manager's own failure for a user the directory does not know.
  EXPECT_EQ(-1, unknown.error().code());
  EXPECT_EQ("", unknown.error().reasonA());

  Answer<std::string> handed;
  IMConversation::Instance().TransferGroupOwnerWithUid(cid, kBob, handed.OnSuccess(), handed.OnFailure());
  ASSERT_TRUE(handed.Wait());
  Settle();
  ASSERT_TRUE(handed.succeeded());
  EXPECT_EQ(NickOf(kBob), handed.value());
  EXPECT_EQ(1, handed.answers());
  std::vector<davidi_testing::ConvRequest> owners = Requests("OVXGroupService::SetOwner");
  // Three transfers were tried and one request went out: neither the early call nor the one for an
  // unknown user reached the engine.
  ASSERT_EQ(1u, owners.size());
  // The nick in the request is the one the caller was given, nick-1002.
  EXPECT_EQ(NickOf(kBob), owners[0].users.at(0).nick_name);
  for (const OVXGroupMember& member : ListAll(cid)) {
    if (member.uid.uid == "1002") {
      EXPECT_EQ(ostrel::yorb::GROUP_MEMBER_ROLE_OWNER, member.role);
    }
  }
}

TEST_F(ConversationGroupTest, TitleIconAndDissolution) {
  // The icon given at creation becomes the group's default. The second group is made without one,
  // so that there is nothing to return to.
  const std::string with_default = TeamGroup("@default-icon");
  const std::string without_default = TeamGroup();
  AttachAlice();

  Answer<std::pair<std::string, std::string>> titled;
  IMConversation::Instance().UpdateTitle(
      "renamed", with_default,
      [&titled](const std::string& cid, const std::string& title) {
        // The callback gets the conversation id first, although UpdateTitle takes the title first.
        // UpdateIcon below has the same reversal.
        titled.OnSuccess()({cid, title});
      },
      titled.OnFailure());
  ASSERT_TRUE(titled.Wait());
  EXPECT_EQ(std::make_pair(with_default, std::string("renamed")), titled.value());
  EXPECT_EQ("renamed", AliceConv(with_default).title);

  struct Case {
    const char* label;
    std::string cid;
    std::string icon;
    bool succeeds;
    std::string icon_after;
  };
  // The cases run in this order on shared groups: the second can only show a return to
  // @default-icon because the first has replaced it with @new-icon. An empty icon asks for the
  // default.
  const Case cases[] = {
      {"new icon", with_default, "@new-icon", true, "@new-icon"},
      {"back to the default", with_default, "", true, "@default-icon"},
      {"no default to go back to", without_default, "", false, ""},
  };
  for (const Case& c : cases) {
    Answer<std::pair<std::string, std::string>> answer;
    IMConversation::Instance().UpdateIcon(
        c.icon, c.cid,
        [&answer](const std::string& cid, const std::string& icon) {
          answer.OnSuccess()({cid, icon});
        },
        answer.OnFailure());
    ASSERT_TRUE(answer.Wait()) << c.label;
    Settle();
    EXPECT_EQ(1, answer.answers()) << c.label;
    // An ASSERT, since the lines after it read either the error or the value, depending on the
    // outcome.
    ASSERT_EQ(c.succeeds, answer.succeeded()) << c.label;
    if (!c.succeeds) {
      EXPECT_EQ(-1, answer.error().code()) << c.label;
      EXPECT_EQ("no default conversation icon", answer.error().reasonA()) << c.label;
      continue;
    }
    EXPECT_EQ(c.icon_after, answer.value().second) << c.label;
    // The engine's stored record must agree with the icon that the callback reported.
    EXPECT_EQ(c.icon_after, AliceConv(c.cid).icon) << c.label;
  }

  Answer<Done> disbanded;
  // Comes last because it ends the group that the title and icon cases work on.
  IMConversation::Instance().DisbandGroup(with_default, OnDone(disbanded), disbanded.OnFailure());
  ASSERT_TRUE(disbanded.Wait());
  EXPECT_TRUE(disbanded.succeeded());
  Settle();
  // Alice's engine keeps the record of a dissolved group, so it can still be read and shows the
  // dismissed status.
  EXPECT_EQ(ostrel::yorb::CONV_STATUS_DISMISSED, AliceConv(with_default).status);
}

}  // namespace
}  // namespace im_test
}  // namespace biz
