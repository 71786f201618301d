// The directory family from the client's own page: A (10001) is signed in on the local gateway, whose directory
// endpoints record what they are sent and answer with a body naming a phone number; B (10002) shares a
// one-to-one conversation with A on the engine stand-in.
#include "vonmir_jsapi_handlers/browser/pz_contact_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "biz/application/app_context.h"
#include "biz/im/message_box/message_box_manager.h"
#include "biz/testing/wait.h"
#include "vonmir_jsapi_handlers/browser/tests/directory_family_test_support.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using family_testing::BodyAnswer;
using family_testing::BodyFor;
using family_testing::Form;
using family_testing::HasLine;
using family_testing::kCanceledAtPage;
using family_testing::kOutsidePage;
using family_testing::kPhone;
using family_testing::kUserB;
using ostrel::yorb::OVXConversation;
using ostrel::yorb::test_support::Outcome;
using ostrel::yorb::test_support::User;
using Texts = std::vector<std::string>;

// One row ties a page API name to the gateway path it must reach and says whether the request
// carries the user's access token. The table drives SetUp and the pass-through, failure and
// missing-token tests, so a new row is exercised by all of them.
struct PassThrough {
  const char* api;
  const char* path;
  bool with_token;
};
// Keep getMyInfo first, since two tests read kPassThroughs[0] as that row. Paths may repeat:
// getMyInfo and getUnit share one, so a path alone does not tell which call sent a form. The
// spelling getDeparments is the dispatched name; getDepartments is expected to be cancelled.
const PassThrough kPassThroughs[] = {
    {"getMyInfo", "/rpc/fusion/getGovEmployeeAccountByEmployeeCode", true},
    {"getUnit", "/rpc/fusion/getGovEmployeeAccountByEmployeeCode", true},
    {"getDeparments", "/rpc/vds/pageSubOrganizations", true},
    {"getPersons", "/rpc/fusion/pageSearchGovEmployeeAccount", true},
    {"getExternalUnit", "/rpc/vds/pageSubOrganizations", true},
    {"getDivisions", "/rpc/vds/pageSubDivisions", true},
    {"getDivisionLine", "/rpc/vds/getDivisionLine", true},
    {"getBusinessStrips", "/rpc/vds/pageSubBusinessStrips", true},
    {"getBusinessStripLine", "/rpc/vds/getBusinessStripLine", true},
    {"getOrganizations", "/orvo/organization/listOrganizationsByCodes", false},
};

class PzContactFamilyTest : public family_testing::DirectoryFamilyTest {
 protected:
  void SetUp() override {
    DirectoryFamilyTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the routes would be added to a fixture that was not fully built.
    if (HasFatalFailure())
      return;
    for (const PassThrough& route : kPassThroughs)
      Serve({route.path});
  }

  // A's visible conversations, as its engine lists them.
  static Texts Visible(User& user) {
    // The engine answers through callbacks; Outcome collects them and Wait blocks until one has
    // come. Only the first 100 conversations are asked for.
    Outcome<std::vector<OVXConversation>> listed;
    user.conv->ListLocalConversationsWithOffset(0, 100, listed.OnOk(), listed.OnFail());
    EXPECT_TRUE(listed.Wait());
    Texts cids;
    // After a failed listing nothing was stored in ok, so last() is not touched and the caller
    // gets an empty list beside the failed expectation.
    if (listed.ok.size()) {
      for (const OVXConversation& conv : listed.ok.last())
        cids.push_back(conv.cid);
    }
    return cids;
  }
  static bool Lists(User& user, const std::string& cid) {
    const Texts cids = Visible(user);
    return std::find(cids.begin(), cids.end(), cid) != cids.end();
  }
};

TEST_F(PzContactFamilyTest, PassThroughsSendThePagesMembersToTheirPathsAndHandTheBodyBack) {
  // One member of each JSON kind shows the conversion to form fields: the number 2 becomes "2",
  // the null inside ids is dropped so that [1,"x",null] gives "1" and "x", and the nested object
  // goes out as its JSON text.
  const std::string parameters = R"('{"employeeCode":"E7","page":2,"ids":[1,"x",null],"flag":true,"o":{"k":1}}')";
  for (const PassThrough& c : kPassThroughs) {
    // The request count before the call limits FormsTo to what this call sent, which matters
    // because rows share paths.
    const size_t before = gateway_->requests().size();
    EXPECT_EQ(Call(page_, std::string("pzContact.") + c.api, parameters), Texts{BodyAnswer(BodyFor(c.path))}) << c.api;
    Form wanted = {
        {"employeeCode", {"E7"}}, {"page", {"2"}}, {"ids", {"1", "x"}}, {"flag", {"true"}}, {"o", {R"({"k":1})"}}};
    // getOrganizations is the row without a token, and the exact comparison below also fails if
    // its form carries one.
    if (c.with_token)
      wanted["access_token"] = {tokens_->access_token()};
    EXPECT_EQ(FormsTo(c.path, before), std::vector<Form>{wanted}) << c.api;
  }
  // A page's own token never goes out with the user's: the user's replaces it.
  const size_t before = gateway_->requests().size();
  Call(page_, "pzContact.getMyInfo", R"('{"access_token":"page-token"}')");
  EXPECT_EQ(FormsTo(kPassThroughs[0].path, before), (std::vector<Form>{{{"access_token", {tokens_->access_token()}}}}));
}

TEST_F(PzContactFamilyTest, AMalformedArgumentStillSendsAndIsAnsweredWithTheBody) {
  const PassThrough& my_info = kPassThroughs[0];
  // Parsing is all or nothing: no argument, broken JSON, an object instead of a string, a second
  // argument, a JSON array, a bare number and trailing text each leave the token as the only
  // field. The last case does not send a=1 either.
  for (const char* arguments :
       {"", "'{'", "{employeeCode: 'E7'}", R"('{"employeeCode":"E7"}', 'x')", "'[1]'", "7", R"('{"a":1} trailing')"}) {
    const size_t before = gateway_->requests().size();
    EXPECT_EQ(Call(page_, "pzContact.getMyInfo", arguments), Texts{BodyAnswer(BodyFor(my_info.path))}) << arguments;
    EXPECT_EQ(FormsTo(my_info.path, before), (std::vector<Form>{{{"access_token", {tokens_->access_token()}}}}))
        << arguments;
  }
}

TEST_F(PzContactFamilyTest, AFailedRequestAnswersTheErrorAsStored) {
  // Nothing listens on the closed port, so each request fails at connection and no reply body
  // exists.
  biz::pvnet_test::ConfigureClient("127.0.0.1:" + std::to_string(biz::pvnet_test::ClosedPort()), 443,
                                   dir_ + "/general.ini");
  logs_->Take();
  for (const PassThrough& c : kPassThroughs)
    EXPECT_EQ(Call(page_, std::string("pzContact.") + c.api, "'{}'"), Texts{R"([{"code":-1,"message":""}])"}) << c.api;
  EXPECT_TRUE(HasLine(logs_->Take(), "[KPW - Contact] ListOrganizationsByCodes failed: "));
  // Points the client back at the gateway. The checks above are EXPECT, not ASSERT, so a failure
  // there cannot skip this line.
  biz::pvnet_test::ConfigureClient(gateway_->host(), 443, dir_ + "/general.ini");
}

TEST_F(PzContactFamilyTest, WithoutAUsableTokenEveryPassThroughAnswersAnEmptyBody) {
  // With the token marked failed, rows that need one answer a null error and an empty body, which
  // a page sees as success without data. getOrganizations is skipped because it sends no token.
  biz::KPWAuthManager::Instance().SetTokenStatus(biz::kTokenTypeOrvo, biz::KPWAuthManager::kTokenStatusFailed);
  const size_t before = gateway_->requests().size();
  for (const PassThrough& c : kPassThroughs) {
    if (c.with_token) {
      EXPECT_EQ(Call(page_, std::string("pzContact.") + c.api, "'{}'"), Texts{R"([null,""])"}) << c.api;
    }
  }
  EXPECT_EQ(gateway_->requests().size(), before);
}

// Reply bodies name phone numbers: the log holds their size.
TEST_F(PzContactFamilyTest, TheLogHoldsNoReplyBodyNorParameters) {
  // Take also empties the log, so the lines read after the call belong to that call alone.
  logs_->Take();
  Call(page_, "pzContact.getPersons", std::string("'{\"mobile\":\"") + kPhone + "\"}'");
  const Texts lines = logs_->Take();
  EXPECT_TRUE(HasLine(lines, "[KPW - Contact] Call GetPersons"));
  EXPECT_TRUE(HasLine(lines, "[KPW - Contact] GetPersons reply: " +
                                 std::to_string(BodyFor("/rpc/fusion/pageSearchGovEmployeeAccount").size()) +
                                 " bytes"));
  // The phone number is in the parameters sent above as well as in the reply, so this one check
  // covers both directions.
  EXPECT_FALSE(HasLine(lines, kPhone));
}

TEST_F(PzContactFamilyTest, NamesOutsideTheDispatchAreCancelledAndSendNothing) {
  const size_t before = gateway_->requests().size();
  // "test" is described to pages; the others only reach the bridge from a forged query.
  EXPECT_EQ(Call(page_, "pzContact.test", "'{}'"), Texts{kCanceledAtPage});
  // Matching is exact: a different case, the regular spelling of getDeparments and an empty name
  // all miss the dispatch.
  for (const char* api : {"GetMyInfo", "getDepartments", "getmyinfo", ""}) {
    const Texts replies = Forge(page_->GetMainFrame(), "pzContact", api);
    EXPECT_EQ(replies, Texts{family_testing::Canceled(kForgedContext, forged_requests())}) << api;
  }
  EXPECT_EQ(gateway_->requests().size(), before);
  EXPECT_EQ(host(page_)->events, Texts());
}

TEST_F(PzContactFamilyTest, OutsidePagesReachNothing) {
  CefRefPtr<CefBrowser> outside = OpenHostedPage(kOutsidePage);
  const size_t before = gateway_->requests().size();
  EXPECT_EQ(Call(outside, "pzContact.getMyInfo", "'{}'"), Texts{kCanceledAtPage});
  // showPerson and removeFriend can leave a call unanswered on the client's own page, so the
  // cancel answer here shows that the call was stopped before the handler ran.
  EXPECT_EQ(Call(outside, "pzContact.showPerson", R"('{"accountId":"10002"}')"), Texts{kCanceledAtPage});
  EXPECT_EQ(Call(outside, "pzContact.removeFriend", "'10002'"), Texts{kCanceledAtPage});
  EXPECT_EQ(gateway_->requests().size(), before);
  EXPECT_EQ(host(outside)->events, Texts());
}

TEST_F(PzContactFamilyTest, ShowPersonSendsTheCardsIdsToTheHostAndIsNeverAnswered) {
  struct Case {
    const char* arguments;
    const char* payload;
  } cases[] = {
      {R"('{"accountId":"10002","tenantId":"20001"}')",
       R"({"apply_id":"","is_from_contact":false,"tenant_id":"20001","uid":"10002"})"},
      {R"('{"accountId":10002,"applyId":"ap1","isFromNewContact":false,"other":1}')",
       R"({"apply_id":"ap1","is_from_contact":true,"tenant_id":"","uid":"10002"})"},
      {R"('{"accountId":["7","8"],"isFromNewContact":""}')",
       R"({"apply_id":"","is_from_contact":true,"tenant_id":"","uid":"7"})"},
      {R"('{"accountId":"7","isFromNewContact":null}')",
       R"({"apply_id":"","is_from_contact":false,"tenant_id":"","uid":"7"})"},
      {R"('{"accountId":"7","isFromNewContact":[]}')",
       R"({"apply_id":"","is_from_contact":false,"tenant_id":"","uid":"7"})"},
      {R"('{"isFromNewContact":[null]}')", R"({"apply_id":"","is_from_contact":false,"tenant_id":"","uid":""})"},
      // A malformed argument still opens a card, for nobody.
      {"'{'", R"({"apply_id":"","is_from_contact":false,"tenant_id":"","uid":""})"},
      {"", R"({"apply_id":"","is_from_contact":false,"tenant_id":"","uid":""})"},
  };
  for (const Case& c : cases) {
    // The host keeps adding to its events, so they are cleared to compare each case with exactly
    // one card.
    host(page_)->events.clear();
    EXPECT_EQ(Pending(page_, "pzContact.showPerson", c.arguments), Texts()) << c.arguments;
    EXPECT_EQ(host(page_)->events, Texts{std::string("show_profile ") + c.payload}) << c.arguments;
  }
  // A page without a host drops the card.
  hosts_.erase(page_->GetIdentifier());
  EXPECT_EQ(Pending(page_, "pzContact.showPerson", R"('{"accountId":"10002"}')"), Texts());
}

TEST_F(PzContactFamilyTest, ConversationMediaAreTheResourcesGroupIconText) {
  biz::AppContext& context = biz::AppContext::Instance();
  // The context is shared by the whole process, so the old resources path is kept and put back at
  // the end.
  const base::FilePath before = context.app_resources_path();
  context.set_app_resources_path(base::FilePath(dir_));
  logs_->Take();
  // groupIcon.json has not been written yet; a missing file gives a null error with empty text
  // instead of a failure.
  EXPECT_EQ(Call(page_, "pzContact.getConvMediaIdList", ""), Texts{R"([null,""])"});
  EXPECT_TRUE(HasLine(logs_->Take(), "[KPW - Contact] Call GetConvMediaIdList"));
  const std::string text = "{\"icons\": [\"@m1\", \"@m2\"]}\n";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the next call reads it. The trailing newline must come back too, as the text is
  // passed on unparsed.
  std::ofstream(dir_ + "/groupIcon.json") << text;
  EXPECT_EQ(Call(page_, "pzContact.getConvMediaIdList", "'ignored', 3"), Texts{BodyAnswer(text)});
  context.set_app_resources_path(before);
}

TEST_F(PzContactFamilyTest, MyGroupConversationsAreAnsweredEmptyWhateverTheArguments) {
  for (const char* arguments : {"", "'{}'", "1, 'x'"})
    EXPECT_EQ(Call(page_, "pzContact.getMyGroupConv", arguments), Texts{"[null]"}) << arguments;
}

// The counts reach pages through the message boxes' observers, not as an answer.
TEST_F(PzContactFamilyTest, CalendarUnreadCountIsNeverAnsweredButTheObserversHearTheCounts) {
  // The prefix leaves two objects open, so each reply below ends with the braces that close
  // content and the outer object.
  const std::string ok = R"({"success":true,"content":{"responseCode":0,"data":)";
  gateway_->Route("/notification/message/MessageQueryService/positionMessageBox/query", gateway::Check::kGateway,
                  gateway::Reply::Json(ok + R"({"messageWindow":[{"messageBoxKey":"calendar","unreadNum":4}]}}})"));
  gateway_->Route("/notification/message/MessageQueryService/messageBoxApp/query", gateway::Check::kGateway,
                  gateway::Reply::Json(ok + "[]}}"));
  biz::MessageBoxManager& boxes = biz::MessageBoxManager::Instance();
  std::mutex mutex;
  Texts heard;
  // Registered before the call so that no count can be missed. The lock is there because the
  // observer may run on another thread than the test's.
  boxes.registerObserver(this, [&mutex, &heard](std::string key, int count) {
    std::lock_guard<std::mutex> lock(mutex);
    heard.push_back(key + "=" + std::to_string(count));
  });
  EXPECT_EQ(Pending(page_, "pzContact.requestCalendarUnreadCount", "'x'"), Texts());
  EXPECT_TRUE(biz_testing::WaitUntil([&mutex, &heard] {
    std::lock_guard<std::mutex> lock(mutex);
    // Comparing the whole list means that the calendar box is reported alone, with unreadNum 4
    // from the first route.
    return heard == Texts{"calendar=4"};
  }));
  // The lambda holds references to the local mutex and list, so it must be replaced before they go
  // out of scope.
  boxes.registerObserver(this, nullptr);
  // The manager is a singleton, and the count of 4 would otherwise stay in it after this test.
  boxes.ClearCounts();
}

TEST_F(PzContactFamilyTest, RemoveFriendHidesTheOneToOneConversationForTheUserOnly) {
  const std::string cid = user_b_->OpenSingle(*user_a_).cid;
  // B opened the conversation, yet A's id comes first in the cid. The rest of the test depends on
  // this value, hence the ASSERT.
  ASSERT_EQ(cid, "10001:10002");
  user_b_->SendText(cid, "hello");
  Quiet(2);
  ASSERT_TRUE(Lists(*user_a_, cid));

  struct Case {
    const char* arguments;
    const char* logged;  // the refusal's text, or null
  } refused[] = {
      {"'10002x'", "10002x"},
      {"' 10002'", " 10002"},
      {"''", ""},
      {"'99999999999999999999'", "99999999999999999999"},
      {"10002", ""},
      {"'10002', 'x'", nullptr},
      {"", nullptr},
  };
  for (const Case& c : refused) {
    logs_->Take();
    EXPECT_EQ(Pending(page_, "pzContact.removeFriend", c.arguments), Texts()) << c.arguments;
    const Texts lines = logs_->Take();
    EXPECT_TRUE(HasLine(lines, "Call RemoveFriend")) << c.arguments;
    // The newline after the expected text pins its end, so for an empty id nothing may follow the
    // colon and space.
    if (c.logged)
      EXPECT_TRUE(HasLine(lines, std::string("get uid int64 error: ") + c.logged + "\n")) << c.arguments;
    else
      EXPECT_FALSE(HasLine(lines, "get uid int64 error")) << c.arguments;
    EXPECT_TRUE(Lists(*user_a_, cid)) << c.arguments;
  }

  EXPECT_EQ(Call(page_, "pzContact.removeFriend", "'" + std::to_string(kUserB) + "'"), Texts{"[null]"});
  Quiet(2);
  EXPECT_FALSE(Lists(*user_a_, cid));
  // Only A's list changes; B still sees the conversation.
  EXPECT_TRUE(Lists(*user_b_, cid));
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
