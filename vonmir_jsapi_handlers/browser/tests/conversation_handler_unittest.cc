/*
 * Checks the conversation family as a hosted page sees it: member lists, member search, the
 * conversation list and the chat page controls. The tests set up real groups and one-to-one
 * conversations through signed-in test users, open a page, call a function with its arguments
 * written as script text, and compare the JSON of the answers. Since the answers can be large or
 * unordered, many calls pass a small script function that reduces them to the part under test.
 * Standard output, the log and the events recorded by the page's host show what happened besides
 * the answer. One test skips the page and hands dictionaries straight to the search filter.
 */
#include "vonmir_jsapi_handlers/browser/conversation_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/json/json_reader.h"
#include "base/values.h"
#include "platform/cef/testing/cef_value_json.h"
#include "utility/cef_and_base_value_transformation.h"
#include "vonmir_jsapi_handlers/browser/tests/signed_in_page_test_support.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using family_testing::DirectoryEntry;
using family_testing::HasLine;
using family_testing::kCanceledAtPage;
using family_testing::kOutsidePage;
using family_testing::kUserA;
using family_testing::kUserB;
using family_testing::RefusedAnswer;
using ostrel::yorb::OVXConversation;
using ostrel::yorb::OVXUserId;
using ostrel::yorb::test_support::Outcome;
using ostrel::yorb::test_support::User;

// Adds conversation builders to the signed-in page fixture. They act as a given user, so a test
// decides who owns a group and who opens a conversation.
class ConversationFamilyTest : public family_testing::SignedInPageTest {
 protected:
  OVXUserId Id(const std::string& uid) { return OVXUserId{uid, "im.test"}; }

  // A group that `owner` makes with `others`, with its parent when given.
  std::string Group(User& owner, const std::vector<std::string>& others, const std::string& parent = std::string()) {
    // The owner is not in `others`, yet counts as a member: a group made with one other user lists
    // two.
    ostrel::yorb::OVXGroupCreateGroupConvParam param;
    for (const std::string& uid : others)
      param.uids.push_back(Id(uid));
    param.title = "team";
    // An empty parent makes a plain group. The list test passes the peer's user id here, not the
    // id of the parent conversation.
    param.parent_id = parent;
    Outcome<OVXConversation> created;
    owner.group->CreateGroupConversation(param, created.OnOk(), created.OnFail());
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a string.
    EXPECT_TRUE(created.Wait());
    // On failure the caller gets an empty id, and the test goes on with a failure already
    // recorded.
    return created.ok.size() ? created.ok.last().cid : std::string();
  }

  // The one-to-one conversation `first` opens with `second`, of business type "23".
  std::string Parent(User& first, User& second) {
    ostrel::yorb::OVXConvCreateSingleConvParam param;
    // The order is kept on purpose: the list test builds one parent with the page's user first and
    // one with that user second.
    param.uids = {first.id, second.id};
    param.biz_type = "23";
    Outcome<OVXConversation> created;
    first.conv->CreateSingleConversation(param, created.OnOk(), created.OnFail(), {});
    EXPECT_TRUE(created.Wait());
    return created.ok.size() ? created.ok.last().cid : std::string();
  }

  // Makes a script string literal. Nothing is escaped, so the text must not hold a single quote or
  // a backslash.
  static std::string Quoted(const std::string& text) { return "'" + text + "'"; }
};

// ---------------------------------------------------------------------------------------------------------------
// The pattern: dispatch, its lines, refusals.

TEST_F(ConversationFamilyTest, DispatcherLinesAndRefusalsReachThePage) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // Drops the output of opening the page, so the comparison below covers just the three calls.
  TakeOutput();
  // The page's SDK has no such function: the query as its renderer would send it.
  EXPECT_EQ(Forge(page->GetMainFrame(), "conversation", "ListMembers"),
            std::vector<std::string>{family_testing::Canceled(kForgedContext, 1)});
  // A refused function still has a row in the table: its member runs and returns false, so the
  // page gets 306 and not the cancelled answer of an unknown name.
  EXPECT_EQ(Call(page, "conversation.listGroups", ""),
            std::vector<std::string>{RefusedAnswer("vonmir.conversation.listGroups")});
  // Taken by the family but left without an answer; the empty list says that nothing has reached
  // the page, though the dispatcher reports success.
  EXPECT_EQ(Pending(page, "conversation.getIntersectingOrg", "1"), std::vector<std::string>{});
  EXPECT_EQ(TakeOutput(),
            "[jsapi][error] browser:\"vonmir.conversation.ListMembers\" not find function at OnQuery\r\n\n"
            "[jsapi][error] browser:\"vonmir.conversation.listGroups\" [falure] at OnQuery \"return false;\"\n"
            "[jsapi][info] browser:\"vonmir.conversation.getIntersectingOrg\" handled [sucessed] at OnQuery\n");
  const std::vector<std::string> logged = logs_->Take();
  // All at info severity (0); "not find function" keeps its CR LF in the log as well.
  EXPECT_TRUE(HasLine(logged,
                      "0 [jsapi][error] browser:\"vonmir.conversation.ListMembers\" not find function at "
                      "OnQuery\r\n"));
  // The text is the beginning of the line, which is enough to tell the outcomes apart.
  EXPECT_TRUE(HasLine(logged, "0 [jsapi][error] browser:\"vonmir.conversation.listGroups\" [falure] at OnQuery"));
  EXPECT_TRUE(HasLine(logged, "0 [jsapi][info] browser:\"vonmir.conversation.getIntersectingOrg\" handled"));
}

TEST_F(ConversationFamilyTest, EveryRefusedNameAndEveryBadArgumentListAnswers306ForItsPath) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // Arguments are script text placed between the call's brackets, so "" is a call with none.
  struct Case {
    const char* api;
    const char* arguments;
  } cases[] = {
      {"listGroups", "1"},
      {"listJoinGroupValidation", ""},
      {"auditJoinGroupStatus", ""},
      {"cleanJoinGroupValidationByOwner", ""},
      {"canAddGroupMember", "'c'"},
      {"getConversationRemindInfo", ""},
      {"setSendCodeContext", ""},
      {"getSendCodeContext", ""},
      {"closeSendCodeWnd", ""},
      {"openPublicGroupJoinModal", ""},
      {"getGroupAvatar", "'c'"},
      {"insertAtName2ChatInput", ""},
      {"closeGroupAnnounceTip", ""},
      {"openGroupTaskSlideWnd", ""},
      {"clearConvUnreadCount", "'c'"},
      {"showEditOnlineTip", ""},
      {"openMemberBusinessCardViewer", ""},
      {"showMemberBusinessCardTip", ""},
      {"closeMemberBusinessCardTip", ""},
      {"enterToComboForward", ""},
      {"exitComboForward", ""},
      {"listGroupsFromLocalDB", ""},
      {"closeFTFTips", ""},
      {"setAutoMessageTranslate", "true"},
      {"closeTopBar", ""},
      {"showInput", ""},
      {"interactMenuActionReport", "{}"},
      {"toggleSidebar", ""},
      {"getSidebarState", ""},
      // Served names with argument lists they cannot take; no business call is made.
      {"listMembers", "'c', 0"},
      {"listMembers", "'c', 0, 10, 1"},
      {"listMemberIds", "'c'"},
      {"listGroupAdmins", "'c', 1"},
      {"searchMember", "'c'"},
      {"searchMember", "'c', 'k', 1"},
      {"listConversations", "'0'"},
      {"getBaseConversation", ""},
      {"getBaseConversationV2", ""},
      {"activeConv", ""},
      {"activeConv", "'c'"},
  };
  // For the served names the number of values decides: listMembers is refused with two and with
  // four but served with three elsewhere, and searchMember takes two. activeConv is refused for a
  // string, as it needs an object.
  for (const Case& c : cases) {
    EXPECT_EQ(Call(page, std::string("conversation.") + c.api, c.arguments),
              std::vector<std::string>{RefusedAnswer(std::string("vonmir.conversation.") + c.api)})
        << c.api << "(" << c.arguments << ")";
  }
  // Served functions log a "web api" line when they start their work, so its absence shows that
  // the bad lists were turned away earlier.
  EXPECT_FALSE(HasLine(logs_->Take(), "web api"));
  // The two bad activeConv calls must not have reached the host either.
  EXPECT_TRUE(host(page)->events.empty());
}

TEST_F(ConversationFamilyTest, AnOutsidePageIsRefusedBeforeTheFamily) {
  // A real group of the signed-in user, so that the refusal cannot be put down to an unknown
  // conversation.
  const std::string cid = Group(*user_a_, {std::to_string(kUserB)});
  CefRefPtr<CefBrowser> outside = OpenHostedPage(kOutsidePage);
  TakeOutput();
  // The same three values go to all three functions. The answer is the cancelled one and not 306,
  // because no member of the family gets to see the query.
  for (const char* api : {"conversation.listMembers", "conversation.getActiveCid", "conversation.activeConv"})
    EXPECT_EQ(Call(outside, api, Quoted(cid) + ", 0, 10"), std::vector<std::string>{kCanceledAtPage}) << api;
  // Not even a dispatcher line is written, which shows that the query stopped before OnQuery.
  EXPECT_EQ(TakeOutput(), "");
  EXPECT_FALSE(HasLine(logs_->Take(), "ListMembers"));
  EXPECT_TRUE(host(outside)->events.empty());
}

// ---------------------------------------------------------------------------------------------------------------
// Member lists.

// Each member as "openId=profile" in sorted order: members of equal rank come in no fixed order.
const char kMemberView[] =
    "function(a) { var d = a[1]; return [d.groupMemberModelList.map(function(m, i) {"
    "  var p = d.profileModelList[i];"
    "  return m.openIdEx.openId + '@' + m.extension.domain + '/' + m.role + '=' +"
    "      (p.uid ? p.uid + ':' + p.displayName + ':' + p.aliasName + ':' + p.domain_code : JSON.stringify(p)); })"
    "  .sort(), d.profileModelList.length]; }";

TEST_F(ConversationFamilyTest, FullMemberListKeepsPlaceholdersInOrderAndMarksZellZellDomains) {
  // An entry holds the user id, the name, the name's pinyin with syllables parted by "^" and,
  // optionally, a domain code; without a code the profile shows "local".
  SetDirectory({{kUserA, "Alice", "a^li^si"}, {kUserB, "Bob", "bao^bo", "zellzell"}});
  // Four members with the owner, of two odd kinds: 10077 has no directory entry and "x" is not a
  // number.
  const std::string cid = Group(*user_a_, {std::to_string(kUserB), "10077", "x"});
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  const std::vector<std::string> answers =
      Call(page, "conversation.listMembers", Quoted(cid) + ", 0, 10", 1, kMemberView);
  // 10077 stays as a placeholder with empty names, so that both lists keep the same index for a
  // member; "x" is left out, which makes the count 3. Role 1 is the owner and 3 an ordinary
  // member. Bob's domain becomes zellzell because of his directory entry, while the other two keep
  // im.test.
  EXPECT_EQ(answers,
            std::vector<std::string>{R"([["10001@im.test/1=10001:Alice::local","10002@zellzell/3=10002:Bob::zellzell",)"
                                     R"("10077@im.test/3={\"aliasName\":\"\",\"displayName\":\"\"}"],3])"});
  // The owner comes first, with his profile.
  EXPECT_EQ(Call(page, "conversation.listMembers", Quoted(cid) + ", 0, 10", 1,
                 "function(a) { return [a[1].profileModelList[0].uid, a[1].groupMemberModelList[0].role]; }"),
            std::vector<std::string>{R"(["10001",1])"});
  const std::vector<std::string> logged = logs_->Take();
  EXPECT_TRUE(
      HasLine(logged, "[im_conversation][im_list_member] web api ListMembers arg: cid=" + cid + ", offset=0, size=10"));
}

TEST_F(ConversationFamilyTest, PagesOfMembersFollowOffsetAndSize) {
  // Three members with the owner, so offset 1 leaves two and offset 3 or more leaves none.
  const std::string cid = Group(*user_a_, {std::to_string(kUserB), "10077"});
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // Takes the length of both lists, since a page of members is usable only while they run in
  // parallel.
  const char kSizes[] = "function(a) { return [a[1].profileModelList.length, a[1].groupMemberModelList.length]; }";
  struct Case {
    const char* offset_and_size;
    const char* sizes;
  } cases[] = {{"0, 10", "[3,3]"}, {"1, 10", "[2,2]"}, {"1, 1", "[1,1]"}, {"3, 10", "[0,0]"}, {"9, 10", "[0,0]"}};
  // An offset at or past the end gives empty lists, not an error: "9, 10" answers the same as "3,
  // 10".
  for (const Case& c : cases) {
    EXPECT_EQ(Call(page, "conversation.listMembers", Quoted(cid) + ", " + c.offset_and_size, 1, kSizes),
              std::vector<std::string>{c.sizes})
        << c.offset_and_size;
  }
  // No members at all comes at once, without asking the directory.
  FailDirectory(500);
  // The directory is set to fail at this point, so an answer without an error shows that offset 5
  // in a group of three asks nothing of it.
  EXPECT_EQ(Call(page, "conversation.listMembers", Quoted(cid) + ", 5, 10"),
            std::vector<std::string>{R"([null,{"groupMemberModelList":[],"profileModelList":[]}])"});
  // The conversation service's failure, with its code and reason.
  EXPECT_EQ(Call(page, "conversation.listMembers", "'no-such-group', 0, 10"),
            std::vector<std::string>{R"([{"code":404,"message":"conversation not found"}])"});
}

TEST_F(ConversationFamilyTest, LightMemberListHoldsOnlyMembersWithProfilesAndWholeIds) {
  // Cut to 32 bits the id would turn into 705032704, so the expected output would catch a
  // narrowing anywhere on its way to the page.
  const int64_t kWide = 5000000000;  // beyond 32 bits
  SetDirectory({{kUserA, "Alice", ""}, {kUserB, "Bob", ""}, {kWide, "Wide", ""}});
  // Five members with the owner. 10077 and "x" have no profile, and unlike the full list this one
  // drops both, leaving three.
  const std::string cid = Group(*user_a_, {std::to_string(kUserB), std::to_string(kWide), "10077", "x"});
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  const std::vector<std::string> answers =
      Call(page, "conversation.listMemberIds", Quoted(cid) + ", 0, 10", 1,
           "function(a) { var d = a[1]; return d.profileModelList.map(function(p, i) {"
           "  var m = d.groupMemberModelList[i];"
           "  return [p.uid, m.openIdEx.openId, m.openIdEx.tag, m.role, JSON.stringify(m.extension),"
           "          JSON.stringify(m.groupNickModel)]; }).sort(); }");
  // The light form has the uid as a number where the full form has a string. Tag, role, extension
  // and group nick are the same fixed values for all three, so even the owner shows role 0 and not
  // 1.
  EXPECT_EQ(answers,
            std::vector<std::string>{R"([[10001,"10001","-1",0,"{}","{\"groupNick\":\"\",\"tag\":\"0\"}"],)"
                                     R"([10002,"10002","-1",0,"{}","{\"groupNick\":\"\",\"tag\":\"0\"}"],)"
                                     R"([5000000000,"5000000000","-1",0,"{}","{\"groupNick\":\"\",\"tag\":\"0\"}"]])"});
}

TEST_F(ConversationFamilyTest, AdministratorsComeInTheFullForm) {
  const std::string cid = Group(*user_a_, {std::to_string(kUserB)});
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // Bob is an ordinary member and is left out, so one entry remains. The test sets no directory of
  // its own; Alice's profile comes from the fixture's.
  EXPECT_EQ(Call(page, "conversation.listGroupAdmins", Quoted(cid), 1, kMemberView),
            std::vector<std::string>{R"([["10001@im.test/1=10001:Alice::local"],1])"});
}

TEST_F(ConversationFamilyTest, AFailedDirectoryLookupAnswersTheErrorList) {
  FailDirectory(500);
  const std::string cid = Group(*user_a_, {std::to_string(kUserB)});
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // Compares types and not values, since the code and message come from the failed lookup. A
  // success has null as its first item and would show false in the second place.
  const char kErrorShape[] =
      "function(a) { return [a.length, a[0] !== null && typeof a[0].code, typeof a[0].message]; }";
  for (const char* api : {"conversation.listMembers", "conversation.listMemberIds"})
    EXPECT_EQ(Call(page, api, Quoted(cid) + ", 0, 10", 1, kErrorShape),
              std::vector<std::string>{R"([1,"number","string"])"})
        << api;
  // Search lists the members before it filters them, so it fails through the same lookup.
  EXPECT_EQ(Call(page, "conversation.searchMember", Quoted(cid) + ", 'a'", 1, kErrorShape),
            std::vector<std::string>{R"([1,"number","string"])"});
  EXPECT_TRUE(HasLine(
      logs_->Take(), "[im_conversation][im_list_member] InternalListMember, call GetUserProfileByIds biz fail, err: "));
}

TEST_F(ConversationFamilyTest, AFailedMemberListAnswersTheServicesCodeAndReason) {
  ostrel::yorb::OVXError away;
  away.code = 503;
  away.reason = "members away";
  // Armed before the group is made, so the test relies on neither the creation nor the opening of
  // the page listing members; the failure has to be left for the call under test.
  davidi_testing::FailNextCall("OVXGroupService::ListLocalMembers", away);
  const std::string cid = Group(*user_a_, {std::to_string(kUserB)});
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  const std::vector<std::string> answers = Call(page, "conversation.listMembers", Quoted(cid) + ", 0, 10");
  ASSERT_EQ(answers.size(), 1u);
  // Just the code is looked for; the rest of the answer appears in the failure message and is not
  // compared.
  EXPECT_NE(answers[0].find(R"("code":503)"), std::string::npos) << answers[0];
  EXPECT_TRUE(
      HasLine(logs_->Take(), "[im_conversation][im_list_group_memeber] web api ListMembers failure, reasion: "));
}

// ---------------------------------------------------------------------------------------------------------------
// Member search.

TEST_F(ConversationFamilyTest, SearchFindsMembersByNameTheirPinyinAndNickPinyin) {
  // Two users share one sound by different ways: 20001 has the Chinese name and no pinyin entry,
  // while 20002 has a Latin name and the pinyin "zhang^san".
  SetDirectory(
      {{kUserA, "Alice", "a^li^si"}, {kUserB, "Bob", "bao^bo"}, {20001, "张三", ""}, {20002, "Zed", "zhang^san"}});
  const std::string cid = Group(*user_a_, {std::to_string(kUserB), "20001", "20002"});
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  const char kView[] =
      "function(a) { var d = a[1]; return d.searchResultList.map(function(r, i) {"
      "  return d.profileModelList[i].uid + '=' + d.groupMemberModelList[i].openIdEx.openId + ':' + r.searchType +"
      "      ':' + r.searchIndex; }).sort(); }";
  struct Case {
    // A search for the name's own text minds case: "Bo" is in "Bob", "bo" is not and is found
    // through the display name instead. Display name pinyin ignores case and takes initials, so
    // "ZS" and "ZhangSan" find 20001. Nick pinyin does neither, but matches both joined and with a
    // space, so "zhang san" finds 20002 alone.
    const char* keyword;
    // Each entry is the profile's uid, the member's id, the field that matched and the position.
    // The position counts bytes: "三" is at 3 because the character before it takes three in UTF-8.
    // A pinyin match has no place in the name and gives -1. An empty keyword is found at 0 in
    // everyone's nick.
    const char* found;
  } cases[] = {
      {"ZS", R"(["20001=20001:displayName:-1"])"},
      {"zhangs", R"(["20001=20001:displayName:-1","20002=20002:nick:-1"])"},
      {"zhangsan", R"(["20001=20001:displayName:-1","20002=20002:nick:-1"])"},
      {"zhang san", R"(["20002=20002:nick:-1"])"},
      {"ZhangSan", R"(["20001=20001:displayName:-1"])"},
      {"bo", R"(["10002=10002:displayName:-1"])"},
      {"Bo", R"(["10002=10002:nick:0"])"},
      {"li", R"(["10001=10001:nick:1"])"},
      {"三", R"(["20001=20001:nick:3"])"},
      {"", R"(["10001=10001:nick:0","10002=10002:nick:0","20001=20001:nick:0","20002=20002:nick:0"])"},
      {"nobody", "[]"},
  };
  for (const Case& c : cases) {
    // The view pairs the three lists by index, so a filter that let them drift apart would show
    // one user's id beside another's.
    EXPECT_EQ(Call(page, "conversation.searchMember", Quoted(cid) + ", " + Quoted(c.keyword), 1, kView),
              std::vector<std::string>{c.found})
        << c.keyword;
  }
  const std::vector<std::string> logged = logs_->Take();
  EXPECT_TRUE(HasLine(logged, "[im_conversation] web api SearchGroupMember, cId=" + cid));
  // Search asks for the members in one go, from offset 0 with a size of 100000, and filters that
  // single page.
  EXPECT_TRUE(HasLine(logged, "web api ListMembers arg: cid=" + cid + ", offset=0, size=100000"));
}

TEST_F(ConversationFamilyTest, SearchOfAGroupItCannotListAnswersTheServicesError) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // The error is the one listMembers gives for an unknown group, since the search fails while
  // listing.
  EXPECT_EQ(Call(page, "conversation.searchMember", "'no-such-group', 'a'"),
            std::vector<std::string>{R"([{"code":404,"message":"conversation not found"}])"});
  EXPECT_TRUE(HasLine(logs_->Take(),
                      "[im_conversation][im_list_group_memeber] web api SearchGroupMember failure, "
                      "reasion: "));
}

// Member dictionaries a page cannot produce through the member lists: group nicks, odd shapes.
TEST(ConversationMemberFilterTest, FirstMatchingFieldWinsAndOddShapesAreTolerated) {
  struct Case {
    // Two parallel lists: entry i of one describes the same member as entry i of the other.
    const char* members;
    const char* keyword;
    // Positions count from 0: "ann" is at 4 in "the ann" and at 3 in "my ann".
    const char* results;
  } cases[] = {
      // Nick and group nick both hold it: reported once, as the nick.
      {R"({"profileModelList":[{"nick":"ann"}],"groupMemberModelList":[{"groupNickModel":{"groupNick":"ann"}}]})", "an",
       R"([{"searchIndex":0,"searchType":"nick"}])"},
      // A group-nick match reports where it matched.
      {R"({"profileModelList":[{"nick":"x"}],"groupMemberModelList":[{"groupNickModel":{"groupNick":"the ann"}}]})",
       "ann", R"([{"searchIndex":4,"searchType":"groupNick"}])"},
      {R"({"profileModelList":[{"nick":"x","aliasName":"my ann"}],"groupMemberModelList":[{}]})", "ann",
       R"([{"searchIndex":3,"searchType":"alias"}])"},
      // No group nick model is the empty group nick; unequal lists are walked to the shorter.
      {R"({"profileModelList":[{"nick":"a"},{"nick":"ab"},{"nick":"abc"}],"groupMemberModelList":[{},{}]})", "a",
       R"([{"searchIndex":0,"searchType":"nick"},{"searchIndex":0,"searchType":"nick"}])"},
      {R"({"profileModelList":[{"nick":"a"}]})", "a", "[]"},
      {R"({"profileModelList":[],"groupMemberModelList":[]})", "a", "[]"},
  };
  // Three profiles against two members give two results, and a missing member list gives none, so
  // the filter must not read past the shorter list.
  for (const Case& c : cases) {
    std::unique_ptr<base::Value> parsed = base::JSONReader::Read(c.members);
    // Has to stop the test on bad JSON, because the cast below is valid only for a dictionary.
    ASSERT_TRUE(parsed && parsed->is_dict()) << c.members;
    CefRefPtr<CefDictionaryValue> members =
        utility::FromeBaseDictionaryValue(static_cast<const base::DictionaryValue&>(*parsed));
    CefRefPtr<CefDictionaryValue> kept = ConversationHandler::FilterMembers(c.keyword, members);
    // The result is used on the next lines, so a null one ends the test here.
    ASSERT_TRUE(kept) << c.members;
    EXPECT_EQ(cef_testing::ToJson(kept->GetList("searchResultList")), c.results) << c.members;
    // The three lists must have equal length, or a page could not match a result to its member by
    // index.
    EXPECT_EQ(kept->GetList("profileModelList")->GetSize(), kept->GetList("searchResultList")->GetSize());
    EXPECT_EQ(kept->GetList("groupMemberModelList")->GetSize(), kept->GetList("searchResultList")->GetSize());
  }
  // No dictionary in gives none out, in contrast to the empty lists above, which still give a
  // dictionary.
  EXPECT_FALSE(ConversationHandler::FilterMembers("a", nullptr));
}

// ---------------------------------------------------------------------------------------------------------------
// Conversation list and lookup.

TEST_F(ConversationFamilyTest, ListShowsLiveConversationsNewestFirstWithEveryParentsChildrenInItsPlace) {
  // A third user is needed for a second parent whose peer is someone other than B.
  User carol("10003");
  ASSERT_TRUE(carol.SignIn());
  const std::string plain = Group(*user_a_, {std::to_string(kUserB)});
  // A opens the first parent (A first, so B is its peer); C opens the second (C first and the peer).
  const std::string parent_b = Parent(*user_a_, *user_b_);
  const std::string parent_c = Parent(carol, *user_a_);
  // The parent is named by the peer's user id, so this group belongs under the conversation
  // between A and B, and the next one under that between A and C.
  const std::string child_b = Group(*user_a_, {std::to_string(kUserB)}, std::to_string(kUserB));
  const std::string child_c = Group(*user_a_, {"10003"}, "10003");
  // Hiding does not take a conversation out of this list: the hidden group is expected in both the
  // live and the full one.
  const std::string hidden = Group(*user_a_, {std::to_string(kUserB)});
  Outcome<int> hid;
  user_a_->conv->Hide(hidden, hid.OnDone(), hid.OnFail());
  ASSERT_TRUE(hid.Wait());
  const std::string kicked = Group(*user_b_, {std::to_string(kUserA)});
  Outcome<int> kick;
  // A is put out of a group that B owns, which leaves A with a conversation he is no longer a
  // member of.
  user_b_->group->RemoveMembers(ostrel::yorb::OVXGroupKick{"Bob", kicked, {{Id(std::to_string(kUserA)), "Alice"}}},
                                kick.OnDone(), kick.OnFail());
  ASSERT_TRUE(kick.Wait());
  const std::string dismissed = Group(*user_b_, {std::to_string(kUserA)});
  Outcome<int> dismiss;
  user_b_->group->Dismiss(dismissed, dismiss.OnDone(), dismiss.OnFail());
  ASSERT_TRUE(dismiss.Wait());
  // Three users have made changes and the page shows A's view of them, so these two calls come
  // before it is opened.
  Quiet(3);
  carol.Barrier();

  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // The ids, sorted, and whether the times fall.
  const char kView[] =
      "function(a) { var l = a[1], newest = true; for (var i = 1; i < l.length; ++i)"
      "  newest = newest && Number(l[i - 1].lastModifyTime) >= Number(l[i].lastModifyTime);"
      "  return [l.map(function(c) { return c.conversationId; }).sort(), newest]; }";
  // Builds the very text the view returns, for example [["a","b"],true] for the ids b and a. The
  // ids are sorted on both sides, so the order of the list is checked through the times alone.
  auto Sorted = [](std::vector<std::string> cids) {
    std::sort(cids.begin(), cids.end());
    std::string json;
    for (const std::string& cid : cids)
      json += (json.empty() ? "\"" : ",\"") + cid + "\"";
    return "[[" + json + "],true]";
  };
  // Neither parent is expected under its own id; the children stand in for them.
  const std::string live = Sorted({plain, child_b, child_c, hidden});
  // The groups A was removed from or that were dismissed appear just here.
  const std::string all = Sorted({plain, child_b, child_c, hidden, kicked, dismissed});
  struct Case {
    const char* arguments;
    std::string listed;
  } cases[] = {
      {"'0', 100", live},
      {"'99999999', 100", live},
      {"'0', 100, {}", live},
      {"'0', 100, {listAll: false}", live},
      {"'0', 100, 'listAll'", live},
      {"'0', 100, {listAll: true}", all},
  };
  // Cursor 0 and 99999999 list the same. The third value counts only as an object whose listAll is
  // true: false, an empty object and the plain string 'listAll' leave the live list.
  for (const Case& c : cases)
    EXPECT_EQ(Call(page, "conversation.listConversations", c.arguments, 1, kView), std::vector<std::string>{c.listed})
        << c.arguments;
  EXPECT_TRUE(HasLine(logs_->Take(), "web api arg: ListConversations, cursor= 99999999, count = 100"));
}

TEST_F(ConversationFamilyTest, AParentWithoutTwoNumericMembersIsLeftOut) {
  const std::string parent = Parent(*user_a_, *user_a_);  // the user alone: one member id
  // An ordinary group beside the odd parent, so the test can tell a skipped entry from a list that
  // failed as a whole.
  const std::string plain = Group(*user_a_, {std::to_string(kUserB)});
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  EXPECT_EQ(Call(page, "conversation.listConversations", "'0', 100", 1,
                 "function(a) { return a[1].map(function(c) { return c.conversationId; }); }"),
            std::vector<std::string>{"[\"" + plain + "\"]"});
}

TEST_F(ConversationFamilyTest, OneConversationByIdInBothVersions) {
  const std::string cid = Group(*user_a_, {std::to_string(kUserB)});
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  const std::vector<std::string> first = Call(page, "conversation.getBaseConversation", Quoted(cid));
  ASSERT_EQ(first.size(), 1u);
  // Position 0 means that the answer begins with the null of a success, followed by an object.
  EXPECT_EQ(first[0].find("[null,{"), 0u) << first[0];
  EXPECT_NE(first[0].find("\"conversationId\":\"" + cid + "\""), std::string::npos) << first[0];
  // The first answer serves as the expected value, so the two versions must agree to the last
  // character.
  EXPECT_EQ(Call(page, "conversation.getBaseConversationV2", Quoted(cid)), first);
  // Further values are ignored.
  EXPECT_EQ(Call(page, "conversation.getBaseConversation", Quoted(cid) + ", 1"), first);
  for (const char* api : {"conversation.getBaseConversation", "conversation.getBaseConversationV2"}) {
    // An unknown id gives an error with code 404; for the message, being a string is enough.
    EXPECT_EQ(Call(page, api, "'no-such-conversation'", 1,
                   "function(a) { return [a.length, a[0].code, typeof a[0].message]; }"),
              std::vector<std::string>{R"([1,404,"string"])"})
        << api;
  }
  EXPECT_TRUE(HasLine(logs_->Take(), "[im_conversation] web api GetBaseConversation arg: cid=" + cid));
}

TEST_F(ConversationFamilyTest, ActiveCidIsAnsweredAtOnce) {
  const std::string cid = Group(*user_a_, {std::to_string(kUserB)});
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // Expects the shared conversation object to hold no active id yet. The answer is then an empty
  // string and not an error.
  EXPECT_EQ(Call(page, "conversation.getActiveCid", ""), std::vector<std::string>{R"([null,""])"});
  // Set after the page was opened, so the second call shows that the id is read when asked for.
  // The argument passed there makes no difference.
  biz::IMConversation::Instance().SetActiveCid(cid, true);
  EXPECT_EQ(Call(page, "conversation.getActiveCid", "'ignored'"), std::vector<std::string>{"[null,\"" + cid + "\"]"});
}

// ---------------------------------------------------------------------------------------------------------------
// Chat page controls.

TEST_F(ConversationFamilyTest, ActiveConvReachesTheHostAfterTheDispatcherAndIsNeverAnswered) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  bool dispatched_first = false;
  // Runs when the host receives an event. If the dispatcher's line is already out by then, the
  // event was sent after the member had returned and not from inside it. TakeOutput empties what
  // it reads, so the second event has to find its own line.
  host(page)->on_event = [&](const std::string&) {
    dispatched_first = TakeOutput().find("\"vonmir.conversation.activeConv\" handled [sucessed]") != std::string::npos;
  };
  // The empty list is the expected result: the call succeeds and the page gets no answer.
  EXPECT_EQ(Pending(page, "conversation.activeConv", "{cid: 'c1'}"), std::vector<std::string>{});
  EXPECT_EQ(Pending(page, "conversation.activeConv",
                    "{cid: 'c2', messageId: 'm2', keyword: '张三', createdAt: '1700000000000', other: 1}"),
            std::vector<std::string>{});
  EXPECT_TRUE(dispatched_first);
  // messageId and createdAt are renamed to mid and created_at on the way, a missing field becomes
  // an empty string, and the unknown field "other" is dropped.
  EXPECT_EQ(host(page)->events,
            (std::vector<std::string>{
                R"(active_conv {"cid":"c1","created_at":"","keyword":"","mid":""})",
                R"(active_conv {"cid":"c2","created_at":"1700000000000","keyword":"张三","mid":"m2"})"}));
  const std::vector<std::string> logged = logs_->Take();
  EXPECT_TRUE(HasLine(logged,
                      "[im_conversation] web api, ActiveConv cId = c1, messageId = , keyword.size=0, "
                      "createdAt = ."));
  // The keyword's size in bytes, never the keyword.
  EXPECT_TRUE(HasLine(logged, "ActiveConv cId = c2, messageId = m2, keyword.size=6, createdAt = 1700000000000."));
  EXPECT_FALSE(HasLine(logged, "张三"));
}

TEST_F(ConversationFamilyTest, CloseFooterbarClearsTheReplyOrRefusesByItsOwnName) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  EXPECT_EQ(Pending(page, "conversation.closeFooterbar", "'c1'"), std::vector<std::string>{});
  EXPECT_EQ(host(page)->events, std::vector<std::string>{R"(clear_reply_msg {"cid":"c1"})"});
  for (const char* arguments : {"", "'c1', 'c2'"}) {
    // The message names the member, not the vonmir.conversation path, so it does not come from the
    // dispatcher. As it is the single answer, the member must have returned true after sending it;
    // false would have added a second 306.
    EXPECT_EQ(Call(page, "conversation.closeFooterbar", arguments),
              std::vector<std::string>{RefusedAnswer("CloseFooterbar")})
        << arguments;
  }
  // Still the one event from the valid call: the refused ones did not reach the host.
  EXPECT_EQ(host(page)->events.size(), 1u);
  EXPECT_NE(TakeOutput().find("\"vonmir.conversation.closeFooterbar\" handled [sucessed]"), std::string::npos);
}

TEST_F(ConversationFamilyTest, HostlessPagesDropTheirEventsSilently) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // Takes the hosts away while the page stays open, so the events of the next two calls have no
  // receiver.
  hosts_.clear();
  EXPECT_EQ(Pending(page, "conversation.activeConv", "{cid: 'c1'}"), std::vector<std::string>{});
  EXPECT_EQ(Pending(page, "conversation.closeFooterbar", "'c1'"), std::vector<std::string>{});
}

TEST_F(ConversationFamilyTest, GroupAnnounceTipIsAlwaysFalse) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // Neither the number nor the type of the values matters, and a call with none is not refused.
  for (const char* arguments : {"", "'c1'", "1, 2, 3"})
    EXPECT_EQ(Call(page, "conversation.showGroupAnnounceTip", arguments), std::vector<std::string>{"[null,false]"})
        << arguments;
}

// The bench's second page hears the page events it listens to, as later families need.
TEST_F(ConversationFamilyTest, ASecondPageHearsThePageEventsItListensTo) {
  CefRefPtr<CefBrowser> caller = OpenHostedPage();
  CefRefPtr<CefBrowser> listener = OpenHostedPage();
  // Only the second page listens. The first is opened in the same way, so the difference in what
  // they hear comes from this line.
  Listen(listener, {"im.conversation.titleChange"});
  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  arguments->SetString(0, "c1");
  CefJsEventCenter::Instance().FireEvent("im.conversation.titleChange", arguments);
  // A heard event is a list with the name first and the fired arguments after it.
  EXPECT_EQ(Heard(listener), R"([["im.conversation.titleChange","c1"]])");
  EXPECT_EQ(Heard(caller), "[]");
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
