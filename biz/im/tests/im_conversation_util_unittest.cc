// Conversation ids and the facts read out of conversation records.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "biz/application/app_context.h"
#include "biz/im/im_conversation_util.h"
#include "biz/im/im_user_id.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/last_user.h"

namespace biz {
namespace im_test {
namespace {

using ostrel::yorb::OVXConversation;
using ostrel::yorb::OVXUserId;

// The result keeps the order, the length and the duplicates of its input, as the second 0 shows.
// 9007199254740993 is 2^53 + 1, which a double cannot hold, so a conversion by way of floating
// point would change its last digit.
TEST(ImConversationUtilTest, EngineIdsAreDecimalUidsInTheImDomain) {
  const std::string domain = AppContext::Instance().server_information().GetImDomain();
  const std::vector<ostrel::yorb::OVXUserId> auids = UidsToAuids({-5, 0, 9007199254740993, 0});
  ASSERT_EQ(4u, auids.size());
  const char* expected[] = {"-5", "0", "9007199254740993", "0"};
  for (size_t i = 0; i < auids.size(); ++i) {
    EXPECT_EQ(expected[i], auids[i].uid);
    EXPECT_EQ(domain, auids[i].domain);
  }
  EXPECT_TRUE(UidsToAuids({}).empty());
}

TEST(ImConversationUtilTest, MakeCidPutsTheSmallerIdFirst) {
  struct Case {
    int64_t uid1;
    int64_t uid2;
    const char* cid;
  };
  // The pair is ordered by signed value: as unsigned numbers, -5 would sort after 3 and give
  // "3:-5". Both argument orders give one cid, so either side of a chat arrives at the same id,
  // and equal ids are still written twice.
  const Case cases[] = {
      {2002, 1001, "1001:2002"}, {1001, 2002, "1001:2002"}, {7, 7, "7:7"},
      {-5, 3, "-5:3"},           {3, -5, "-5:3"},           {INT64_MAX, 0, "0:9223372036854775807"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.cid, makeCid(c.uid1, c.uid2)) << c.uid1 << "," << c.uid2;
}

OVXConversation Conv(ostrel::yorb::OVXConvType type, std::vector<std::string> members, const std::string& owner) {
  OVXConversation conv;
  conv.type = type;
  for (const std::string& uid : members)
    conv.userids.push_back(OVXUserId{uid, "im.test"});
  conv.owner_uid = OVXUserId{owner, "im.test"};
  return conv;
}

// The signed-in user lives in a singleton, so the test sets it to 1001 first and resets it at the
// end. The checks in between are EXPECT, not ASSERT, so the reset also runs after a failed case
// and later tests don't inherit user 1001.
TEST(ImConversationUtilTest, PeerIsTheMemberWhoIsNotTheSignedInUser) {
  auto me = std::make_shared<LastUser>();
  me->set_user_id(1001);
  KPWAuthManager::Instance().UpdateCurrentUser(me);
  struct Case {
    const char* label;
    OVXConversation conv;
    int64_t peer;
  };
  // A single chat gives the first member that differs from 1001, so {3003, 2002} gives 3003, and a
  // chat with oneself falls back to 1001. Fewer than two members gives 0, even if the one present
  // is someone else. A group answers with its owner whatever its members, while an unknown type
  // gives 0 although an owner is set.
  const Case cases[] = {
      {"me first", Conv(ostrel::yorb::CONV_TYPE_SINGLE, {"1001", "2002"}, ""), 2002},
      {"me second", Conv(ostrel::yorb::CONV_TYPE_SINGLE, {"2002", "1001"}, ""), 2002},
      {"neither is me", Conv(ostrel::yorb::CONV_TYPE_SINGLE, {"3003", "2002"}, ""), 3003},
      {"with myself", Conv(ostrel::yorb::CONV_TYPE_SINGLE, {"1001", "1001"}, ""), 1001},
      {"one member only", Conv(ostrel::yorb::CONV_TYPE_SINGLE, {"2002"}, ""), 0},
      {"group gives its owner", Conv(ostrel::yorb::CONV_TYPE_GROUP, {"1001", "2002", "3003"}, "3003"), 3003},
      {"unknown type", Conv(ostrel::yorb::CONV_TYPE_UNKNOW, {"1001", "2002"}, "2002"), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.peer, getPearUid(c.conv)) << c.label;
  KPWAuthManager::Instance().ResetForTesting();
}

TEST(ImConversationUtilTest, LastSenderKeepsTheLeadingNumber) {
  struct Case {
    const char* sender;
    int64_t uid;
  };
  // Parsing stops at the first character that is not part of the number. A result of 0 therefore
  // stands for an empty sender as well as for text without leading digits.
  const Case cases[] = {{"", 0}, {"2002", 2002}, {"2002abc", 2002}, {"abc", 0}, {"-7", -7}};
  for (const Case& c : cases) {
    OVXConversation conv;
    conv.last_msg.sender.uid = c.sender;
    EXPECT_EQ(c.uid, getLastMsgSenderUid(conv)) << '"' << c.sender << '"';
  }
}

TEST(ImConversationUtilTest, PermissionIsTheFirstExactMatchOrTheDefault) {
  OVXConversation conv;
  // The key occurs twice with different values, so the expected 2 shows that the search stops at
  // the first entry and never reaches 5.
  conv.member_permissions = {{"atAllPermission", 2}, {"disableRead", 1}, {"atAllPermission", 5}};
  struct Case {
    const char* key;
    int default_value;
    int status;
  };
  // Keys are compared with case, so "atallpermission" finds nothing and returns the default 9. A
  // default counts only when the key is absent: "disableRead" gives its stored 1, not 0.
  const Case cases[] = {
      {"atAllPermission", 0, 2},      {"disableRead", 0, 1},     {"groupAdminPermission", 0, 0},
      {"groupAdminPermission", 3, 3}, {"atallpermission", 9, 9},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.status, getConvMemberPermission(conv, c.key, c.default_value)) << c.key;
}

TEST(ImConversationUtilTest, RetiredConversationKindsAnswerNoAndTouchNothing) {
  // The outputs start with values other than zero or empty, so that a function which merely
  // cleared them would fail the checks at the end.
  int64_t uid1 = 11, uid2 = 22;
  std::string text1 = "a", text2 = "b";
  std::wstring wide = L"w";
  EXPECT_FALSE(isSecretChat("1:2"));
  EXPECT_FALSE(isGroupChat("1:2"));
  EXPECT_FALSE(isVoidCid({"1:2"}));
  EXPECT_FALSE(isVoidCidV2("1:2"));
  EXPECT_FALSE(isMultiConv(OVXConversation()));
  EXPECT_FALSE(convertCid2Uid("1:2", uid1, uid2));
  EXPECT_FALSE(convertCid2Uid2("1:2", text1, text2));
  EXPECT_FALSE(cId2EntranceId(std::string("1:2"), text1));
  EXPECT_FALSE(cId2EntranceId(std::wstring(L"1:2"), wide));
  EXPECT_EQ("", entranceId2CId("e1"));
  EXPECT_EQ(11, uid1);
  EXPECT_EQ(22, uid2);
  EXPECT_EQ("a", text1);
  EXPECT_EQ("b", text2);
  EXPECT_EQ(L"w", wide);
}

}  // namespace
}  // namespace im_test
}  // namespace biz
