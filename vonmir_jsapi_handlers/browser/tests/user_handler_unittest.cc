/*
 * Drives the page's vonmir.user calls end to end and checks each from several sides: the answer
 * the page receives, the card requests that reach the gateway, and the lines logged. The profile
 * card case also checks the event the page's host gets. The contact cache is shared by the calls
 * within a test, so an earlier lookup decides what a later one asks the directory for. Requests,
 * log lines and output pile up until taken, so tests drain them right before the step they mean to
 * measure, and the next take then covers that step alone.
 */
#include "vonmir_jsapi_handlers/browser/user_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/media_id_manager.h"
#include "vonmir_jsapi_handlers/browser/tests/directory_page_test_support.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using family_testing::HasLine;
using family_testing::kCanceledAtPage;
using family_testing::kOutsidePage;
using family_testing::RefusedAnswer;

// TakeCardRequests counts only requests to this path; whatever else the gateway serves is passed
// over.
const char kCards[] = "/rpc/fusion/client/listGovUserByIds";
// Above 2^53: a page number would lose its last digit.
const int64_t kWideId = 9007199254740993;

// Where the first line holding `part` stands; the line count when none does.
size_t LineOf(const std::vector<std::string>& lines, const std::string& part) {
  // Returning the line count for a missing line lets callers test presence with "less than size"
  // and compare two results to check which line was logged first.
  return std::find_if(lines.begin(), lines.end(),
                      [&](const std::string& line) { return line.find(part) != std::string::npos; }) -
         lines.begin();
}

class UserFamilyTest : public family_testing::DirectoryPageTest {
 protected:
  void SetUp() override {
    DirectoryPageTest::SetUp();
    // A fatal assertion in the base SetUp leaves only the function it stands in, so without this
    // check the people would be added to a directory that may not be up.
    if (HasFatalFailure())
      return;
    AddPerson(5, "Five");
    AddPerson(12, "Twelve");
    AddPerson(kWideId, "Wide");
  }

  // The id lists the directory was asked for full cards, each "id,id", since the last take.
  std::vector<std::string> TakeCardRequests() {
    // One entry per request, so the result shows how many times the directory was asked as well as
    // for whom.
    std::vector<std::string> asked;
    const std::vector<gateway::ReceivedRequest> requests = gateway_->requests();
    // The gateway's list holds the earlier requests too, so reading resumes where the last take
    // stopped.
    for (size_t i = seen_requests_; i < requests.size(); ++i) {
      if (requests[i].path != kCards)
        continue;
      // A card request without the id field still adds an entry, an empty one, so it cannot pass
      // for no request at all.
      std::string ids;
      auto field = requests[i].form.find("vieweeAccountIds");
      if (field != requests[i].form.end()) {
        // The values keep their order and duplicates: a field sent as 5 and 5 becomes "5,5".
        for (const std::string& id : field->second)
          ids += (ids.empty() ? "" : ",") + id;
      }
      asked.push_back(ids);
    }
    // Moves past the requests for other paths as well, so the next take starts with what arrives
    // from now on.
    seen_requests_ = requests.size();
    return asked;
  }

  // Index into the gateway's request list of the first request no take has looked at yet.
  size_t seen_requests_ = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// The family's gate: refused names, argument counts, the contact manager, outside pages.

TEST_F(UserFamilyTest, RefusedNamesAndBadCountsAnswer306ForTheirPathAndAskNobody) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  TakeCardRequests();
  struct Case {
    // The name without its "user." prefix, which the loop adds for the call and again for the path
    // in the expected refusal.
    const char* api;
    const char* arguments;
  } cases[] = {
      {"switchToOrgDept", ""},
      {"acceptFriendRequest", ""},
      {"getFriendRequestListV2", ""},
      {"getSwitchedOrgDept", ""},
      {"listFriends", ""},
      {"isNewUser", ""},
      {"listOrgConversations", ""},
      {"reportUser", ""},
      {"shieldUser", ""},
      {"getProfile", "'10002'"},
      {"getProfiles", "['10002']"},
      {"getProfileExtension", ""},
      {"getDisplayName", "'10002'"},
      {"getOrgRelations", ""},
      {"getOrgNodeList", ""},
      {"getAllFollows", ""},
      {"showProfile", "'10002'"},
      {"showProfile_V2", "'10002'"},
      {"showFriendRequestProfile", ""},
      {"openCubbin", ""},
      {"openCubbin_V2", ""},
      {"closeCubbin", ""},
      {"setWorkStatus", ""},
      {"collectBusinessCard", ""},
      {"addFriend", ""},
      {"isAllowedCurrentUserQuitDepartmentGroup", ""},
      // Served lookups with counts they do not take, or no usable id.
      {"getOnlyProfiles", ""},
      {"getOnlyProfiles", "['10002'], {}"},
      {"getOnlyProfiles", "'10002'"},
      {"batchGetProfile", "['10002']"},
      {"batchGetProfile", "['10002'], {}, 1"},
      {"batchGetProfile", "[], {}"},
      {"batchGetProfile", "['0', 'x'], {}"},
      {"batchGetDisplayName", "['10002'], 'c', 0"},
      {"batchGetDisplayName", "['10002'], 'c', 0, {}, 1"},
      {"batchGetUserAlias", ""},
      {"batchGetUserAlias", "['10002'], 1"},
  };
  for (const Case& c : cases) {
    // Comparing the whole list also proves that the refusal came once: a second answer to the same
    // call would make it longer.
    EXPECT_EQ(Call(page, std::string("user.") + c.api, c.arguments),
              std::vector<std::string>{RefusedAnswer(std::string("vonmir.user.") + c.api)})
        << c.api << "(" << c.arguments << ")";
  }
  // Only a getOnlyProfiles without a usable id says why.
  for (const std::string& line : logs_->Take()) {
    // Lines without "web api" come from elsewhere and are ignored. Any other "web api" line here
    // would mean that a refused call got as far as the lookup's own logging.
    if (line.find("web api") != std::string::npos) {
      EXPECT_EQ(line, "2 web api GetUserOnlyProfiles invalid arg, uIds is empty\n");
    }
  }
  // One take after the loop covers every case above, so a single stray request from any of them
  // fails here.
  EXPECT_EQ(TakeCardRequests(), std::vector<std::string>{});
  EXPECT_TRUE(host(page)->events.empty());
}

TEST_F(UserFamilyTest, LookupsWaitForTheContactManager) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  struct Case {
    const char* api;
    const char* arguments;
  } cases[] = {
      {"getOnlyProfiles", "['10002']"},
      {"batchGetProfile", "['10002'], {}"},
      {"batchGetDisplayName", "['10002'], 'c', 0, {forceLocalData: true}"},
      {"batchGetUserAlias", "['10002']"},
  };
  // The same arguments are refused now and served after Initialize, so the manager's state is the
  // only thing that can make the difference.
  biz::ContactManager::Instance().UnInitialize();
  TakeCardRequests();
  for (const Case& c : cases) {
    EXPECT_EQ(Call(page, std::string("user.") + c.api, c.arguments),
              std::vector<std::string>{RefusedAnswer(std::string("vonmir.user.") + c.api)})
        << c.api;
  }
  // No "web api" line shows that the refusal came before any lookup logged its arguments.
  EXPECT_FALSE(HasLine(logs_->Take(), "web api"));
  EXPECT_EQ(TakeCardRequests(), std::vector<std::string>{});
  // Signed in: each serves.
  biz::ContactManager::Instance().Initialize();
  for (const Case& c : cases) {
    const std::vector<std::string> answers = Call(page, std::string("user.") + c.api, c.arguments);
    // Fatal, because the next line indexes the first answer.
    ASSERT_EQ(answers.size(), 1u) << c.api;
    // Position 0 means the answer starts with a null error argument; the data after it is left to
    // the other tests.
    EXPECT_EQ(answers[0].find("[null,"), 0u) << c.api << ": " << answers[0];
  }
}

TEST_F(UserFamilyTest, AnOutsidePageIsRefusedBeforeTheFamily) {
  CefRefPtr<CefBrowser> outside = OpenHostedPage(kOutsidePage);
  TakeCardRequests();
  TakeOutput();
  // The refusal is the router's -1 and not the family's 306, although these arguments are ones the
  // family serves to an application page.
  EXPECT_EQ(Call(outside, "user.getOnlyProfiles", "['10002']"), std::vector<std::string>{kCanceledAtPage});
  EXPECT_EQ(Call(outside, "user.batchGetProfile", "['10002'], {}"), std::vector<std::string>{kCanceledAtPage});
  EXPECT_EQ(TakeOutput(), "");
  EXPECT_FALSE(HasLine(logs_->Take(), "web api"));
  EXPECT_EQ(TakeCardRequests(), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------------------------------
// Profiles.

TEST_F(UserFamilyTest, OnlyProfilesSkipZeroAndEverybodyAndCountLeadingDigits) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  TakeCardRequests();
  // Both ids are dropped, 10 as the id that stands for everybody and 0 as no id, so the list ends
  // up empty and is refused like a missing one.
  EXPECT_EQ(Call(page, "user.getOnlyProfiles", "['10', '0']"),
            std::vector<std::string>{RefusedAnswer("vonmir.user.getOnlyProfiles")});
  EXPECT_TRUE(HasLine(logs_->Take(), "2 web api GetUserOnlyProfiles invalid arg, uIds is empty\n"));
  EXPECT_EQ(TakeCardRequests(), std::vector<std::string>{});

  // Reduces each profile to "uid:nick", so the expected values show only identity and order.
  const char kView[] = "function(a) { return a[1].map(function(p) { return p.uid + ':' + p.nick; }); }";
  // The digits before the first other character make the id: '12abc' is looked up as 12.
  EXPECT_EQ(Call(page, "user.getOnlyProfiles", "['12abc']", 1, kView), std::vector<std::string>{R"(["12:Twelve"])"});
  EXPECT_EQ(TakeCardRequests(), std::vector<std::string>{"12"});
  EXPECT_TRUE(HasLine(logs_->Take(), "0 web api GetUserOnlyProfiles arg: uids length:1\n"));

  // A whole 64-bit id, as text; the cached 12 is not asked again, and comes first.
  EXPECT_EQ(Call(page, "user.getOnlyProfiles", "['" + std::to_string(kWideId) + "', '10', 'x', '12']", 1, kView),
            std::vector<std::string>{"[\"12:Twelve\",\"" + std::to_string(kWideId) + ":Wide\"]"});
  // Of the four ids given, 10 and 'x' are dropped and 12 was cached by the call above, which
  // leaves only the wide id to ask for.
  EXPECT_EQ(TakeCardRequests(), std::vector<std::string>{std::to_string(kWideId)});
  // The logged length is taken after the unusable ids are dropped but before the cache is
  // consulted: the wide id and 12 make 2.
  EXPECT_TRUE(HasLine(logs_->Take(), "web api GetUserOnlyProfiles arg: uids length:2\n"));
}

TEST_F(UserFamilyTest, BatchProfilesAlwaysComeFromTheDirectoryWithTheirAlias) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // 5 is cached first: the batch still asks the directory.
  Call(page, "user.getOnlyProfiles", "['5']");
  // Drops the request and log lines of the priming call, so that each case below sees only its
  // own.
  TakeCardRequests();
  logs_->Take();
  // Flattens each item to one row: its keys, uid, nick, the alias model's keys, alias, pinyin,
  // whether alias and pinyin equal the profile's own, audio, and the extension as text.
  const char kView[] =
      "function(a) { return a[1].map(function(item) { var p = item.userProfile, m = item.aliasModel;"
      "  return [Object.keys(item).join(), p.uid, p.nick, Object.keys(m).sort().join(), m.alias, m.pinyin,"
      "          m.alias === p.nick && m.pinyin === p.nickPinyin, m.audio, JSON.stringify(m.extension)]; }); }";
  // Page dictionaries keep their keys sorted.
  const std::string five = R"(["aliasModel,userProfile","5","Five","alias,audio,extension,pinyin","Five",)";
  // The expected row start stops before the pinyin, whose value is not pinned; the row's true flag
  // checks that it matches the profile's.
  struct Case {
    const char* arguments;
    const char* logged;
    bool no_options;
  } cases[] = {
      {"['5', 'x', '5'], {}", "web api BatchGetUserProfiles arg: uids=5,x,5,, bForceLocalData=0\n", false},
      {"['5', 'x', '5'], {forceLocalData: true}", "web api BatchGetUserProfiles arg: uids=5,x,5,, bForceLocalData=1\n",
       false},
      {"['5', 'x', '5'], 7", "web api BatchGetUserProfiles arg: uids=5,x,5,, bForceLocalData=0\n", true},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> answers = Call(page, "user.batchGetProfile", c.arguments, 1, kView);
    ASSERT_EQ(answers.size(), 1u) << c.arguments;
    // Both fives, each as the directory gave it.
    EXPECT_EQ(answers[0].find("[" + five), 0u) << answers[0];
    // The tail of the first row followed directly by the start of a second proves that the
    // repeated id gives two items rather than one.
    EXPECT_NE(answers[0].find(R"(,true,"","{}"],)" + five), std::string::npos) << answers[0];
    // 'x' is dropped and the duplicate kept, and the request goes out even with forceLocalData set
    // and 5 in the cache.
    EXPECT_EQ(TakeCardRequests(), std::vector<std::string>{"5,5"}) << c.arguments;
    const std::vector<std::string> logged = logs_->Take();
    const size_t info = LineOf(logged, "0 " + std::string(c.logged));
    EXPECT_LT(info, logged.size()) << c.arguments;
    const size_t no_dict = LineOf(logged, "2 CContact::BatchGetUserProfiles no option dict\n");
    // A third argument that is not a dictionary, here 7, is reported before the argument line and
    // then treated as no options; with a dictionary the report must be absent.
    if (c.no_options)
      EXPECT_LT(no_dict, info) << c.arguments;
    else
      EXPECT_EQ(no_dict, logged.size()) << c.arguments;
  }
}

// The directory refuses: the error list with the service's code and reason; batchGetProfile says nothing.
TEST_F(UserFamilyTest, DirectoryFailuresAnswerTheErrorList) {
  // Makes the directory refuse a list request for 12, an id that nothing in this test has cached.
  directory_->SetFailingListId(12);
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  struct Case {
    const char* api;
    const char* arguments;
    const char* failure_line;  // null: none
  } cases[] = {
      {"getOnlyProfiles", "['12']", "2 web api GetUserOnlyProfiles biz fail, err: "},
      {"batchGetProfile", "['12'], {}", nullptr},
      {"batchGetDisplayName", "['12'], 'cid-1', 0, {}", "2 BatchGetDispName force_local_data=0 failure="},
  };
  for (const Case& c : cases) {
    logs_->Take();
    const std::vector<std::string> answers = Call(page, std::string("user.") + c.api, c.arguments);
    ASSERT_EQ(answers.size(), 1u) << c.api;
    // Only the shape is checked, not the code's value. The closing brackets matched right after
    // the message show that the error object is the last argument.
    EXPECT_EQ(answers[0].find(R"([{"code":)"), 0u) << c.api << ": " << answers[0];
    EXPECT_NE(answers[0].find(R"("message":"list refused"}])"), std::string::npos) << c.api << ": " << answers[0];
    const std::vector<std::string> logged = logs_->Take();
    if (!c.failure_line) {
      EXPECT_FALSE(HasLine(logged, "BatchGetUserProfiles biz")) << c.api;
      // The argument line proves that the call did reach the lookup, so the missing failure line
      // is real silence and not an empty log.
      EXPECT_TRUE(HasLine(logged, "web api BatchGetUserProfiles arg: uids=12,, bForceLocalData=0")) << c.api;
      continue;
    }
    const size_t failure = LineOf(logged, c.failure_line);
    ASSERT_LT(failure, logged.size()) << c.api;
    if (std::string(c.api) != "batchGetDisplayName")
      continue;
    // The failure names the query its argument line named.
    const size_t info = LineOf(logged, "web api BatchGetUserDispName arg: uids=12,, cid=cid-1, force_local_data=0");
    ASSERT_LT(info, logged.size());
    // Everything from " query_id=" to the end of the line, newline included; the failure line has
    // to end with the same text, which ties the two lines to one query.
    const std::string query_id = logged[info].substr(logged[info].find(" query_id="));
    EXPECT_EQ(logged[failure].substr(logged[failure].size() - query_id.size()), query_id) << logged[failure];
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Names.

TEST_F(UserFamilyTest, DisplayNamesForcedLocalComeFromTheCacheWithEveryId) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // Puts 12 in the cache, the only place a forced local lookup may take a name from.
  Call(page, "user.getOnlyProfiles", "['12']");
  TakeCardRequests();
  // The name for id 10 is a translated text, so the zh_CN resources have to be loaded before the
  // calls.
  ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(VONMIR_SOURCE_DIR "/resources/i18n"), "zh_CN"));
  // Whatever stands at index 2 is not read.
  for (const char* third : {"0", "null", "'x'", "{forceLocalData: false}", "[1, 2]"}) {
    // Id 0 is left out, while 777, which the cache does not know, keeps its key with an empty
    // name.
    EXPECT_EQ(Call(page, "user.batchGetDisplayName",
                   std::string("['10', '12', '0', '777'], 'cid-1', ") + third + ", {forceLocalData: true}"),
              std::vector<std::string>{R"([null,{"10":"所有人","12":"Twelve","777":""}])"})
        << third;
  }
  EXPECT_EQ(TakeCardRequests(), std::vector<std::string>{});
  // An empty id list is served here with an empty dictionary, whereas batchGetProfile refuses one
  // with 306.
  EXPECT_EQ(Call(page, "user.batchGetDisplayName", "[], 'c', 0, {forceLocalData: true}"),
            std::vector<std::string>{"[null,{}]"});
  EXPECT_TRUE(HasLine(
      logs_->Take(), "0 web api BatchGetUserDispName arg: uids=10,12,0,777,, cid=cid-1, force_local_data=1 query_id="));
}

TEST_F(UserFamilyTest, DisplayNamesOtherwiseComeFromTheProfilesFound) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  TakeCardRequests();
  // The person the directory lacks is asked for each time, and left out.
  struct Case {
    const char* options;
    // The order of the rows matters: nothing is cached at the first, so both ids are asked for;
    // that call caches 12, and the later rows ask only for 777. A string in place of the options
    // counts as no options.
    const char* asked;
  } cases[] = {{"{}", "12,777"}, {"{forceLocalData: false}", "777"}, {"'forceLocalData'", "777"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Call(page, "user.batchGetDisplayName", std::string("['12', '777'], 'cid-1', 0, ") + c.options),
              std::vector<std::string>{R"([null,{"12":"Twelve"}])"})
        << c.options;
    EXPECT_EQ(TakeCardRequests(), std::vector<std::string>{c.asked}) << c.options;
  }
  const std::vector<std::string> logged = logs_->Take();
  EXPECT_TRUE(
      HasLine(logged, "0 web api BatchGetUserDispName arg: uids=12,777,, cid=cid-1, force_local_data=0 query_id="));
}

TEST_F(UserFamilyTest, AliasesHoldOnlyTheNamesTheCacheKnows) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  Call(page, "user.getOnlyProfiles", "['12', '5']");
  TakeCardRequests();
  // Unknown 777 and 'x' get no key, and the second 12 falls on the first one's key. 5 comes before
  // 12 because script objects list integer keys in ascending order.
  EXPECT_EQ(Call(page, "user.batchGetUserAlias", "['12', '777', 'x', '5', '12']"),
            std::vector<std::string>{R"([null,{"5":"Five","12":"Twelve"}])"});
  EXPECT_EQ(Call(page, "user.batchGetUserAlias", "[]"), std::vector<std::string>{"[null,{}]"});
  // A bare string is taken as an empty list here, while getOnlyProfiles refuses one.
  EXPECT_EQ(Call(page, "user.batchGetUserAlias", "'12'"), std::vector<std::string>{"[null,{}]"});
  EXPECT_EQ(TakeCardRequests(), std::vector<std::string>{});
  EXPECT_TRUE(HasLine(logs_->Take(), "0 web api BatchGetUserAlias arg: uids=12,777,x,5,12,\n"));
}

// ---------------------------------------------------------------------------------------------------------------
// The profile card.

TEST_F(UserFamilyTest, ShowProfileWithCidReachesTheHostAfterDispatchAndIsNeverAnswered) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  bool dispatched_first = true;
  // Runs as the host receives an event. The output must already hold the router's "handled" line
  // at that moment, which shows that the event follows the dispatch; one miss keeps the flag false
  // for the rest of the test.
  host(page)->on_event = [&](const std::string&) {
    dispatched_first = dispatched_first &&
                       TakeOutput().find("\"vonmir.user.showProfileWithCid\" handled [sucessed]") != std::string::npos;
  };
  // A media id carries a sequence number, and the card is opened for that number: sequence 10002
  // has to arrive as uid "10002".
  biz::MediaId avatar;
  avatar.sequence = 10002;
  const std::string media_id = biz::MediaIdManager::TransferToMediaId(avatar);
  // Makes sure that the second case really passes a media id and not some plain text that is read
  // another way.
  ASSERT_TRUE(biz::MediaIdManager::IsMediaIdUrl(media_id));
  struct Case {
    std::string arguments;
    // A malformed media id still raises the event, with uid "0"; only a wrong argument count
    // raises none.
    std::string event;  // empty: none
  } cases[] = {
      {"'12345', 'any cid'", R"(show_profile {"tenant_id":"","uid":"12345"})"},
      {"'" + media_id + "', ''", R"(show_profile {"tenant_id":"","uid":"10002"})"},
      {"'@!!not-a-record', 'c'", R"(show_profile {"tenant_id":"","uid":"0"})"},
      {"'12345'", ""},
      {"'12345', 'c', 'x'", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    // The host's list grows across calls, so it is emptied to leave just this case's event.
    host(page)->events.clear();
    // Pending rather than Call, since Call would wait up to a minute for an answer that never
    // comes and then fail.
    EXPECT_EQ(Pending(page, "user.showProfileWithCid", c.arguments), std::vector<std::string>{}) << c.arguments;
    EXPECT_EQ(host(page)->events, c.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.event})
        << c.arguments;
  }
  // The flag starts true and would stay so without any event; the event comparisons above are what
  // prove that the hook ran.
  EXPECT_TRUE(dispatched_first);
  // The hook has taken the output up to the last event, so this reads what came after it,
  // including the three calls with a wrong count: unanswered, yet not reported as failed.
  EXPECT_EQ(TakeOutput().find("[falure]"), std::string::npos);
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
