// Automatic login from the saved refresh token, the background refresh that token-bearing requests set off,
// and the IM engine's token exchange, end to end against the local gateway and the engine stand-in.
#include "biz/login/login_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "biz/im/im_service.h"
#include "biz/login/auth_persistence.h"
#include "biz/login/kpw_token_task_mgr.h"
#include "biz/login/last_user.h"
#include "biz/login/tests/login_flow_fixture.h"
#include "biz/pvnet/gateway_call.h"
#include "tools/gateway/gateway_envelope.h"

namespace biz {
namespace login_test {
namespace {

const char kGuardedPath[] = "/rpc/fusion/getGovEmployeeAccountByEmployeeCode";
const char kGuardedData[] = "{\"employee\":{\"employeeCode\":\"E10001\"}}";

// A directory call as the contact services make it: the queue's access token goes into the form.
class GuardedCall : public CTokenTask {
 public:
  explicit GuardedCall(Answer<std::string>* answer)
      : CTokenTask(
            [answer](int code, const std::string& body) {
              if (code == kTaskResultOk) {
                answer->OnSuccess()(body);
              } else {
                answer->OnFailure()(ErrorResult(code, "token task ended"));
              }
            },
            nullptr) {}

 protected:
  void InterfaceCall(ResponseFunc_t onResponse, FailureFunc_t onFailure) override {
    PostToGateway(kGuardedPath, {{"access_token", {token_}}}, CallbackHttpResponse(onResponse),
                  CallbackFailure(onFailure));
  }
};

class LoginTokenTest : public LoginFlowTest {
 protected:
  void SetUp() override {
    LoginFlowTest::SetUp();
    tokens_->Protect(kGuardedPath, kGuardedData);
  }

  // What an earlier run of the client left: the demo user with automatic login and a refresh token.
  std::shared_ptr<LastUser> SaveLastUser(bool auto_login, const std::string& refresh_token) {
    auto user = std::make_shared<LastUser>();
    user->set_user_id(kDemoUid);
    user->set_tenant_id(kDemoTenant);
    user->set_login_type(1);
    user->set_mobile_number("13800000000");
    user->set_auto_login(auto_login);
    user->set_refresh_token(refresh_token);
    user->set_access_token("old-access");
    user->set_employee_code("E10001");
    AuthPersistence::SaveLastUser(user);
    return AuthPersistence::GetLastUser();
  }
};

TEST_F(LoginTokenTest, AutomaticLoginSignsInWithTheSavedRefreshToken) {
  tokens_->Grant();
  SaveLastUser(true, tokens_->refresh_token());

  Answer<std::shared_ptr<LastUser>> history;
  Answer<Done> auto_login;
  LoginService::GetHistoryUser(history.OnSuccess(), OnDone(auto_login), auto_login.OnFailure());
  ASSERT_TRUE(history.Wait());
  EXPECT_TRUE(history.on_file_thread());
  EXPECT_EQ("13800000000", history.value()->mobile_number());
  ASSERT_TRUE(auto_login.Wait());
  ASSERT_TRUE(auto_login.succeeded()) << auto_login.error().debugString();
  ASSERT_TRUE(SignedIn());

  EXPECT_EQ(1, tokens_->refresh_count());
  EXPECT_EQ(tokens_->access_token(), store().GetToken(kTokenTypeOrvo));
  EXPECT_EQ(KPWAuthManager::kTokenStatusNormal, store().GetTokenStatus(kTokenTypeIm));
  EXPECT_EQ(kDemoUid, store().GetUid());
  std::shared_ptr<LastUser> last = AuthPersistence::GetLastUser();
  ASSERT_TRUE(last);
  // Saved again under its own login type, with the renewed pair.
  EXPECT_EQ(1, last->login_type());
  EXPECT_EQ("13800000000", last->mobile_number());
  EXPECT_EQ(tokens_->refresh_token(), last->refresh_token());
  EXPECT_EQ(tokens_->access_token(), last->access_token());
}

TEST_F(LoginTokenTest, RefusedAutomaticLoginLeavesTheStoreAndTheLastUserUntouched) {
  tokens_->Grant();
  const std::shared_ptr<LastUser> saved = SaveLastUser(true, "refresh-from-another-life");
  const std::string stored_before = GlobalStorage::Instance().GetStringItem("VXLastUserData");

  Answer<Done> auto_login;
  LoginService::GetHistoryUser(nullptr, OnDone(auto_login), auto_login.OnFailure());
  ASSERT_TRUE(auto_login.Wait());
  ASSERT_FALSE(auto_login.succeeded());
  EXPECT_FALSE(auto_login.on_file_thread());
  EXPECT_EQ(40001, auto_login.error().code());
  Settle();

  EXPECT_EQ(KPWAuthManager::kTokenStatusNotLogin, store().GetTokenStatus(kTokenTypeOrvo));
  EXPECT_EQ(KPWAuthManager::kTokenStatusNotLogin, store().GetTokenStatus(kTokenTypeIm));
  EXPECT_EQ("", store().GetToken(kTokenTypeOrvo));
  EXPECT_EQ(stored_before, GlobalStorage::Instance().GetStringItem("VXLastUserData"));
  EXPECT_FALSE(IMService::Instance().GetOVXManager());
  EXPECT_EQ(0u, shell_->Count("main"));
}

TEST_F(LoginTokenTest, HistoryUserStartsAnAutomaticLoginOnlyWhenChosen) {
  struct Case {
    const char* label;
    bool saved;
    bool auto_login;
    int history_answers;
  };
  const Case cases[] = {
      {"nobody saved", false, false, 0},
      {"saved without automatic login", true, false, 1},
  };
  for (const Case& c : cases) {
    GlobalStorage::Instance().RemoveItem("VXLastUserData");
    if (c.saved)
      SaveLastUser(c.auto_login, "refresh-1");
    Answer<std::shared_ptr<LastUser>> history;
    Answer<Done> auto_login;
    LoginService::GetHistoryUser(history.OnSuccess(), OnDone(auto_login), auto_login.OnFailure());
    Settle();
    EXPECT_EQ(c.history_answers, history.answers()) << c.label;
    EXPECT_EQ(0, auto_login.answers()) << c.label;
  }
  EXPECT_EQ(0, tokens_->refresh_count());
}

// The saved last user is what a client that ends without signing out (killed, crashed, quit from the tray) leaves on
// disk. Without automatic login it holds no token after the sign-in nor after a refresh of the tokens.
TEST_F(LoginTokenTest, WithoutAutomaticLoginTheLastUserHoldsNoTokenAfterASignInOrARefresh) {
  SignInByPassword(false);
  Settle();
  auto holds_no_token = [this](const char* when) {
    SCOPED_TRACE(when);
    std::shared_ptr<LastUser> last = AuthPersistence::GetLastUser();
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->auto_login());
    EXPECT_EQ("demo", last->account());
    EXPECT_EQ(kDemoUid, last->user_id());
    EXPECT_EQ("", last->access_token());
    EXPECT_EQ("", last->refresh_token());
    const std::string stored = GlobalStorage::Instance().GetStringItem("VXLastUserData");
    EXPECT_EQ(std::string::npos, stored.find(store().GetToken(kTokenTypeOrvo)));
    EXPECT_EQ(std::string::npos, stored.find(store().GetRefreshToken(kTokenTypeOrvo)));
  };
  holds_no_token("after the sign-in");

  tokens_->ExpireAccessToken();
  Answer<std::string> call;
  CKPWTokenTaskMgr::Instance().AddTask(std::make_shared<GuardedCall>(&call));
  ASSERT_TRUE(call.Wait());
  ASSERT_TRUE(call.succeeded()) << call.error().debugString();
  Settle();
  ASSERT_EQ(1, tokens_->refresh_count());
  holds_no_token("after a refresh");
}

// Tokens in a record without automatic login (left by an older client, or written before the user's choice was
// known) are cleared by the next start, which uses them for nothing.
TEST_F(LoginTokenTest, AStartClearsTheTokensOfALastUserWithoutAutomaticLogin) {
  SaveLastUser(false, "refresh-left-behind");
  Answer<std::shared_ptr<LastUser>> history;
  Answer<Done> auto_login;
  LoginService::GetHistoryUser(history.OnSuccess(), OnDone(auto_login), auto_login.OnFailure());
  ASSERT_TRUE(history.Wait());
  Settle();
  EXPECT_EQ("", history.value()->refresh_token());
  EXPECT_EQ("", history.value()->access_token());
  EXPECT_EQ("13800000000", history.value()->mobile_number());
  const std::string stored = GlobalStorage::Instance().GetStringItem("VXLastUserData");
  EXPECT_EQ(std::string::npos, stored.find("refresh-left-behind"));
  EXPECT_EQ(std::string::npos, stored.find("old-access"));
  std::shared_ptr<LastUser> last = AuthPersistence::GetLastUser();
  ASSERT_TRUE(last);
  EXPECT_EQ(kDemoUid, last->user_id());
  EXPECT_EQ("13800000000", last->mobile_number());
  EXPECT_FALSE(last->auto_login());
  EXPECT_EQ(0, auto_login.answers());
  EXPECT_EQ(0, tokens_->refresh_count());
}

TEST_F(LoginTokenTest, StaleAccessTokenIsRefreshedOnceAndTheRequestRunsAgain) {
  SignInByPassword(false);
  tokens_->ExpireAccessToken();
  Answer<std::string> call;
  CKPWTokenTaskMgr::Instance().AddTask(std::make_shared<GuardedCall>(&call));
  ASSERT_TRUE(call.Wait());
  ASSERT_TRUE(call.succeeded()) << call.error().debugString();
  EXPECT_NE(std::string::npos, call.value().find("E10001"));
  EXPECT_EQ(1, tokens_->refresh_count());
  Settle();
  EXPECT_EQ(tokens_->access_token(), store().GetToken(kTokenTypeOrvo));
  EXPECT_EQ(KPWAuthManager::kTokenStatusNormal, store().GetTokenStatus(kTokenTypeOrvo));
}

TEST_F(LoginTokenTest, FailedRefreshEndsWaitingRequestsWithTheFailure) {
  SignInByPassword(false);
  tokens_->ExpireAccessToken();
  tokens_->RefuseRefresh(true);
  Answer<std::string> first;
  Answer<std::string> second;
  CKPWTokenTaskMgr::Instance().AddTask(std::make_shared<GuardedCall>(&first));
  CKPWTokenTaskMgr::Instance().AddTask(std::make_shared<GuardedCall>(&second));
  for (Answer<std::string>* call : {&first, &second}) {
    ASSERT_TRUE(call->Wait());
    ASSERT_FALSE(call->succeeded());
    // The result type stores the task's code negated.
    EXPECT_EQ(-kTaskResultRefreshFailed, call->error().code());
  }
  Settle();
  EXPECT_EQ(KPWAuthManager::kTokenStatusNotLogin, store().GetTokenStatus(kTokenTypeOrvo));
}

TEST_F(LoginTokenTest, RefreshAskedOffTheFileThreadRunsOnceThere) {
  SignInByPassword(false);
  const std::string refresh = store().GetRefreshToken(kTokenTypeOrvo);
  // The store marks the type pending before it asks, as its refresh does.
  store().SetPadding(kTokenTypeOrvo);
  LoginService::NotifyRefreshOrvoToken(refresh);
  ASSERT_TRUE(
      UiUntil([this] { return store().GetTokenStatus(kTokenTypeOrvo) != KPWAuthManager::kTokenStatusPadding; }));
  EXPECT_EQ(1, tokens_->refresh_count());
  EXPECT_EQ(KPWAuthManager::kTokenStatusNormal, store().GetTokenStatus(kTokenTypeOrvo));
  EXPECT_EQ(tokens_->access_token(), store().GetToken(kTokenTypeOrvo));
}

TEST_F(LoginTokenTest, ImTokenExchangePassesThePairOrTheFailure) {
  const std::string access = tokens_->Grant();
  struct Case {
    const char* label;
    std::string login_token;
    bool ok;
  };
  const Case cases[] = {{"current token", access, true}, {"no token", "", false}};
  for (const Case& c : cases) {
    Answer<stRefreshTokenResult> exchanged;
    LoginService::GetVonmirToken(c.login_token, exchanged.OnSuccess(), exchanged.OnFailure());
    ASSERT_TRUE(exchanged.Wait()) << c.label;
    ASSERT_EQ(c.ok, exchanged.succeeded()) << c.label;
    EXPECT_FALSE(exchanged.on_file_thread()) << c.label;
    if (c.ok) {
      // The IM pair of the session the token belongs to, as the service hands it out.
      EXPECT_EQ(0u, exchanged.value().accessToken.rfind("xv-access-", 0)) << c.label;
      EXPECT_EQ(0u, exchanged.value().refreshToken.rfind("xv-refresh-", 0)) << c.label;
      EXPECT_NE(exchanged.value().accessToken.substr(10), access.substr(7)) << c.label;
    } else {
      EXPECT_EQ(1207, exchanged.error().code()) << c.label;
    }
  }
  // The service stores nothing of the exchange.
  EXPECT_EQ("", store().GetToken(kTokenTypeIm));
}

}  // namespace
}  // namespace login_test
}  // namespace biz
