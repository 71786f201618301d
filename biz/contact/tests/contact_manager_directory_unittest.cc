// The contact manager's lookups against the local gateway's directory and a real contact database: batches of
// 100 sent one after the other, a failed batch answered with what was gathered, the light lookup that fetches
// every id once one is missing, the background refresh that stops at its first failure, and the mobile number
// filled in from the employee's properties.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/files/file_path.h"
#include "base/logging.h"
#include "biz/testing/log_file.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/user_profile.h"
#include "biz/db/contact_db_manager.h"
#include "biz/db/db_error_result.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/tests/login_store_fixture.h"
#include "biz/pvnet/tests/local_gateway_fixture.h"
#include "biz/testing/answer.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "tools/gateway/directory_service.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/token_service.h"

namespace biz {
namespace {

using biz_testing::Answer;
using ProfileList = std::list<UserProfilePtr>;

// Batches, Sent and LastForm compare these with the whole path of a received request, so they have
// to equal what the client sends, character for character.
const char kCards[] = "/rpc/fusion/client/listGovUserByIds";
const char kLights[] = "/rpc/fusion/client/listGovSimpleUserByIds";
const char kProperties[] = "/rpc/fusion/listGovEmployeePropertyValues";
const char kAccounts[] = "/rpc/fusion/listGovEmployeeAccountByAccountIds";
const char kAccount[] = "/rpc/fusion/getGovEmployeeAccountByAccountId";
// SetUp registers the 250 people 30001 to 30250. Tests that need an unknown user take an id
// outside that range, such as 99 or 99999.
constexpr int64_t kFirstId = 30001;

// One manager serves the whole process, so profiles cached by one test would be found by the next.
// SetUp and TearDown both clear its cache for that reason.
ContactManager& manager() {
  return ContactManager::Instance();
}

// Consecutive ids in ascending order: Ids(30001, 3) gives 30001, 30002, 30003. The tests rely on
// that order when they compare batches and answers.
std::vector<int64_t> Ids(int64_t first, int count) {
  std::vector<int64_t> ids;
  for (int i = 0; i < count; ++i)
    ids.push_back(first + i);
  return ids;
}

// An empty pointer becomes -1, so a hole in an answer shows up as a failed comparison instead of a
// crash.
std::vector<int64_t> Uids(const ProfileList& profiles) {
  std::vector<int64_t> uids;
  for (const UserProfilePtr& profile : profiles)
    uids.push_back(profile ? profile->uid() : -1);
  return uids;
}

// Joins the real manager and contact database to a gateway running in the test. The token service
// signs the client in, the directory service answers the lookups, and the server records the
// requests, so a test can check both what was answered and what was asked. The client's log goes
// to a file because some outcomes can be seen nowhere else.
class ContactManagerDirectoryTest : public pvnet_test::LocalGatewayTest {
 protected:
  // The order matters: the base class provides `server_`, the token service is built on it, and
  // the directory service needs both. The database is open, the old cache gone and the grant
  // stored before a test body runs, so its first lookup finds a signed-in client with nothing in
  // memory.
  void SetUp() override {
    LocalGatewayTest::SetUp();
    state_.Open();
    tokens_ = std::make_unique<gateway::TokenService>(*server_);
    directory_ = std::make_unique<gateway::DirectoryService>(*server_, *tokens_);
    KPWAuthManager::Instance().SetRefresher(&login_test::RefreshOverHttp);
    DBErrorResult error;
    ASSERT_EQ(1, ContactDBManager::Instance()->Open(base::FilePath(Path("contact")), "manager-test-key", error))
        << error.Description();
    manager().ClearCache();
    // The merges and failures log at ERROR; the lines are read back from the file.
    log_file_ = Path("client.log");
    logging::LoggingSettings settings;
    settings.logging_dest = logging::LOG_TO_FILE;
    settings.log_file = log_file_.c_str();
    ASSERT_TRUE(logging::InitLogging(settings));
    ASSERT_TRUE(login_test::StoreGrant(tokens_->Grant(), tokens_->refresh_token()));
    // Each person's values are derived from the id, so expected results can be computed. Person
    // 30001 has code "E30001", name "u30001", phone "138000030001" and short number "61", as 30001
    // % 1000 is 1.
    for (int64_t id : Ids(kFirstId, 250)) {
      gateway::DirectoryPerson person;
      person.account_id = id;
      person.employee_code = "E" + std::to_string(id);
      person.name = "u" + std::to_string(id);
      person.phone = "1380000" + std::to_string(id);
      person.short_number = "6" + std::to_string(id % 1000);
      directory_->SetPerson(person);
    }
  }

  // Queued database work is flushed while the database is still open, and held replies are
  // released before the server goes. Logging returns to stderr before the base class tears down
  // the test's directory. The server is dropped ahead of the directory and token services built on
  // it, so it takes no more requests when they are destroyed.
  void TearDown() override {
    ASSERT_TRUE(biz_testing::FlushFileThread());
    server_->ReleaseAll();
    ContactDBManager::Instance()->Close();
    manager().ClearCache();
    state_.Close();
    logging::LoggingSettings back;
    back.logging_dest = logging::LOG_TO_STDERR;
    logging::InitLogging(back);
    server_.reset();
    directory_.reset();
    tokens_.reset();
    LocalGatewayTest::TearDown();
  }

  // The ids each request to `path` asked for, in the order sent.
  std::vector<std::vector<int64_t>> Batches(const std::string& path) const {
    std::vector<std::vector<int64_t>> batches;
    for (const auto& request : server_->requests()) {
      if (request.path != path)
        continue;
      std::vector<int64_t> ids;
      // A request without this field still adds an empty batch. Sent can therefore count requests
      // to any path, including kAccounts, whose ids travel as "accountIds".
      auto field = request.form.find("vieweeAccountIds");
      if (field != request.form.end())
        for (const std::string& id : field->second)
          ids.push_back(std::stoll(id));
      batches.push_back(ids);
    }
    return batches;
  }
  size_t Sent(const std::string& path) const { return Batches(path).size(); }
  // The form of the last request to `path`.
  gateway::Form LastForm(const std::string& path) const {
    // Later matches overwrite earlier ones. With no match the form stays empty, and a test's
    // `form.at` then throws.
    gateway::Form form;
    for (const auto& request : server_->requests()) {
      if (request.path == path)
        form = request.form;
    }
    return form;
  }

  std::string Log() const { return biz_testing::ReadLogFile(log_file_); }
  bool LogEventuallyHas(const std::string& part) const { return biz_testing::LogFileEventuallyHas(log_file_, part); }

  // Puts entries into the light cache and its table and waits until the write is reported. The
  // nick "stored 30001" differs from the directory's "u30001", which lets a test tell a stored
  // entry from a fetched one.
  void StoreLight(const std::vector<int64_t>& uids) {
    ProfileList profiles;
    for (int64_t uid : uids) {
      auto profile = std::make_shared<UserProfile>();
      profile->set_uid(uid);
      profile->set_nick("stored " + std::to_string(uid));
      profiles.push_back(profile);
    }
    Answer<bool> stored;
    auto done = stored.OnSuccess();
    // The merge reports success without a value, while Answer<bool> expects one, so the lambda
    // supplies `true`.
    manager().contact_cache().BulkMergeUserProfileLight(
        profiles, [done] { done(true); }, stored.OnFailure());
    ASSERT_TRUE(stored.Wait());
    ASSERT_TRUE(stored.succeeded());
  }

  login_test::FreshLoginState state_;
  std::unique_ptr<gateway::TokenService> tokens_;
  std::unique_ptr<gateway::DirectoryService> directory_;
  // Shared by SetUp, which points the logging at it, and by Log and LogEventuallyHas, which read
  // it back.
  std::string log_file_;
};

// Without a failure, 250 ids go out as 100, 100 and 50. In the second case the failing id is
// 30151, which lies in the second batch (30101 to 30200): that request fails, the third is not
// sent, and the 100 users of the first batch are still a success.
TEST_F(ContactManagerDirectoryTest, FullLookupSendsBatchesOfAHundredInTurnAndKeepsWhatCameBeforeAFailure) {
  struct Case {
    int64_t failing_id;
    std::vector<size_t> batch_sizes;
    int answered;
    const char* warning;
  };
  const Case cases[] = {
      {0, {100, 100, 50}, 250, nullptr},
      {kFirstId + 150, {100, 100}, 100, "Use cache only, mark cache as response. count=100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing_id);
    manager().ClearCache();
    directory_->SetFailingListId(c.failing_id);
    // The server keeps its requests for the whole test, so each case looks only at those after
    // this count.
    const size_t before = Sent(kCards);
    const std::vector<int64_t> ids = Ids(kFirstId, 250);
    Answer<ProfileList> answer;
    // The second case is forced, since the first has already stored these users and an unforced
    // lookup would be answered without a request.
    manager().GetUserProfileByIdsInternal(ids, 20001, answer.OnSuccess(), answer.OnFailure(), c.failing_id != 0);
    ASSERT_TRUE(answer.Wait());
    ASSERT_TRUE(answer.succeeded()) << answer.error().debugString();
    EXPECT_EQ(Ids(kFirstId, c.answered), Uids(answer.value()));

    const auto batches = Batches(kCards);
    ASSERT_EQ(before + c.batch_sizes.size(), batches.size());
    size_t offset = 0;
    // `offset` is where the current batch begins in `ids`: 0, then 100, then 200. Comparing the
    // slices proves the order within and between batches, not just their sizes.
    for (size_t i = 0; i < c.batch_sizes.size(); ++i) {
      const std::vector<int64_t> expected(ids.begin() + offset, ids.begin() + offset + c.batch_sizes[i]);
      EXPECT_EQ(expected, batches[before + i]);
      offset += c.batch_sizes[i];
    }
    if (c.warning) {
      EXPECT_NE(std::string::npos, Log().find("RPC Failed, "));
      EXPECT_NE(std::string::npos, Log().find(c.warning));
    }
  }
  // The first run stored everything: an unforced lookup answers from the store and sends nothing.
  directory_->SetFailingListId(0);
  const size_t before = Sent(kCards);
  Answer<ProfileList> stored;
  manager().GetUserProfileByIdsInternal(Ids(kFirstId, 3), 20001, stored.OnSuccess(), stored.OnFailure(), false);
  // There is no Wait here on purpose: a lookup answered from the store has called back before it
  // returns.
  ASSERT_TRUE(stored.answers() == 1);
  EXPECT_EQ(3u, stored.value().size());
  EXPECT_EQ(before, Sent(kCards));
}

// Two ids make one batch, and its failure leaves nothing gathered, so the lookup fails. The
// difference from the test above is the earlier batch that had succeeded there.
TEST_F(ContactManagerDirectoryTest, FullLookupFailsOnlyWhenNothingWasGathered) {
  directory_->SetFailingListId(kFirstId);
  Answer<ProfileList> answer;
  manager().GetUserProfileByIdsInternal(Ids(kFirstId, 2), 20001, answer.OnSuccess(), answer.OnFailure(), false);
  ASSERT_TRUE(answer.Wait());
  EXPECT_FALSE(answer.succeeded());
  EXPECT_NE(std::string::npos, Log().find("RPC Failed, "));
}

// Look-ups a screen asked for just before the sign-out run after it: they answer at once that the user signed out,
// asking neither the closed store nor the server, and the log has no error of theirs. The next sign-in looks up
// again.
TEST_F(ContactManagerDirectoryTest, LookUpsAskedBeforeTheSignOutAnswerSignedOutWithoutAskingAnyone) {
  const size_t sent = server_->requests().size();
  // Asked for while the file-background thread is busy; the sign-out comes before their turn.
  auto held = std::make_shared<std::promise<void>>();
  // A shared future can be copied into the posted task. Its wait blocks the file-background thread
  // until the promise is fulfilled.
  std::shared_future<void> release = held->get_future().share();
  CefPostTask(TID_FILE_BACKGROUND, [release] { release.wait(); });
  Answer<ProfileList> full;
  manager().GetUserProfileByIds(Ids(kFirstId, 2), full.OnSuccess(), full.OnFailure());
  Answer<ProfileList> light;
  manager().GetUserProfileLightByIds(Ids(kFirstId, 2), light.OnSuccess(), light.OnFailure());
  // Both lookups are now queued behind the blocked task. The manager is shut down and the database
  // closed while they wait, and only then does `set_value` let them run, so they are sure to start
  // after the sign-out.
  manager().UnInitialize();
  ContactDBManager::Instance()->Close();
  held->set_value();
  for (Answer<ProfileList>* answer : {&full, &light}) {
    ASSERT_TRUE(answer->Wait());
    ASSERT_FALSE(answer->succeeded());
    EXPECT_TRUE(ContactManager::IsSignedOut(answer->error())) << answer->error().debugString();
  }
  ASSERT_TRUE(biz_testing::FlushFileThread());
  // The request count is compared after the flush, when both lookups have had their turn on the
  // file-background thread.
  EXPECT_EQ(sent, server_->requests().size());
  EXPECT_EQ(std::string::npos, Log().find(":ERROR:")) << Log();

  // Asked for after it, a look-up goes on as ever.
  DBErrorResult error;
  // Reopening the database is all that is done here. UnInitialize turns away the lookups asked for
  // before it, not those that come later.
  ASSERT_EQ(1, ContactDBManager::Instance()->Open(base::FilePath(Path("contact")), "manager-test-key", error));
  Answer<ProfileList> again;
  manager().GetUserProfileByIds(Ids(kFirstId, 2), again.OnSuccess(), again.OnFailure());
  ASSERT_TRUE(again.Wait());
  ASSERT_TRUE(again.succeeded()) << again.error().debugString();
  EXPECT_EQ(Ids(kFirstId, 2), Uids(again.value()));
}

// With 30001 stored and 30002 missing, the request asks for both ids, not just the missing one.
// The stored entry is kept at the front of the answer, so the uids are 30001, 30001, 30002: first
// "stored 30001", then the fetched "u30001" and its neighbour. Callers can thus meet a uid twice.
TEST_F(ContactManagerDirectoryTest, LightLookupWithOneIdMissingFetchesEveryIdAgain) {
  StoreLight({kFirstId});
  Answer<ProfileList> answer;
  manager().GetUserProfileLightByIdsInternal({kFirstId, kFirstId + 1}, 20001, answer.OnSuccess(), answer.OnFailure(),
                                             false);
  ASSERT_TRUE(answer.Wait());
  ASSERT_TRUE(answer.succeeded()) << answer.error().debugString();
  const ProfileList got = answer.value();
  EXPECT_EQ((std::vector<int64_t>{kFirstId, kFirstId, kFirstId + 1}), Uids(got));
  EXPECT_EQ("stored " + std::to_string(kFirstId), got.front()->nick());
  EXPECT_EQ("u" + std::to_string(kFirstId), (*std::next(got.begin()))->nick());
  ASSERT_EQ(1u, Sent(kLights));
  EXPECT_EQ((std::vector<int64_t>{kFirstId, kFirstId + 1}), Batches(kLights)[0]);
  // The fetched entries replaced the stored ones in the light cache.
  EXPECT_EQ("u" + std::to_string(kFirstId), manager().GetNickByUid(kFirstId));
}

// Neither call waits, because an empty list is settled before the call returns. Unforced it is a
// success with no profiles; forced it is error -1 with a line in the log.
TEST_F(ContactManagerDirectoryTest, LightLookupOfAnEmptyListSucceedsUnlessForced) {
  Answer<ProfileList> plain;
  manager().GetUserProfileLightByIdsInternal({}, 20001, plain.OnSuccess(), plain.OnFailure(), false);
  ASSERT_TRUE(plain.answers() == 1);
  EXPECT_TRUE(plain.succeeded());
  EXPECT_TRUE(plain.value().empty());
  Answer<ProfileList> forced;
  manager().GetUserProfileLightByIdsInternal({}, 20001, forced.OnSuccess(), forced.OnFailure(), true);
  ASSERT_TRUE(forced.answers() == 1);
  ASSERT_FALSE(forced.succeeded());
  EXPECT_EQ(-1, forced.error().code());
  EXPECT_NE(std::string::npos, Log().find("GetUserProfileLightByIdsInternal uids empty"));
}

TEST_F(ContactManagerDirectoryTest, LightLookupOfStoredIdsAnswersAtOnceAndRefreshesUntilABatchFails) {
  const std::vector<int64_t> ids = Ids(kFirstId, 230);
  StoreLight(ids);
  // 30151 is in the second of the three batches that 230 ids make, so the refresh should stop with
  // the last 30 ids unsent.
  directory_->SetFailingListId(kFirstId + 150);
  Answer<ProfileList> answer;
  manager().GetUserProfileLightByIdsInternal(ids, 20001, answer.OnSuccess(), answer.OnFailure(), false);
  // All 230 stored entries are handed out before the call returns. The failing refresh behind it
  // does not turn that answer into an error.
  ASSERT_TRUE(answer.answers() == 1);
  EXPECT_EQ(230u, answer.value().size());
  // The refresh reports nothing to the caller, so its failure line in the log is the sign that it
  // has ended. Reading the batches earlier could find fewer than two.
  ASSERT_TRUE(LogEventuallyHas("BatchFetchGovUserLightByIdsImpl :"));
  const auto batches = Batches(kLights);
  ASSERT_EQ(2u, batches.size());
  EXPECT_EQ(std::vector<int64_t>(ids.begin(), ids.begin() + 100), batches[0]);
  EXPECT_EQ(std::vector<int64_t>(ids.begin() + 100, ids.begin() + 200), batches[1]);
  // The first batch replaced the stored entries.
  EXPECT_EQ("u" + std::to_string(kFirstId), manager().GetNickByUid(kFirstId));
}

TEST_F(ContactManagerDirectoryTest, SingleLookupFillsAMissingMobileNumberOnceAndLeavesAnUnknownOneEmpty) {
  // Registering 30002 again replaces the person from SetUp with one who has neither phone nor
  // short number.
  gateway::DirectoryPerson silent;
  silent.account_id = kFirstId + 1;
  silent.employee_code = "E" + std::to_string(silent.account_id);
  silent.name = "silent";
  directory_->SetPerson(silent);
  struct Case {
    int64_t uid;
    std::string mobile;
    std::string short_number;
  };
  const Case cases[] = {
      {kFirstId, "1380000" + std::to_string(kFirstId), "6" + std::to_string(kFirstId % 1000)},
      {kFirstId + 1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uid);
    auto stored = std::make_shared<UserProfile>();
    stored->set_uid(c.uid);
    stored->set_nick("no number");
    // The property lookup takes an employee code, not a uid, so the stored profile must carry one
    // for its number to be found.
    ContactManager::SetEmployeeCode(stored, "E" + std::to_string(c.uid));
    manager().CacheUserProfiles({stored});
    const size_t before = Sent(kProperties);
    // The first round fetches the properties and the second must be answered without another
    // request. That holds for 30002 too, where the number is still empty after asking: an empty
    // result must not lead to a request on every lookup.
    for (int round = 0; round < 2; ++round) {
      Answer<ProfileList> answer;
      auto success = answer.OnSuccess();
      manager().GetUserProfileByIdInternal(
          c.uid, 20001, [success](const UserProfilePtr& profile) { success({profile}); }, answer.OnFailure(), false);
      ASSERT_TRUE(answer.Wait());
      ASSERT_TRUE(answer.succeeded()) << answer.error().debugString();
      const UserProfilePtr got = answer.value().front();
      EXPECT_EQ(c.mobile, got->mobile());
      ASSERT_NE(nullptr, got->extend());
      EXPECT_EQ(c.short_number, got->extend()->short_number());
    }
    // Asked once; the profile handed out earlier was not changed under its holder.
    EXPECT_EQ(before + 1, Sent(kProperties));
    // The caller's own pointer still shows no number, so the filled-in profile has to be a new
    // object put in its place.
    EXPECT_EQ("", stored->mobile());
  }
}

// The gateway knows no user 99999, and a lookup of a single user treats that as error -1, unlike
// the list lookups, which leave unknown users out.
TEST_F(ContactManagerDirectoryTest, SingleLookupOfAnUnknownUserFailsWithMinusOne) {
  Answer<ProfileList> answer;
  auto success = answer.OnSuccess();
  manager().GetUserProfileByIdInternal(
      99999, 20001, [success](const UserProfilePtr& profile) { success({profile}); }, answer.OnFailure(), false);
  ASSERT_TRUE(answer.Wait());
  ASSERT_FALSE(answer.succeeded());
  EXPECT_EQ(-1, answer.error().code());
  EXPECT_NE(std::string::npos, Log().find("GetUserProfileByIdsInternal Failed: uid 99999, tenant_id 20001"));
}

// Each form is run twice with the same three ids, first fetched and then stored. The full and
// light caches are separate, so the light case still has to ask the server although the full case
// has just fetched these users.
TEST_F(ContactManagerDirectoryTest, PublicLookupsMoveToTheFileThreadAndAnswerStoredUsersThere) {
  struct Case {
    const char* label;
    const char* path;
    std::function<void(const std::vector<int64_t>&, Answer<ProfileList>&)> lookup;
  };
  const Case cases[] = {
      {"full", kCards,
       [](const std::vector<int64_t>& ids, Answer<ProfileList>& a) {
         manager().GetUserProfileByIds(ids, a.OnSuccess(), a.OnFailure());
       }},
      {"light", kLights,
       [](const std::vector<int64_t>& ids, Answer<ProfileList>& a) {
         manager().GetUserProfileLightByIds(ids, a.OnSuccess(), a.OnFailure());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<int64_t> ids = Ids(kFirstId, 3);
    Answer<ProfileList> fetched;
    c.lookup(ids, fetched);
    ASSERT_TRUE(fetched.Wait());
    ASSERT_TRUE(fetched.succeeded()) << fetched.error().debugString();
    EXPECT_EQ(ids, Uids(fetched.value()));
    const size_t sent = Sent(c.path);
    EXPECT_EQ(ids, Batches(c.path).back());

    // Now stored: answered on the file-background thread; the light one refreshes in the background.
    Answer<ProfileList> stored;
    c.lookup(ids, stored);
    ASSERT_TRUE(stored.Wait());
    EXPECT_TRUE(stored.on_file_thread());
    EXPECT_EQ(3u, stored.value().size());
    // Only the full lookup can be held to an unchanged count; the light one may have sent its
    // refresh by now. The conversion to std::string makes this a comparison of text, not of
    // pointers.
    if (std::string(c.path) == kCards) {
      EXPECT_EQ(sent, Sent(c.path));
    }
  }

  Answer<ProfileList> one;
  auto success = one.OnSuccess();
  // 30008 was not among the three ids above, so the single form has to fetch it from the server.
  manager().GetUserProfileById(
      kFirstId + 7, [success](const UserProfilePtr& profile) { success({profile}); }, one.OnFailure());
  ASSERT_TRUE(one.Wait());
  ASSERT_TRUE(one.succeeded()) << one.error().debugString();
  EXPECT_EQ("u" + std::to_string(kFirstId + 7), one.value().front()->nick());
}

TEST_F(ContactManagerDirectoryTest, AsyncNamesListOnlyTheUsersFound) {
  // Of these four, only 30001 is in the directory. The other three are missing from the map, with
  // no empty names in their place.
  const std::vector<int64_t> uids = {0, 10, kFirstId, 99999};
  const std::map<int64_t, std::string> expected = {{kFirstId, "u" + std::to_string(kFirstId)}};
  Answer<std::map<int64_t, std::string>> nicks;
  manager().GetNickByUids(uids, nicks.OnSuccess(), nicks.OnFailure());
  ASSERT_TRUE(nicks.Wait());
  ASSERT_TRUE(nicks.succeeded()) << nicks.error().debugString();
  EXPECT_EQ(expected, nicks.value());
  // The ids go out unfiltered and in the caller's order, 0 included.
  EXPECT_EQ(uids, Batches(kCards).back());

  Answer<std::map<int64_t, std::string>> remarks;
  manager().GetRemarkByUids(uids, remarks.OnSuccess(), remarks.OnFailure());
  ASSERT_TRUE(remarks.Wait());
  // The test sets no remark for the user, and the nick is returned in its place.
  EXPECT_EQ(expected, remarks.value());
}

TEST_F(ContactManagerDirectoryTest, ForcedSecondFormFetchesTheEmployeeAccountAndRefusesAnotherUsersAnswer) {
  Answer<ProfileList> fetched;
  auto success = fetched.OnSuccess();
  auto to_list = [&success](const UserProfilePtr& profile) { success({profile}); };
  manager().GetUserProfileById2(kFirstId, 20001, true, to_list, fetched.OnFailure());
  ASSERT_TRUE(fetched.Wait());
  ASSERT_TRUE(fetched.succeeded()) << fetched.error().debugString();
  EXPECT_EQ("E" + std::to_string(kFirstId), ContactManager::GetEmployeeCode(fetched.value().front()));
  const gateway::Form form = LastForm(kAccount);
  EXPECT_EQ(std::vector<std::string>{std::to_string(kFirstId)}, form.at("accountId"));
  EXPECT_EQ(std::vector<std::string>{"20001"}, form.at("tenantId"));
  // The pointers are equal, so the profile handed out and the one kept in the cache are the same
  // object.
  EXPECT_EQ(fetched.value().front(), manager().GetUserProfilesLocal(kFirstId));

  // An answer about somebody else is neither handed out nor stored.
  server_->Route(kAccount, gateway::Check::kGateway, [](const gateway::ReceivedRequest&) {
    return gateway::Reply::Json(gateway::GatewayOk(R"({"account":{"id":30077,"nickName":"other"}})"));
  });
  Answer<ProfileList> other;
  auto other_success = other.OnSuccess();
  manager().GetUserProfileById2(
      kFirstId + 1, 20001, true, [other_success](const UserProfilePtr& profile) { other_success({profile}); },
      other.OnFailure());
  ASSERT_TRUE(other.Wait());
  ASSERT_FALSE(other.succeeded());
  EXPECT_EQ(-1, other.error().code());
  EXPECT_EQ(nullptr, manager().GetUserProfilesLocal(30077));
}

TEST_F(ContactManagerDirectoryTest, TwoCallbackFormHandsAStoredProfileOutTwiceAndFailsOnlyWithoutOne) {
  auto stored = std::make_shared<UserProfile>();
  stored->set_uid(kFirstId);
  stored->set_nick("stored");
  // With a number present there is none to fill in, so the profile need not be replaced and the
  // checks below can compare pointers.
  stored->set_mobile("13900000000");
  manager().CacheUserProfiles({stored});
  Answer<ProfileList> from_cache;
  Answer<ProfileList> update;
  Answer<ProfileList> failure;
  // Makes a single-profile callback that stores its result as a list of one in the given answer.
  auto into = [](Answer<ProfileList>& answer) {
    auto success = answer.OnSuccess();
    return [success](const UserProfilePtr& profile) { success({profile}); };
  };
  manager().GetUserProfileById2(kFirstId, 0, into(from_cache), into(update), failure.OnFailure());
  // The cache callback has run before the call returns, so it is checked without waiting. The
  // update callback comes later and is waited for; here it delivers the same object.
  EXPECT_EQ(1, from_cache.answers());
  EXPECT_EQ(stored, from_cache.value().front());
  ASSERT_TRUE(update.Wait());
  EXPECT_EQ(stored, update.value().front());

  Answer<ProfileList> unknown_cache;
  Answer<ProfileList> unknown_update;
  Answer<ProfileList> unknown;
  manager().GetUserProfileById2(99999, 0, into(unknown_cache), into(unknown_update), unknown.OnFailure());
  ASSERT_TRUE(unknown.Wait());
  // The flush lets work still queued on the file-background thread finish, so a callback that came
  // too late or twice would be counted by the checks below.
  ASSERT_TRUE(biz_testing::FlushFileThread());
  EXPECT_TRUE(unknown.failed());
  EXPECT_EQ(1, unknown.answers());
  EXPECT_EQ(0, unknown_cache.answers());
  EXPECT_EQ(0, unknown_update.answers());
  EXPECT_EQ(0, failure.answers());
  EXPECT_NE(std::string::npos, Log().find("GetUserProfileById failed and has no cache"));
}

// The unknown id 99 is sent but has no entry in the answer, and the lookup still succeeds with the
// one user found. These requests name their ids "accountIds", so the test reads the form itself
// instead of using Batches.
TEST_F(ContactManagerDirectoryTest, EmployeeAccountBatchKeepsOnlyTheUsersAskedForInTheAnswersOrder) {
  Answer<ProfileList> found;
  manager().BatchFetchUserProfileByIdsImpl({kFirstId, 99}, 20001, found.OnSuccess(), found.OnFailure());
  ASSERT_TRUE(found.Wait());
  ASSERT_TRUE(found.succeeded()) << found.error().debugString();
  EXPECT_EQ(std::vector<int64_t>{kFirstId}, Uids(found.value()));
  EXPECT_EQ("E" + std::to_string(kFirstId), ContactManager::GetEmployeeCode(found.value().front()));
  const gateway::Form form = LastForm(kAccounts);
  EXPECT_EQ((std::vector<std::string>{std::to_string(kFirstId), "99"}), form.at("accountIds"));
  EXPECT_EQ(std::vector<std::string>{"20001"}, form.at("tenantId"));

  // An answer in its own order, with somebody nobody asked about.
  server_->Route(kAccounts, gateway::Check::kGateway, [](const gateway::ReceivedRequest&) {
    return gateway::Reply::Json(
        gateway::GatewayOk(R"([{"account":{"id":30002,"nickName":"b"}},{"account":{"id":30077,"nickName":"x"}},)"
                           R"({"account":{"id":30001,"nickName":"a"}}])"));
  });
  Answer<ProfileList> filtered;
  manager().BatchFetchUserProfileByIdsImpl({kFirstId, kFirstId + 1}, 20001, filtered.OnSuccess(), filtered.OnFailure());
  ASSERT_TRUE(filtered.Wait());
  // The reply lists 30002, 30077, 30001. Dropping the user nobody asked for leaves 30002, 30001:
  // the reply's order, not the order of the request.
  EXPECT_EQ((std::vector<int64_t>{kFirstId + 1, kFirstId}), Uids(filtered.value()));
  EXPECT_EQ("a", manager().GetUserProfilesLocal(kFirstId)->nick());
  EXPECT_EQ(nullptr, manager().GetUserProfilesLocal(30077));
}

// This form does not split its ids: all 250 travel in one request, where the lookup by
// GetUserProfileByIdsInternal would send three.
TEST_F(ContactManagerDirectoryTest, FetchByIdsSendsEveryIdInOneCallAndAnEmptyAnswerStillSucceeds) {
  const std::vector<int64_t> ids = Ids(kFirstId, 250);
  Answer<ProfileList> all;
  manager().FetchUserProfileByIds(ids, all.OnSuccess(), all.OnFailure());
  ASSERT_TRUE(all.Wait());
  ASSERT_TRUE(all.succeeded()) << all.error().debugString();
  EXPECT_EQ(ids, Uids(all.value()));
  ASSERT_EQ(1u, Sent(kCards));
  EXPECT_EQ(ids, Batches(kCards)[0]);

  Answer<ProfileList> nobody;
  manager().FetchUserProfileByIds({99998, 99999}, nobody.OnSuccess(), nobody.OnFailure());
  ASSERT_TRUE(nobody.Wait());
  ASSERT_TRUE(nobody.succeeded());
  EXPECT_TRUE(nobody.value().empty());
  // An empty reply leaves nothing to merge, and the cache refuses an empty list. That refusal goes
  // to the log and does not reach the caller, whose lookup has succeeded with no profiles.
  EXPECT_NE(std::string::npos,
            Log().find("BatchFetchGovUserProfileByIdsImpl BulkMergeUserProfile failed, user_profile_list is empty!"));
}

}  // namespace
}  // namespace biz
