// The engine's token requests against the local login server: the stored login token is exchanged off the
// engine's thread, the IM pair (or the failure) reaches the engine, and tokens reach the log only masked.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/logging.h"
#include "biz/im/im_authorization.h"
#include "biz/im/ovx_auth_token_callback.h"
#include "biz/im/tests/im_test_support.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/pvnet/tests/local_gateway_fixture.h"
#include "tools/gateway/token_service.h"

namespace biz {
namespace im_test {
namespace {

using ostrel::yorb::OVXAuthToken;
using ostrel::yorb::OVXConnectionStatus;

// Requests to this path count as exchanges in ExchangedLoginTokens(); the gateway's other traffic
// is skipped there.
const char kImTokenPath[] = "/rpc/oauth2/vonmir_token.json";

// Joins the two ends of one exchange: the gateway records what the client sent
// (ExchangedLoginTokens), the token validator records what the engine was then given (offered_),
// and the status hook tells SignIn when the engine has decided.
class OvxSDKAuthTokenCallbackTest : public pvnet_test::LocalGatewayTest {
 protected:
  void SetUp() override {
    pvnet_test::LocalGatewayTest::SetUp();
    sandbox_.SetUp();
    // Takes the gateway by reference, so the base SetUp has to come first.
    tokens_ = std::make_unique<gateway::TokenService>(*server_);
    KPWAuthManager::Instance().ResetForTesting();
    logging::LoggingSettings settings;
    settings.logging_dest = logging::LOG_TO_FILE;
    // Kept in a member because the settings hold only a pointer to its characters, and Log() opens
    // the same file later.
    log_file_ = Path("client.log");
    settings.log_file = log_file_.c_str();
    ASSERT_TRUE(logging::InitLogging(settings));
    davidi_testing::SetTokenValidator([this](const ostrel::yorb::OVXUserId&, const OVXAuthToken& token) {
      offered_.Put(token.access_token + "/" + token.refresh_token);
      return !token.access_token.empty();
    });
    ImLoginHooks hooks;
    // sandbox_.SetUp() installs empty hooks, so this one must follow it; without it SignIn would
    // wait for a status that is never recorded.
    hooks.on_connection_status_changed = [this](OVXConnectionStatus status) { statuses_.Put(status); };
    SetImLoginHooks(hooks);
  }

  void TearDown() override {
    // Goes first, while the gateway is still up: it takes the engine service down and removes the
    // hook, which captures this fixture.
    sandbox_.TearDown();
    KPWAuthManager::Instance().ResetForTesting();
    logging::LoggingSettings back;
    // Logging is global to the process; left as it was, later tests would write on into this
    // test's file.
    back.logging_dest = logging::LOG_TO_STDERR;
    logging::InitLogging(back);
    pvnet_test::LocalGatewayTest::TearDown();
  }

  // Signs user 1001 in to IM and waits for the engine's verdict on the tokens.
  void SignIn(OVXConnectionStatus until) {
    ASSERT_TRUE(IMService::Instance().Initialize());
    ImAuthorization::Instance().StartLoginIM("1001", nullptr, nullptr);
    ASSERT_TRUE(statuses_.WaitUntil([until](OVXConnectionStatus s) { return s == until; }));
    // The status can arrive while the exchange's task is still finishing on the file thread; the
    // flush lets it end before a test reads requests or log.
    ASSERT_TRUE(FlushFileThread());
  }

  // The login token each exchange request carried.
  std::vector<std::string> ExchangedLoginTokens() {
    std::vector<std::string> sent;
    for (const auto& request : server_->requests()) {
      if (request.path != kImTokenPath)
        continue;
      auto field = request.form.find("access_token");
      sent.push_back(field == request.form.end() || field->second.empty() ? "<none>" : field->second[0]);
    }
    return sent;
  }

  std::string Log() {
    std::ifstream in(log_file_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  ImSandbox sandbox_;
  std::unique_ptr<gateway::TokenService> tokens_;
  std::string log_file_;
  // Pairs as "access/refresh", in the order they were offered; empty when the engine never got as
  // far as offering one.
  Box<std::string> offered_;
  Box<OVXConnectionStatus> statuses_;
};

TEST_F(OvxSDKAuthTokenCallbackTest, TheExchangedPairReachesTheEngineAndTheLogOnlyMasked) {
  const std::string login_token = tokens_->Grant();
  KPWAuthManager::Instance().StorageToken(kTokenTypeOrvo, login_token, tokens_->refresh_token());
  SignIn(ostrel::yorb::CS_AUTHED);

  // Comparing the whole list also proves that there was exactly one exchange.
  EXPECT_EQ(std::vector<std::string>{login_token}, ExchangedLoginTokens());
  ASSERT_EQ(1u, offered_.size());
  const std::string pair = offered_.last();
  // Cuts at the first slash: "xv-access-1/xv-refresh-1" gives "xv-access-1" and "xv-refresh-1".
  const std::string access = pair.substr(0, pair.find('/'));
  const std::string refresh = pair.substr(pair.find('/') + 1);
  EXPECT_EQ(0u, access.find("xv-access-"));
  EXPECT_EQ(0u, refresh.find("xv-refresh-"));

  const std::string log = Log();
  EXPECT_EQ(std::string::npos, log.find(access));
  EXPECT_EQ(std::string::npos, log.find(refresh));
  // These two lines show that the pair was logged at all; otherwise an empty log would pass the
  // checks above. The length that follows the stars is left open.
  EXPECT_NE(std::string::npos, log.find("[BIZ_IM]access_token:xv-a***"));
  EXPECT_NE(std::string::npos, log.find("[BIZ_IM]refresh_token:xv-r***"));
}

TEST_F(OvxSDKAuthTokenCallbackTest, ARefusedExchangeReachesTheEngineWithItsCodeAndReason) {
  const std::string login_token = tokens_->Grant();
  KPWAuthManager::Instance().StorageToken(kTokenTypeOrvo, login_token, tokens_->refresh_token());
  // Expired only after it was stored, so the client still sends the token and the refusal comes
  // from the server.
  tokens_->ExpireAccessToken();
  SignIn(ostrel::yorb::CS_UNCONNECTED);

  EXPECT_EQ(std::vector<std::string>{login_token}, ExchangedLoginTokens());
  EXPECT_TRUE(offered_.values().empty());
  EXPECT_NE(std::string::npos, Log().find("get auth code fail: code:1207 msg:"));
}

TEST_F(OvxSDKAuthTokenCallbackTest, WithoutALoginTokenTheExchangeStillAsksAndFails) {
  SignIn(ostrel::yorb::CS_UNCONNECTED);
  // SetUp cleared the token manager and nothing was stored, so the request goes out with an empty
  // field rather than being skipped.
  EXPECT_EQ(std::vector<std::string>{""}, ExchangedLoginTokens());
  EXPECT_TRUE(offered_.values().empty());
}

TEST_F(OvxSDKAuthTokenCallbackTest, AnInstalledExchangeIsAskedInsteadOfTheServer) {
  KPWAuthManager::Instance().StorageToken(kTokenTypeOrvo, "login-token", "refresh");
  Box<std::string> asked;
  // Starts from the installed hooks to keep the status hook of SetUp, which SignIn waits on.
  ImLoginHooks hooks = GetImLoginHooks();
  hooks.exchange_im_token = [&asked](const std::string& login_token,
                                     const std::function<void(const OVXAuthToken&)>& on_tokens,
                                     const std::function<void(int32_t, const std::string&)>&) {
    asked.Put(login_token);
    // Answers at once, inside the hook; the pair still passes the validator, which is how it shows
    // up in offered_.
    on_tokens(OVXAuthToken{"lent-access", "lent-refresh"});
  };
  SetImLoginHooks(hooks);
  SignIn(ostrel::yorb::CS_AUTHED);

  EXPECT_EQ(std::vector<std::string>{"login-token"}, asked.values());
  EXPECT_TRUE(ExchangedLoginTokens().empty());
  EXPECT_EQ(std::vector<std::string>{"lent-access/lent-refresh"}, offered_.values());
}

// Takes the engine's answer to one token request.
class TokenGot : public ostrel::yorb::OVXAuthTokenGotCallback {
 public:
  // Both outcomes go into one box, so a test can count the answers whichever way they went.
  void OnSuccess(const OVXAuthToken& token) override { answers.Put("ok:" + token.access_token); }
  void OnFailure(int32_t code, const std::string& message) override { answers.Put("fail:" + std::to_string(code)); }
  Box<std::string> answers;
};

TEST_F(OvxSDKAuthTokenCallbackTest, TheEnginesThreadOnlyPostsTheExchange) {
  // The file-background thread is kept busy while the engine asks, and the login token is stored only after
  // the request returned: an exchange run inside the request would send no login token.
  std::promise<void> release;
  // Shared, because the posted task needs a copy of it and a plain future can't be copied.
  std::shared_future<void> released = release.get_future().share();
  CefPostTask(TID_FILE_BACKGROUND, [released] { released.wait(); });
  auto got = std::make_shared<TokenGot>();
  // The callback object is a temporary, gone when this statement ends, while the exchange is still
  // queued behind the blocked task. Had the call waited for the exchange, it would hang here, as
  // the release comes further down.
  OvxSDKAuthTokenCallback().OnCallback(ostrel::yorb::OVXUserId{"1001", "im.test"}, got);
  const std::string login_token = tokens_->Grant();
  KPWAuthManager::Instance().StorageToken(kTokenTypeOrvo, login_token, tokens_->refresh_token());
  release.set_value();

  ASSERT_TRUE(got->answers.WaitFor(1));
  // Gives a second answer time to arrive before the count is checked.
  ASSERT_TRUE(FlushFileThread());
  EXPECT_EQ(std::vector<std::string>{login_token}, ExchangedLoginTokens());
  ASSERT_EQ(1u, got->answers.size());
  EXPECT_EQ(0u, got->answers.last().find("ok:xv-access-"));
}

TEST(MaskTokenTest, ShowsAtMostTheStartOfALongToken) {
  struct Case {
    const char* token;
    const char* masked;
  };
  // The limit lies between eight and nine characters: up to eight only the length is shown, from
  // nine on the first four characters as well.
  const Case cases[] = {
      {"", "***(0)"}, {"abcdefgh", "***(8)"}, {"abcdefghi", "abcd***(9)"}, {"0123456789abcdef", "0123***(16)"}};
  for (const Case& c : cases)
    EXPECT_EQ(c.masked, MaskToken(c.token)) << c.token;
}

}  // namespace
}  // namespace im_test
}  // namespace biz
