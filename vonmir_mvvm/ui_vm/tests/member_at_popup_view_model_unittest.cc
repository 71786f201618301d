// The member picker's view-model: the keyword match, the choice of members and of the all-members row, and
// the rows built from the profiles the contact manager hands back.
#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "biz/contact/user_profile.h"
#include "davidi/davidi.h"
#include "vonmir_mvvm/ui_vm/member_at_popup_view_model.h"

namespace client_zell {
namespace {

// Checks three plain functions behind the picker with hand-made members and profiles, so neither
// gateway nor engine is needed. MatchKeyword decides whether a name fits the typed text,
// SelectMemberAtIds reduces the group's members to the ids on offer and the right to address
// everyone, and BuildMemberAtRows turns such ids, that right and the known profiles into rows.
// Order matters in the last two: ids keep the member order and rows keep the id order.
constexpr int64_t kOwnId = 10001;

// A keyword may occur anywhere in the name, in its full pinyin or in its initials, without regard
// to case. 张三 gives "zhangsan" and "zs": "san" is found in the first, but "zsan" is in neither, so
// initials and full syllables do not mix. 长 must also be found under its reading "zhang". Other
// characters stay in place in both forms, so "a张b" gives "azhangb" and "azb".
TEST(MemberAtMatchKeywordTest, PlainTextPinyinAndInitials) {
  struct Case {
    const char* name;
    const char* keyword;
    bool match;
  };
  const Case cases[] = {
      {"张三", "张", true},      {"张三", "zhang", true}, {"张三", "ZhangS", true}, {"张三", "san", true},
      {"张三", "zs", true},      {"张三", "ZS", true},    {"张三", "zsan", false},  {"长", "zhang", true},
      {"Tom", "tom", true},      {"Tom", "Tom", true},    {"Tom", "x", false},      {"张三", "", true},
      {"a张b", "azhangb", true}, {"a张b", "AZB", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.match, MatchKeyword(c.name, c.keyword)) << c.name << " / " << c.keyword;
}

// Ids are text in the engine's member record, which is why a test can pass "bogus" or an empty
// one.
ostrel::yorb::OVXGroupMember Member(const char* uid, ostrel::yorb::OVXGroupMemberRole role) {
  ostrel::yorb::OVXGroupMember member;
  member.cid = "g1";
  member.uid.uid = uid;
  member.role = role;
  return member;
}

TEST(MemberAtSelectIdsTest, OwnIdZeroAndUnparsableIdsLeftOutInOrder) {
  using ostrel::yorb::GROUP_MEMBER_ROLE_NORMAL;
  const std::vector<ostrel::yorb::OVXGroupMember> members = {
      Member("10003", GROUP_MEMBER_ROLE_NORMAL), Member("0", GROUP_MEMBER_ROLE_NORMAL),
      Member("bogus", GROUP_MEMBER_ROLE_NORMAL), Member("10001", GROUP_MEMBER_ROLE_NORMAL),
      Member("", GROUP_MEMBER_ROLE_NORMAL),      Member("10002", GROUP_MEMBER_ROLE_NORMAL)};
  // 10001 is the user's own id and the other three dropped ones are zero or not numbers. The two
  // left keep the order of the input, 10003 before 10002, and are not sorted.
  EXPECT_EQ((std::vector<int64_t>{10003, 10002}), SelectMemberAtIds(members, kOwnId, true).uids);
}

TEST(MemberAtSelectIdsTest, OwnRoleWithoutOtherSkippedMembers) {
  using ostrel::yorb::GROUP_MEMBER_ROLE_ADMIN;
  using ostrel::yorb::GROUP_MEMBER_ROLE_NORMAL;
  using ostrel::yorb::GROUP_MEMBER_ROLE_OWNER;
  struct Case {
    ostrel::yorb::OVXGroupMemberRole own_role;
    bool permission;
    bool can_at_all;
  };
  // The right holds if the group permits it or if the user is owner or admin; only a normal member
  // without permission is refused.
  const Case cases[] = {
      {GROUP_MEMBER_ROLE_NORMAL, true, true},
      {GROUP_MEMBER_ROLE_NORMAL, false, false},
      {GROUP_MEMBER_ROLE_OWNER, false, true},
      {GROUP_MEMBER_ROLE_ADMIN, false, true},
  };
  for (const Case& c : cases) {
    // 10003 is an owner in each round. In the second one the result must still be false, so
    // another member's role must not be taken for the user's own.
    const std::vector<ostrel::yorb::OVXGroupMember> members = {Member("10003", GROUP_MEMBER_ROLE_OWNER),
                                                               Member("10001", c.own_role),
                                                               Member("10002", GROUP_MEMBER_ROLE_NORMAL)};
    const MemberAtIds ids = SelectMemberAtIds(members, kOwnId, c.permission);
    EXPECT_EQ((std::vector<int64_t>{10003, 10002}), ids.uids);
    EXPECT_EQ(c.can_at_all, ids.can_at_all) << c.own_role << " " << c.permission;
  }
  // Not a member: the group's permission alone decides.
  EXPECT_FALSE(SelectMemberAtIds({Member("10002", GROUP_MEMBER_ROLE_NORMAL)}, kOwnId, false).can_at_all);
  EXPECT_TRUE(SelectMemberAtIds({Member("10002", GROUP_MEMBER_ROLE_NORMAL)}, kOwnId, true).can_at_all);
}

std::shared_ptr<biz::UserProfile> Profile(int64_t uid, const char* nick, const char* media, const char* tag) {
  auto profile = std::make_shared<biz::UserProfile>();
  profile->set_uid(uid);
  profile->set_nick(nick);
  profile->set_avatar_media_id(media);
  profile->set_domainTag(tag);
  return profile;
}

// Flattens rows to uid:name:avatar:on or off, then the tag, with ";" after each row, so that order
// and content are compared in one string.
std::string Rows(const Variant::Array& rows) {
  std::string text;
  for (const Variant& row : rows) {
    text += std::to_string(row.at("uid").asInt64()) + ":" + row.at("name").asConstString() + ":" +
            row.at("avatar_media_id").asConstString() + ":" + (row.at("enable").asBool() ? "on" : "off");
    // Tells a missing tag from an empty one: the all-members row has no such key and ends in
    // ":on", while a row with an empty tag ends in ":on:".
    if (row.has("queryed_domain_tag"))
      text += ":" + row.at("queryed_domain_tag").asConstString();
    text += ";";
  }
  return text;
}

TEST(MemberAtRowsTest, AllMembersRowOnlyForEmptyKeywordAndProfilelessAlwaysListed) {
  // 10003 appears twice to fix which profile counts: the later one, so the rows show Tomas with
  // m3b and not Tom.
  const std::list<std::shared_ptr<biz::UserProfile>> profiles = {
      Profile(10002, "张三", "m2", "Vonmir"), Profile(10003, "Tom", "m3", ""), Profile(10003, "Tomas", "m3b", "x")};
  const std::vector<int64_t> uids = {10003, 10002, 10004};
  struct Case {
    const char* keyword;
    bool can_at_all;
    const char* rows;
  };
  // The all-members row shows only while the keyword is empty; without the right it stays listed
  // but switched off. "所有" does not bring it back, although its name contains that text. 10004
  // stays in each result, even for "zs", because it has no real name to be matched.
  const Case cases[] = {
      {"", true,
       "10:所有人:#atall_enable:on;10003:Tomas:m3b:on:x;10002:张三:m2:on:Vonmir;"
       "10004:uid(10004):#group_avatar:on:;"},
      {"", false,
       "10:所有人:#atall_disable:off;10003:Tomas:m3b:on:x;10002:张三:m2:on:Vonmir;"
       "10004:uid(10004):#group_avatar:on:;"},
      {"zs", true, "10002:张三:m2:on:Vonmir;10004:uid(10004):#group_avatar:on:;"},
      {"所有", true, "10004:uid(10004):#group_avatar:on:;"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.rows, Rows(BuildMemberAtRows(c.keyword, c.can_at_all, "所有人", uids, profiles))) << c.keyword;
  // Alone in the group.
  EXPECT_EQ("10:所有人:#atall_enable:on;", Rows(BuildMemberAtRows("", true, "所有人", {}, {})));
  // A non-empty keyword with no ids leaves nothing at all, not even the all-members row.
  EXPECT_EQ("", Rows(BuildMemberAtRows("a", true, "所有人", {}, {})));
}

}  // namespace
}  // namespace client_zell
