// The engine's token requests: the login token is exchanged off the engine's thread, the pair (or the
// failure) reaches the engine, and the tokens reach the client log only masked.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "biz/im/im_authorization.h"
#include "biz/im/ovx_auth_token_callback.h"
#include "biz/im/tests/im_test_support.h"

namespace biz {
namespace im_test {
namespace {

using ostrel::yorb::OVXAuthToken;

const char kAccess[] = "im-access-0123456789";
const char kRefresh[] = "im-refresh-9876543210";

class OvxSDKAuthTokenCallbackTest : public ImServiceTest {
 protected:
  void SetUp() override {
    ImServiceTest::SetUp();
    logging::LoggingSettings settings;
    settings.logging_dest = logging::LOG_TO_FILE;
    log_file_ = dir_ + "/client.log";
    settings.log_file = log_file_.c_str();
    ASSERT_TRUE(logging::InitLogging(settings));
    davidi_testing::SetTokenValidator([this](const ostrel::yorb::OVXUserId&, const OVXAuthToken& token) {
      offered_.Put(token.access_token + "/" + token.refresh_token);
      return !token.access_token.empty();
    });
    ImLoginHooks hooks;
    hooks.on_connection_status_changed = [this](ostrel::yorb::OVXConnectionStatus status) {
      statuses_.Put(status);
    };
    SetImLoginHooks(hooks);
  }

  void TearDown() override {
    for (std::thread& reply : replies_) reply.join();
    ImServiceTest::TearDown();
    OvxSDKAuthTokenCallback::SetTokenSource(nullptr, nullptr);
    logging::LoggingSettings back;
    back.logging_dest = logging::LOG_TO_STDERR;
    logging::InitLogging(back);
  }

  // The exchange answers from a thread of its own, as a request's worker does.
  void Exchange(bool succeed) {
    OvxSDKAuthTokenCallback::SetTokenSource(
        [] { return std::string("login-token-1"); },
        [this, succeed](const std::string& login_token, OvxSDKAuthTokenCallback::TokenCallback onSuccess,
                        OvxSDKAuthTokenCallback::TokenFailureCallback onFail) {
          exchanged_.Put(login_token + (CefCurrentlyOn(TID_FILE_BACKGROUND) ? "@file" : "@other"));
          replies_.emplace_back([succeed, onSuccess, onFail] {
            if (succeed) {
              onSuccess(OVXAuthToken{kAccess, kRefresh});
            } else {
              onFail(1207, "token expired");
            }
          });
        });
  }

  std::string Log() {
    std::ifstream in(log_file_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string log_file_;
  Box<std::string> offered_;
  Box<std::string> exchanged_;
  Box<ostrel::yorb::OVXConnectionStatus> statuses_;
  std::vector<std::thread> replies_;
};

TEST_F(OvxSDKAuthTokenCallbackTest, TheExchangedPairReachesTheEngineAndTheLogOnlyMasked) {
  Exchange(true);
  ASSERT_TRUE(IMService::Instance().Initialize());
  ImAuthorization::Instance().StartLoginIM("1001", nullptr, nullptr);
  ASSERT_TRUE(statuses_.WaitUntil([](ostrel::yorb::OVXConnectionStatus s) { return s == ostrel::yorb::CS_AUTHED; }));
  EXPECT_EQ(std::vector<std::string>{"login-token-1@file"}, exchanged_.values());
  EXPECT_EQ(std::vector<std::string>{std::string(kAccess) + "/" + kRefresh}, offered_.values());

  const std::string log = Log();
  EXPECT_EQ(std::string::npos, log.find(kAccess));
  EXPECT_EQ(std::string::npos, log.find(kRefresh));
  EXPECT_NE(std::string::npos, log.find("[BIZ_IM]access_token:im-a***"));
  EXPECT_NE(std::string::npos, log.find("[BIZ_IM]refresh_token:im-r***"));
}

TEST_F(OvxSDKAuthTokenCallbackTest, AFailedExchangeReachesTheEngineWithItsCodeAndReason) {
  Exchange(false);
  ASSERT_TRUE(IMService::Instance().Initialize());
  ImAuthorization::Instance().StartLoginIM("1001", nullptr, nullptr);
  ASSERT_TRUE(statuses_.WaitUntil([](ostrel::yorb::OVXConnectionStatus s) { return s == ostrel::yorb::CS_UNCONNECTED; }));
  ASSERT_TRUE(FlushFileThread());
  EXPECT_TRUE(offered_.values().empty());
  EXPECT_NE(std::string::npos, Log().find("get auth code fail: code:1207 msg:token expired"));
}

TEST(MaskTokenTest, ShowsAtMostTheStartOfALongToken) {
  struct Case {
    const char* token;
    const char* masked;
  };
  const Case cases[] = {
      {"", "***(0)"}, {"abcdefgh", "***(8)"}, {"abcdefghi", "abcd***(9)"}, {"0123456789abcdef", "0123***(16)"}};
  for (const Case& c : cases) EXPECT_EQ(c.masked, MaskToken(c.token)) << c.token;
}

}  // namespace
}  // namespace im_test
}  // namespace biz
