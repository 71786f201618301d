// The configuration centre client against the local gateway: the three scopes fetched after sign-in over real
// HTTPS, cached lookups, forced and first-time fetches, pushed updates behind the index gate, per-key change
// listeners on the main thread, and the old crash report switch.
#include "biz/scheme/open_service/config_centre_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "YQForPCTesting.h"
#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/login_params.h"
#include "biz/login/tests/login_store_fixture.h"
#include "biz/pvnet/tests/local_gateway_fixture.h"
#include "biz/testing/wait.h"
#include "biz/yq/yq_interface.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "testing/cef_task_testing.h"
#include "tools/gateway/config_centre_service.h"
#include "utility/json_parse.h"

namespace biz {
namespace {

using Item = gateway::ConfigCentreService::Item;
using Scope = gateway::ConfigCentreService::Scope;

const char kToken[] = "cc-access-token-5f1e";
// The text form of the tenant id 900 that SignIn() puts in the login result. The gateway keeps the
// tenant settings under this string.
const char kTenant[] = "900";

// One lookup's answer, as it arrived. A failure arrives on the request's thread: the flags are set last,
// so that a reader who sees one set also sees what came with it.
struct Answer {
  std::atomic<bool> answered{false};
  // A value that no test expects, so a callback that never ran cannot pass for code 0 or 2.
  int code = -100;
  std::string value;
  bool on_ui = false;
  std::atomic<bool> failed{false};
  ErrorResult error;
};

// Puts the process-wide manager in front of a local gateway that serves one small set of settings
// per scope. Because the manager outlives each test, it is reset both before and after. Change
// notifications collect in notified_, which is touched without a lock and therefore belongs to the
// UI thread.
class ConfigCentreTest : public pvnet_test::LocalGatewayTest {
 protected:
  void SetUp() override {
    LocalGatewayTest::SetUp();
    state_.Open();
    centre_ = std::make_unique<gateway::ConfigCentreService>(*server_);
    centre_->set_access_token(kToken);
    // The first number of each scope is its index: 5 for the app, 7 for the tenant and 2 for the
    // user. The pushes and refetches in the tests below are chosen to lie below, at or above
    // these.
    centre_->SetApp({5, {{"app.key", "a1"}, {"shared", "s1"}}});
    centre_->SetTenant(kTenant, {7, {{"old_crash_report", "0"}, {"t.key", "t1"}, {"t.other", "o1"}}});
    centre_->SetUser({2, {{"u.key", "u1"}}});
    manager().ResetForTesting();
  }

  void TearDown() override {
    // Work still queued on the file and UI threads may call listeners that hold this fixture, so
    // both queues are drained before anything is taken down.
    biz_testing::FlushFileThread();
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    manager().ResetForTesting();
    state_.Close();
    server_->ReleaseAll();
    // The server goes before the service that was built on it, so the service still exists while
    // the server shuts down.
    server_.reset();
    centre_.reset();
    LocalGatewayTest::TearDown();
  }

  static ConfigCentreManager& manager() { return ConfigCentreManager::Instance(); }

  void SignIn() {
    // The login result is handed over on the file thread, and the flush below waits for it, so a
    // test can count on the token once this returns. A failed ASSERT in this helper leaves only
    // the helper, not the test that called it.
    CefPostTask(TID_FILE_BACKGROUND, [] {
      stLoginResult result;
      result.accessToken = kToken;
      result.refreshToken = "refresh";
      result.accountId = 4242;
      result.tenant_id = 900;
      KPWAuthManager::Instance().OnLogin(false);
      KPWAuthManager::Instance().OnLoginWithPasswordResult(result);
    });
    ASSERT_TRUE(biz_testing::FlushFileThread());
  }

  // Records every change notification of `key`.
  void Listen(const std::string& key) {
    // The tests expect one listener per key: registering a key again, as some do after
    // FirstFetch(), replaces the earlier listener and does not double the notifications.
    manager().RegisterNotifyConfigurationCB(key, [this](const std::string& k, const std::string& v) {
      EXPECT_TRUE(CefCurrentlyOn(TID_UI));
      notified_.push_back(k + "=" + v);
    });
  }

  // The member pointer selects the scope, so one helper serves the app, tenant and user lookups.
  std::shared_ptr<Answer> Lookup(void (ConfigCentreManager::*lookup)(const std::string&,
                                                                     ConfigCentreManager::ConfigResultCallBack,
                                                                     ConfigCentreManager::FailureFunc_t, bool),
                                 const std::string& key, bool force) {
    // Shared with both callbacks, so that an answer arriving after the test has stopped looking
    // still has somewhere to go.
    auto answer = std::make_shared<Answer>();
    (manager().*lookup)(
        key,
        [answer](int code, const std::string& value) {
          answer->code = code;
          answer->value = value;
          answer->on_ui = CefCurrentlyOn(TID_UI);
          answer->answered = true;
        },
        [answer](const ErrorResult& error) {
          answer->error = error;
          answer->failed = true;
        },
        force);
    return answer;
  }

  bool WaitAnswered(const std::shared_ptr<Answer>& answer) {
    // Ends on a failure as well as on an answer, so a caller must still check which of the two
    // came. The UI loop has to run meanwhile, because answers are delivered there.
    return cef_testing::RunUIUntil([answer] { return answer->answered || answer->failed; });
  }

  // Runs the first fetch and waits until all three scopes were applied.
  void FirstFetch() {
    // One key from each scope: the first load of a scope reports its keys as changed, so three
    // notifications mean that all three scopes are in the cache.
    for (const char* key : {"app.key", "t.key", "u.key"})
      Listen(key);
    manager().InitFirstGetConfiguration(kTenant);
    ASSERT_TRUE(cef_testing::RunUIUntil([this] { return notified_.size() >= 3; }));
    // Leaves the list empty, so that a test sees just the notifications it causes itself.
    notified_.clear();
  }

  // A push as the sync handler hands it over: the "data" object.
  static void Push(void (ConfigCentreManager::*update)(const rapidjson::Value&), const Scope& scope) {
    // The document dies at the end of this helper, so the manager has to copy whatever it keeps
    // from a push.
    rapidjson::Document data;
    ASSERT_EQ(utility::JsonParseResult::kOk, utility::ParseJson(gateway::ConfigCentreService::DataJson(scope), data));
    (manager().*update)(data);
  }

  login_test::FreshLoginState state_;
  std::unique_ptr<gateway::ConfigCentreService> centre_;
  std::vector<std::string> notified_;
};

TEST_F(ConfigCentreTest, FirstFetchAsksForEveryScopeWithItsHeadersAndCaches) {
  SignIn();
  FirstFetch();
  ASSERT_TRUE(server_->WaitForRequests(3, std::chrono::seconds(20)));

  struct Expected {
    const char* path;
    std::map<std::string, std::string> headers;  // "" for a header that must not be sent
  } expected[] = {
      {gateway::ConfigCentreService::kAppPath, {{"cc-req", "1"}, {"cc-code", "1004"}, {"cc-idx", "0"}, {"cc-l", "1"}}},
      {gateway::ConfigCentreService::kTenantPath,
       {{"cc-req", "1"}, {"cc-code", "1004"}, {"cc-tid", kTenant}, {"cc-idx", "0"}, {"cc-l", "1"}}},
      {gateway::ConfigCentreService::kUserPath, {{"cc-req", ""}, {"cc-tid", ""}}},
  };
  for (const Expected& e : expected) {
    auto requests = RequestsTo(e.path);
    // Exactly one request per scope: the first fetch neither repeats nor merges them.
    ASSERT_EQ(1u, requests.size()) << e.path;
    const auto& request = requests[0];
    EXPECT_EQ("GET", request.method);
    EXPECT_TRUE(request.signature_verified) << request.refusal_reason;
    // The whole form is compared, so a parameter besides the token would fail here too.
    EXPECT_EQ((gateway::Form{{"access_token", {kToken}}}), request.form) << e.path;
    for (const auto& header : e.headers)
      EXPECT_EQ(header.second, request.header(header.first)) << e.path;
  }

  // The last row asks a loaded scope for a key it lacks: that is an answer with code 0 and an
  // empty value, not a failure.
  struct Cached {
    void (ConfigCentreManager::*lookup)(const std::string&, ConfigCentreManager::ConfigResultCallBack,
                                        ConfigCentreManager::FailureFunc_t, bool);
    const char* key;
    const char* value;
  } cached[] = {
      {&ConfigCentreManager::GetAppConfigurationByKey, "app.key", "a1"},
      {&ConfigCentreManager::GetTenantConfigurationByKey, "t.key", "t1"},
      {&ConfigCentreManager::GetUserConfigurationByKey, "u.key", "u1"},
      {&ConfigCentreManager::GetTenantConfigurationByKey, "not.there", ""},
  };
  for (const Cached& c : cached) {
    auto answer = Lookup(c.lookup, c.key, false);
    // No UI loop runs between the lookup and this check, so the callback must have been called
    // inside the lookup itself.
    ASSERT_TRUE(answer->answered) << c.key << ": a loaded scope answers at once";
    EXPECT_EQ(0, answer->code);
    EXPECT_EQ(c.value, answer->value) << c.key;
  }
  // Still the three requests of the first fetch: none of the four lookups went to the network.
  EXPECT_EQ(3u, server_->requests().size());
}

// A lookup made before the first fetch loads its scope by itself. It names no tenant, and the
// gateway has settings for "900" but none for "", so it ends with code 0 and an empty value, and
// the listener stays silent. The first fetch then names the tenant and brings "t1".
TEST_F(ConfigCentreTest, LookupOfAScopeNotLoadedFetchesItWithoutNotifying) {
  SignIn();
  Listen("t.key");
  auto answer = Lookup(&ConfigCentreManager::GetTenantConfigurationByKey, "t.key", false);
  EXPECT_FALSE(answer->answered);
  ASSERT_TRUE(WaitAnswered(answer));
  EXPECT_EQ(0, answer->code);
  EXPECT_TRUE(answer->on_ui);
  auto requests = RequestsTo(gateway::ConfigCentreService::kTenantPath);
  ASSERT_EQ(1u, requests.size());
  // Before the first fetch the tenant is not known yet.
  EXPECT_EQ("", requests[0].header("cc-tid"));
  EXPECT_EQ("0", requests[0].header("cc-idx"));
  // A fetch made for a lookup sends "0" here, while the first fetch sends "1".
  EXPECT_EQ("0", requests[0].header("cc-l"));
  EXPECT_EQ("", answer->value) << "an unknown tenant has no settings";
  EXPECT_TRUE(notified_.empty());

  manager().InitFirstGetConfiguration(kTenant);
  // All three scopes are fetched, but "t.key" is the sole key with a listener, hence one
  // notification and not three.
  ASSERT_TRUE(cef_testing::RunUIUntil([this] { return notified_.size() == 1; }));
  EXPECT_EQ((std::vector<std::string>{"t.key=t1"}), notified_);
}

// The tenant scope is cached with index 7, so pushes with 7 or 6 are dropped whole and the one
// with 8 is taken. Within an accepted push, the md5 of each item decides whether that item has
// changed.
TEST_F(ConfigCentreTest, PushesPassTheIndexGateAndNotifyOnlyChangedKeys) {
  SignIn();
  FirstFetch();
  for (const char* key : {"t.key", "t.other", "old_crash_report"})
    Listen(key);
  std::vector<std::string> removed_listener_calls;
  // Takes the place of the listener that FirstFetch() set for this key; the unregistering that
  // follows then leaves the key with none.
  manager().RegisterNotifyConfigurationCB(
      "app.key", [&](const std::string& k, const std::string& v) { removed_listener_calls.push_back(k); });
  manager().UnRegisterNotifyConfigurationCB("app.key");

  // The rows run in order on one cache, so each starts from what the previous rows left. In the
  // third, "t.other" has a new text but the md5 of "o1", so it counts as unchanged and keeps "o1".
  // The app row passes its own gate, 6 against 5, and changes the value without anyone being told.
  struct Case {
    const char* name;
    void (ConfigCentreManager::*update)(const rapidjson::Value&);
    Scope push;
    std::vector<std::string> notified;
  } cases[] = {
      {"same index, changed md5",
       &ConfigCentreManager::UpdateTenantConfiguration,
       {7, {{"t.key", "t2"}, {"t.other", "o2"}}},
       {}},
      {"lower index", &ConfigCentreManager::UpdateTenantConfiguration, {6, {{"t.key", "t2"}}}, {}},
      {"one md5 changed, one repeated with another text",
       &ConfigCentreManager::UpdateTenantConfiguration,
       {8,
        {{"t.key", "t3"},
         {"t.other", "o-other-text", gateway::ConfigCentreService::Md5Hex("o1")},
         {"old_crash_report", "0"}}},
       {"t.key=t3"}},
      {"app push to an unlistened key", &ConfigCentreManager::UpdateAppConfiguration, {6, {{"app.key", "a2"}}}, {}},
  };
  for (const Case& c : cases) {
    notified_.clear();
    Push(c.update, c.push);
    // Checked straight after the push, with no loop run: on the UI thread the listeners are called
    // before the update returns.
    EXPECT_EQ(c.notified, notified_) << c.name;
  }
  EXPECT_TRUE(removed_listener_calls.empty());

  // What the cache holds after all the pushes. "shared" was missing from the app push and still
  // has its value, so a push is merged into the scope and does not replace it.
  struct Value {
    void (ConfigCentreManager::*lookup)(const std::string&, ConfigCentreManager::ConfigResultCallBack,
                                        ConfigCentreManager::FailureFunc_t, bool);
    const char* key;
    const char* value;
  } values[] = {
      {&ConfigCentreManager::GetTenantConfigurationByKey, "t.key", "t3"},
      {&ConfigCentreManager::GetTenantConfigurationByKey, "t.other", "o1"},
      {&ConfigCentreManager::GetAppConfigurationByKey, "app.key", "a2"},
      {&ConfigCentreManager::GetAppConfigurationByKey, "shared", "s1"},
  };
  for (const Value& v : values)
    EXPECT_EQ(v.value, Lookup(v.lookup, v.key, false)->value) << v.key;
}

// A forced lookup goes to the network even for a loaded scope, but its result passes the same
// index gate as a push: index 5 against the cached 5 leaves "a1", and index 9 brings in "a9".
TEST_F(ConfigCentreTest, ForcedLookupRefetchesAndKeepsTheCacheWhenTheIndexStands) {
  SignIn();
  FirstFetch();
  Listen("app.key");
  // Same index, other value: the server's index says nothing changed, so the cache stands.
  centre_->SetApp({5, {{"app.key", "changed-without-index"}}});
  auto answer = Lookup(&ConfigCentreManager::GetAppConfigurationByKey, "app.key", true);
  ASSERT_TRUE(WaitAnswered(answer));
  EXPECT_EQ("a1", answer->value);
  EXPECT_TRUE(notified_.empty());
  auto requests = RequestsTo(gateway::ConfigCentreService::kAppPath);
  // The first fetch and the forced one.
  ASSERT_EQ(2u, requests.size());
  // Sent as "0" although a scope with index 5 is cached.
  EXPECT_EQ("0", requests[1].header("cc-idx"));
  EXPECT_EQ("0", requests[1].header("cc-l"));

  centre_->SetApp({9, {{"app.key", "a9"}}});
  answer = Lookup(&ConfigCentreManager::GetAppConfigurationByKey, "app.key", true);
  ASSERT_TRUE(WaitAnswered(answer));
  EXPECT_EQ("a9", answer->value);
  // Read as soon as the answer is in, so the listener must have been called by then.
  EXPECT_EQ((std::vector<std::string>{"app.key=a9"}), notified_);
}

// Not being signed in is reported through the result callback, with code 2 and an empty value, and
// not through the failure callback.
TEST_F(ConfigCentreTest, WithoutSignInALookupEndsWithCodeTwoAndNoRequest) {
  auto answer = Lookup(&ConfigCentreManager::GetUserConfigurationByKey, "u.key", false);
  ASSERT_TRUE(WaitAnswered(answer));
  EXPECT_EQ(2, answer->code);
  EXPECT_EQ("", answer->value);
  EXPECT_TRUE(server_->requests().empty());
  // The scope stays not loaded: a later lookup asks again.
  SignIn();
  answer = Lookup(&ConfigCentreManager::GetUserConfigurationByKey, "u.key", false);
  ASSERT_TRUE(WaitAnswered(answer));
  EXPECT_EQ(0, answer->code);
  EXPECT_EQ("u1", answer->value);
}

// Four transfers fail here: the three of the first fetch, which has no caller to tell and writes
// to the log, and the one of the lookup, which goes to its failure callback. Neither place may
// show the access token.
TEST_F(ConfigCentreTest, TransferFailuresReachTheCallerAndLogNoToken) {
  const std::string log_path = Path("client.log");
  logging::LoggingSettings settings;
  settings.logging_dest = logging::LOG_TO_ALL;
  settings.log_file = log_path.c_str();
  ASSERT_TRUE(logging::InitLogging(settings));
  SignIn();
  // Sign-in comes first, because without a token no request would be sent. Nothing listens on the
  // chosen port, so each connection is refused.
  Configure("127.0.0.1:" + std::to_string(pvnet_test::ClosedPort()), 443);

  manager().InitFirstGetConfiguration(kTenant);
  auto answer = Lookup(&ConfigCentreManager::GetTenantConfigurationByKey, "t.key", false);
  ASSERT_TRUE(cef_testing::RunUIUntil([answer] { return answer->failed.load(); }));
  EXPECT_FALSE(answer->answered);
  EXPECT_EQ(CURLE_COULDNT_CONNECT, answer->error.inter_code());
  EXPECT_NE(std::string::npos, answer->error.inter_reason().find("getTenantConfig"));
  // The token travels as a request parameter, so a reason that quoted the full URL would reveal
  // it.
  EXPECT_EQ(std::string::npos, answer->error.inter_reason().find(kToken));

  // The first fetch's three failures are logged on their request threads.
  auto count_failures = [&log_path](std::string* log) {
    // The file is read anew on each call, since the request threads may still be adding lines to
    // it.
    std::ifstream in(log_path);
    *log = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    size_t count = 0;
    // Stepping one character past each hit keeps the same line from being counted twice.
    for (size_t at = 0; (at = log->find("firstGetConfiguration failed. ", at)) != std::string::npos; ++at)
      ++count;
    return count;
  };
  std::string log;
  // The result is not checked here: if the wait runs out, the exact count below fails and prints
  // the log.
  biz_testing::WaitUntil([&] { return count_failures(&log) >= 3; });
  logging::LoggingSettings back;
  logging::InitLogging(back);
  EXPECT_EQ(3u, count_failures(&log)) << log;
  EXPECT_EQ(std::string::npos, log.find(kToken)) << log;
}

// Runs the check on an older dump twice, once with the switch at "0" and once without the key. The
// report's media id tells the outcome: a fixed text when uploading is disabled, otherwise the id
// that the uploader returned.
TEST_F(ConfigCentreTest, OldCrashReportSwitchDecidesWhetherTheNewestDumpIsUploaded) {
  yqpc_testing::SetRecordDirectory(Path("yq"));
  const std::string dump_dir = Path("dump");
  AppContext::Instance().set_app_dump_path(base::FilePath(dump_dir));
  SignIn();

  struct Case {
    const char* name;
    std::vector<Item> tenant;
    bool disabled;
    std::string media_id;
  } cases[] = {
      {"\"0\" disables", {{"old_crash_report", "0"}}, true, "disable_old_crash_report"},
      {"absent key enables", {{"t.key", "t1"}}, false, "media-7"},
  };
  for (const Case& c : cases) {
    // Both cases serve index 3, so without this reset the second case's settings would be held
    // back by the index gate.
    manager().ResetForTesting();
    yqpc_testing::Reset();
    YqInterface::Instance().ResetForTesting();
    YqInterface::Instance().init("u", "k", "v");
    // Stored under the empty tenant because this test makes no first fetch, so the manager asks
    // without a tenant id.
    centre_->SetTenant("", {3, c.tenant});
    std::filesystem::remove_all(dump_dir);
    std::filesystem::create_directories(dump_dir + "/sub");
    std::ofstream(dump_dir + "/old.dmp") << "old";
    std::ofstream(dump_dir + "/sub/new.dmp") << "new";
    const auto now = std::filesystem::file_time_type::clock::now();
    // The times are set by hand because files written one after the other could carry the same
    // time. The newer dump lies in a subfolder, so the search has to go below the top folder to
    // find it.
    std::filesystem::last_write_time(dump_dir + "/old.dmp", now - std::chrono::hours(2));
    std::filesystem::last_write_time(dump_dir + "/sub/new.dmp", now - std::chrono::hours(1));
    std::vector<std::string> uploaded;
    YqInterface::Instance().set_dump_uploader(
        [&uploaded](const std::string& path, YqInterface::DumpUploaded ok, YqInterface::DumpUploadFailed) {
          uploaded.push_back(path);
          // Answers inside the call, so the media id is available without a real upload.
          ok("media-7");
        });

    EXPECT_TRUE(manager().CheckOldCrashReportConfig());
    if (c.disabled) {
      ASSERT_TRUE(cef_testing::RunUIUntil([] { return manager().IsDisableOldCrashReport(); })) << c.name;
      // Lets the tasks already queued on the UI thread finish before the later crash report is
      // made.
      ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
      // The crash handler's later report of a dump names the switch and keeps the dump.
      YqInterface::Instance().commitCrashEvent("backtrace", dump_dir + "/sub/new.dmp", true);
    } else {
      ASSERT_TRUE(cef_testing::RunUIUntil([&uploaded] { return !uploaded.empty(); })) << c.name;
      EXPECT_EQ((std::vector<std::string>{dump_dir + "/sub/new.dmp"}), uploaded);
    }
    auto records = yqpc_testing::ReadRecords();
    // The same count in both cases: one crash report, as the last record.
    ASSERT_EQ(3u, records.size()) << c.name;
    EXPECT_EQ("customEvent", records[2].function);
    EXPECT_EQ("crashReport", records[2].args[1]);
    // Searching up to the closing "#L#" pins the whole value, so a longer id that merely starts
    // the same way would not match.
    EXPECT_NE(std::string::npos, records[2].args[2].find("media_id*F*" + c.media_id + "#L#")) << records[2].args[2];
    EXPECT_NE(std::string::npos, records[2].args[2].find("dump_path*F*" + dump_dir + "/sub/new.dmp#L#"));
    // After an upload the dump's subfolder is gone; with uploading disabled it stays. The older
    // dump in the top folder is left alone either way.
    EXPECT_EQ(c.disabled, std::filesystem::exists(dump_dir + "/sub")) << c.name;
    EXPECT_TRUE(std::filesystem::exists(dump_dir + "/old.dmp")) << c.name;
  }
  // A folder that does not exist gives an empty path.
  EXPECT_EQ(base::FilePath(), ConfigCentreManager::getLatestCreatedFile(base::FilePath(Path("missing"))));
  YqInterface::Instance().ResetForTesting();
  yqpc_testing::Reset();
}

}  // namespace
}  // namespace biz
