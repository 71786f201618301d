// `pzinfo.getConfigByKey` from the client's own page against the local gateway's configuration centre, signed in.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "biz/login/kpw_auth_manager.h"
#include "biz/login/tests/login_store_fixture.h"
#include "biz/pvnet/tests/local_gateway_fixture.h"
#include "biz/scheme/open_service/config_centre_manager.h"
#include "biz/testing/wait.h"
#include "tools/gateway/config_centre_service.h"
#include "tools/gateway/token_service.h"
#include "vonmir_jsapi_handlers/browser/tests/family_page_test_support.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using Item = gateway::ConfigCentreService::Item;

// Drives page calls against a local gateway. SetUp starts the server, points the client's HTTP
// layer at it, seeds three scopes with values, signs in with a token that server granted and opens
// the page. A test then calls the API through the page and checks both the answers the page
// recorded and the requests the server saw. TearDown lets pending work finish before it takes the
// server and the directory away.
class PzinfoConfigCentreTest : public family_testing::FamilyPageTest {
 protected:
  void SetUp() override {
    FamilyPageTest::SetUp();
    // mkdtemp rewrites the trailing X characters in place, so this has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/pzinfo_centre_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    gateway::GatewayServer::Options options;
    options.api_key = biz::pvnet_test::kApiKey;
    options.secret = biz::pvnet_test::kSecret;
    server_ = std::make_unique<gateway::GatewayServer>(options);
    ASSERT_TRUE(server_->Start(dir_ + "/ca.pem"));
    biz::pvnet_test::ConfigureClient(server_->host(), 443, dir_ + "/general.ini");
    biz::HttpManager::Instance().SetCarertPemFilePath(dir_ + "/ca.pem");
    state_.Open();
    tokens_ = std::make_unique<gateway::TokenService>(*server_);
    centre_ = std::make_unique<gateway::ConfigCentreService>(*server_);
    biz::KPWAuthManager::Instance().SetRefresher(&biz::login_test::RefreshOverHttp);
    // The manager is shared by the whole process. Values left by an earlier test would let a first
    // lookup answer without a fetch.
    biz::ConfigCentreManager::Instance().ResetForTesting();
    // Each key lives in one scope, so an answer tells which scope was read: theme is the
    // application's, quota the tenant's, lang the user's.
    centre_->SetApp({1, {{"theme", "dark"}, {"empty", ""}}});
    centre_->SetTenant("", {1, {{"quota", "7"}}});
    centre_->SetUser({1, {{"lang", "zh"}}});
    const std::string access = tokens_->Grant();
    centre_->set_access_token(access);
    ASSERT_TRUE(biz::login_test::StoreGrant(access, tokens_->refresh_token()));
    OpenFamilyPage();
  }
  void TearDown() override {
    EXPECT_TRUE(Finish());
    biz::ConfigCentreManager::Instance().ResetForTesting();
    server_->ReleaseAll();
    state_.Close();
    // Both services were built on *server_, so they are destroyed before it.
    centre_.reset();
    tokens_.reset();
    server_.reset();
    EXPECT_TRUE(biz::HttpManager::Instance().WaitForRequests(std::chrono::seconds(30)));
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    FamilyPageTest::TearDown();
  }

  // Every request answered and what the answers posted has run, on the file thread and the UI thread.
  bool Finish() {
    // The first flush lets queued file-thread work issue its requests, and the second runs what
    // the replies posted. A failing step skips the rest of this chain, but Flow() still runs.
    const bool done = biz_testing::FlushFileThread() &&
                      biz::HttpManager::Instance().WaitForRequests(std::chrono::seconds(30)) &&
                      biz_testing::FlushFileThread();
    Flow();
    return done;
  }
  size_t Fetches(const char* path) const {
    size_t count = 0;
    for (const auto& request : server_->requests())
      count += request.path == path;
    return count;
  }
  std::string Answers(int slot) { return Page(frame_, "answers[" + std::to_string(slot) + "]"); }

  std::string dir_;
  std::unique_ptr<gateway::GatewayServer> server_;
  biz::login_test::FreshLoginState state_;
  std::unique_ptr<gateway::TokenService> tokens_;
  std::unique_ptr<gateway::ConfigCentreService> centre_;
};

TEST_F(PzinfoConfigCentreTest, FirstLookupAnswersAfterTheFetchThenFromTheCache) {
  struct Case {
    const char* arguments;
    const char* path;
    const char* answer;
  } cases[] = {
      {"'theme', 0", gateway::ConfigCentreService::kAppPath, R"([[null,"dark"]])"},
      {"'quota', 1", gateway::ConfigCentreService::kTenantPath, R"([[null,"7"]])"},
      {"'lang', 2", gateway::ConfigCentreService::kUserPath, R"([[null,"zh"]])"},
  };
  // Each call takes the next answer slot. A case makes two calls, so theme uses slots 0 and 1,
  // quota 2 and 3, lang 4 and 5.
  int slot = 0;
  for (const Case& c : cases) {
    // Not loaded yet: nothing inside the call, the value once the reply has arrived. The reply is held until
    // the call has returned, however long the page's round trip takes.
    centre_->set_hold(true);
    EXPECT_EQ(Call("pzinfo.getConfigByKey", c.arguments), "[]") << c.arguments;
    ASSERT_TRUE(biz_testing::WaitUntil([&] { return Fetches(c.path) == 1; }, std::chrono::minutes(1)));
    centre_->set_hold(false);
    server_->ReleaseAll();
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Answers(slot++), c.answer) << c.arguments;
    EXPECT_EQ(Fetches(c.path), 1u) << c.arguments;
    // Loaded: answered inside the call, no second fetch.
    EXPECT_EQ(Call("pzinfo.getConfigByKey", c.arguments), c.answer) << c.arguments;
    ++slot;
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Fetches(c.path), 1u) << c.arguments;
  }
  // A key the scope lacks, a held empty value, and a text scope read as the application's.
  EXPECT_EQ(Call("pzinfo.getConfigByKey", "'missing', 0"), R"([[null,""]])");
  EXPECT_EQ(Call("pzinfo.getConfigByKey", "'empty', 0"), R"([[null,""]])");
  EXPECT_EQ(Call("pzinfo.getConfigByKey", "'theme', '1'"), R"([[null,"dark"]])");
  // The tenant scope does hold quota, so the missing value here shows that the text '1' was not
  // taken for scope 1.
  EXPECT_EQ(Call("pzinfo.getConfigByKey", "'quota', '1'"), R"([[null,""]])");
}

TEST_F(PzinfoConfigCentreTest, OtherShapesNeverReachTheCentre) {
  // In turn: a scope outside 0 to 2, no scope, and one argument too many.
  for (const char* arguments : {"'theme', 3", "'theme'", "'theme', 0, 'x'"}) {
    EXPECT_EQ(Call("pzinfo.getConfigByKey", arguments), "[]") << arguments;
    ASSERT_TRUE(Finish());
  }
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(PzinfoConfigCentreTest, TransportFailureIsLoggedAndNeverAnswered) {
  server_->ReleaseAll();
  server_.reset();
  // Drops the lines logged so far, so that the search below sees just what this call logs.
  logs_->Take();
  EXPECT_EQ(Call("pzinfo.getConfigByKey", "'theme', 0"), "[]");
  ASSERT_TRUE(Finish());
  EXPECT_EQ(Answers(0), "[]");
  bool logged = false;
  for (const std::string& line : logs_->Take())
    logged = logged || line.rfind("2 GetConfig Failed, error ", 0) == 0;
  EXPECT_TRUE(logged);
  // TearDown calls server_->ReleaseAll(), which needs an object. This one is never started.
  server_ = std::make_unique<gateway::GatewayServer>(gateway::GatewayServer::Options());
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
