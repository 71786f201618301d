// The token store: token status through login, second factor, refresh and log-out; the last user kept in
// step; the hooks to the services around it.
#include "biz/login/kpw_auth_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "biz/login/auth_persistence.h"
#include "biz/login/last_user.h"
#include "biz/login/tests/login_store_fixture.h"

namespace biz {
namespace {

using Status = KPWAuthManager::TokenStatus;

// The suffix goes into all four tokens, so a check can tell which grant a stored token came from,
// while the ids stay the same. No mfaTicket is set, which makes this a finished login.
stLoginResult Grant(const std::string& suffix) {
  stLoginResult result;
  result.accessToken = "access-" + suffix;
  result.refreshToken = "refresh-" + suffix;
  result.xvAccessToken = "xv-access-" + suffix;
  result.xvRefreshToken = "xv-refresh-" + suffix;
  result.expiresIn = 7200;
  result.tokenType = "bearer";
  result.accountId = 10001;
  result.xvDomain = "im.local";
  result.employeeCode = "E1";
  result.strNamespace = "local";
  result.tenant_id = 20001;
  return result;
}

// The tests share one global store, so each brings it to the state it needs through the same calls
// the login service makes.
class KPWAuthManagerTest : public login_test::GlobalStoreTest {
 protected:
  KPWAuthManager& store() { return KPWAuthManager::Instance(); }

  // Records what the store asks of the device-management client and the login service.
  void InstallRecorders() {
    // The lambdas write into this fixture. Token and tenant are joined with a bar, so one
    // comparison covers both, as in "access-2|20001".
    store().SetGuard([this](int64_t uid) { guard_started_.push_back(uid); },
                     [this](const std::string& token, const std::string& tenant, std::function<void()> finished) {
                       guard_activated_.push_back(token + "|" + tenant);
                       // Activation is reported as finished at once, so the store is not left
                       // waiting for a device-management client.
                       finished();
                     });
    // The refresh request is noted but not answered; a test plays the service by calling
    // OnRefreshTokenResult itself, and until then the refresh counts as running.
    store().SetRefresher([this](const std::string& refresh_token) { refreshes_.push_back(refresh_token); });
    store().SetLogoutHandler([this] { ++logouts_; });
  }

  // This signs in with automatic login on, which is why saved records keep their tokens in the
  // tests that use it.
  void SignIn(const std::string& suffix) {
    store().OnLogin(true);
    store().OnLoginWithPasswordResult(Grant(suffix));
  }

  std::vector<int64_t> guard_started_;
  std::vector<std::string> guard_activated_;
  std::vector<std::string> refreshes_;
  int logouts_ = 0;
};

TEST_F(KPWAuthManagerTest, NoLoginMeansNotSignedInAndNoToken) {
  std::string out = "untouched";
  EXPECT_EQ(Status::kTokenStatusNotLogin, store().GetToken(kTokenTypeOrvo, out));
  // The output string is written only with a usable token, so the caller's text survives both the
  // signed-out and the padding answer.
  EXPECT_EQ("untouched", out);
  EXPECT_EQ("", store().GetToken(kTokenTypeOrvo));
  EXPECT_EQ("", store().GetRefreshToken(kTokenTypeOrvo));

  // From here until a result arrives both token types are in the padding state, which callers can
  // tell from not being signed in.
  store().OnLogin(false);
  EXPECT_EQ(Status::kTokenStatusPadding, store().GetToken(kTokenTypeOrvo, out));
  EXPECT_EQ(Status::kTokenStatusPadding, store().GetTokenStatus(kTokenTypeIm));
  EXPECT_EQ("untouched", out);
}

TEST_F(KPWAuthManagerTest, MfaTicketStoresNoTokensUntilTheSecondFactorResult) {
  InstallRecorders();
  store().OnLogin(false);
  stLoginResult first;
  first.accessToken = "mfa-access";
  first.mfaTicket = "mfa-ticket";
  // A result with a ticket is only half a login. Its access token goes into the verification info
  // and not into the store, the status stays at padding, and no user id is set.
  store().OnLoginWithPasswordResult(first);

  EXPECT_TRUE(store().NeedSmsVerify());
  EXPECT_EQ("mfa-access", store().GetSmsVerifyInfo().token);
  EXPECT_EQ("mfa-ticket", store().GetSmsVerifyInfo().mfaTicket);
  EXPECT_EQ("", store().GetToken(kTokenTypeOrvo));
  EXPECT_EQ("", store().GetToken(kTokenTypeIm));
  EXPECT_EQ(Status::kTokenStatusPadding, store().GetTokenStatus(kTokenTypeOrvo));
  EXPECT_EQ(Status::kTokenStatusPadding, store().GetTokenStatus(kTokenTypeIm));
  EXPECT_TRUE(guard_started_.empty());
  EXPECT_EQ(0, store().GetUid());

  // This result carries no ticket, so it ends the second factor: the ticket state is dropped, both
  // token pairs are stored and the device-management client is started.
  store().OnLoginWithPasswordResult(Grant("2"));
  EXPECT_FALSE(store().NeedSmsVerify());
  std::string out;
  EXPECT_EQ(Status::kTokenStatusNormal, store().GetToken(kTokenTypeOrvo, out));
  EXPECT_EQ("access-2", out);
  EXPECT_EQ(Status::kTokenStatusNormal, store().GetToken(kTokenTypeIm, out));
  EXPECT_EQ("xv-access-2", out);
  EXPECT_EQ("xv-refresh-2", store().GetRefreshToken(kTokenTypeIm));
  EXPECT_EQ(10001, store().GetUid());
  EXPECT_EQ(20001, store().GetTenantId());
  // One entry, not two, shows that the ticket stage did not already start the client.
  EXPECT_EQ(std::vector<int64_t>{10001}, guard_started_);
  EXPECT_EQ(std::vector<std::string>{"access-2|20001"}, guard_activated_);
  auto account = store().GetCurrentLoginAccount();
  // The account is shared between threads and its fields are read under this lock. The lock is
  // recursive, so store calls made on this thread while it is held cannot block on it.
  std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
  EXPECT_EQ("im.local", account->xv_domain);
  EXPECT_EQ("E1", account->employee_code);
  EXPECT_EQ("local", account->namespace_str);
  EXPECT_EQ("bearer", account->token_type);
  EXPECT_EQ(7200, account->expired_time);
  EXPECT_FALSE(account->last_login_date.is_null());
}

TEST_F(KPWAuthManagerTest, RefreshIsNeededOnlyForTheCurrentTokenWhileNoneRuns) {
  InstallRecorders();
  EXPECT_FALSE(store().NeedRefreshToken(kTokenTypeOrvo, "access-1")) << "not signed in";
  // Setting the status by hand gives a signed-in state with no tokens. The empty token passed in
  // equals the empty stored one, and still no refresh may be asked for, as there is nothing to
  // refresh with.
  store().SetTokenStatus(kTokenTypeOrvo, Status::kTokenStatusNormal);
  EXPECT_FALSE(store().NeedRefreshToken(kTokenTypeOrvo, "")) << "signed in without a stored pair";
  SignIn("1");
  // The caller names the token that failed. The store holds "access-1", so a failure of "access-0"
  // is out of date and the caller can go on with the stored token.
  EXPECT_FALSE(store().NeedRefreshToken(kTokenTypeOrvo, "access-0")) << "someone refreshed since";
  EXPECT_TRUE(store().NeedRefreshToken(kTokenTypeOrvo, "access-1"));

  EXPECT_TRUE(store().RefreshToken(kTokenTypeOrvo));
  // The first call moved the token to padding, so the second is turned away and the recorder below
  // sees one request.
  EXPECT_FALSE(store().RefreshToken(kTokenTypeOrvo));
  EXPECT_FALSE(store().NeedRefreshToken(kTokenTypeOrvo, "access-1")) << "a refresh is running";
  EXPECT_EQ(std::vector<std::string>{"refresh-1"}, refreshes_);
  EXPECT_TRUE(store().IsPadding(kTokenTypeOrvo));
}

// No recorders are installed, so nobody could ever answer the request. Staying in padding would
// keep callers waiting for good; the store reports failure and falls back to not signed in.
TEST_F(KPWAuthManagerTest, RefreshWithoutAnyoneToAnswerItGivesTheTokenUp) {
  SignIn("1");
  EXPECT_FALSE(store().RefreshToken(kTokenTypeOrvo));
  EXPECT_EQ(Status::kTokenStatusNotLogin, store().GetTokenStatus(kTokenTypeOrvo));
}

TEST_F(KPWAuthManagerTest, RefreshResultUpdatesTokensAccountAndSavedUser) {
  InstallRecorders();
  SignIn("1");
  // The record has to exist before the refresh, since the refresh updates the saved user as well
  // as the store.
  store().SaveLastUserData(0, "li.si");
  ASSERT_TRUE(store().RefreshToken(kTokenTypeOrvo));

  // A failed refresh passes no result object. The status falls back, but the old token stays both
  // in the store and in the saved record.
  store().OnRefreshTokenResult(false, kTokenTypeOrvo, nullptr);
  EXPECT_EQ(Status::kTokenStatusNotLogin, store().GetTokenStatus(kTokenTypeOrvo));
  EXPECT_EQ("access-1", store().GetToken(kTokenTypeOrvo));
  EXPECT_EQ("access-1", AuthPersistence::GetLastUser()->access_token());

  auto pair = std::make_shared<stRefreshTokenResult>();
  pair->accessToken = "access-2";
  pair->refreshToken = "refresh-2";
  pair->expiresIn = 3600;
  // A success arriving after the failure still counts: it replaces the pair and brings the status
  // back to normal.
  store().OnRefreshTokenResult(true, kTokenTypeOrvo, pair);
  std::string out;
  EXPECT_EQ(Status::kTokenStatusNormal, store().GetToken(kTokenTypeOrvo, out));
  EXPECT_EQ("access-2", out);
  std::shared_ptr<LastUser> saved = AuthPersistence::GetLastUser();
  ASSERT_TRUE(saved);
  EXPECT_EQ("access-2", saved->access_token());
  EXPECT_EQ("refresh-2", saved->refresh_token());
  EXPECT_EQ(3600, saved->expired_time());
  // The refresh rewrites tokens, expiry and time in the record, while the name typed at login is
  // left as it was.
  EXPECT_EQ("li.si", saved->account());
  std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
  EXPECT_EQ(3600, store().GetCurrentLoginAccount()->expired_time);
  // The saved time equals the account's, so both must be taken from one reading of the clock.
  EXPECT_EQ(store().GetCurrentLoginAccount()->last_login_date, saved->last_time());
}

// The login type decides where the typed text goes: 0 fills the account, 1 the mobile number, and
// 2 neither.
TEST_F(KPWAuthManagerTest, SavedLastUserTakesTheTextByLoginType) {
  SignIn("1");
  const struct {
    int32_t type;
    const char* account;
    const char* mobile;
  } cases[] = {{0, "typed", ""}, {1, "", "typed"}, {2, "", ""}};
  for (const auto& c : cases) {
    // The cases run against one store, so the empty fields also show that text from the round
    // before is not carried over; after type 0, type 1 must leave the account empty.
    store().SaveLastUserData(c.type, "typed");
    std::shared_ptr<LastUser> saved = AuthPersistence::GetLastUser();
    ASSERT_TRUE(saved);
    EXPECT_EQ(c.type, saved->login_type());
    EXPECT_EQ(c.account, saved->account()) << c.type;
    EXPECT_EQ(c.mobile, saved->mobile_number()) << c.type;
    EXPECT_EQ(10001, saved->user_id());
    EXPECT_EQ(20001, saved->tenant_id());
    EXPECT_TRUE(saved->auto_login());
    EXPECT_EQ("access-1", saved->access_token());
    EXPECT_EQ("refresh-1", saved->refresh_token());
    EXPECT_EQ(-1, saved->realm_flag_orgid());
  }
}

// The saved tokens sign in whoever starts the client next: the record keeps them only for a user who chose
// automatic login, through a sign-in, a refresh, a choice taken back and a start.
TEST_F(KPWAuthManagerTest, TheLastUserKeepsTokensOnlyWithAutomaticLogin) {
  InstallRecorders();
  // The round without automatic login runs second, on a store and record that held tokens a moment
  // ago, so leftovers from the first round would be noticed.
  for (bool auto_login : {true, false}) {
    SCOPED_TRACE(auto_login ? "automatic login" : "without automatic login");
    store().OnLogin(auto_login);
    store().OnLoginWithPasswordResult(Grant("1"));
    store().SaveLastUserData(0, "li.si");
    std::shared_ptr<LastUser> saved = AuthPersistence::GetLastUser();
    ASSERT_TRUE(saved);
    EXPECT_EQ(auto_login, saved->auto_login());
    EXPECT_EQ(auto_login ? "access-1" : "", saved->access_token());
    EXPECT_EQ(auto_login ? "refresh-1" : "", saved->refresh_token());

    auto pair = std::make_shared<stRefreshTokenResult>();
    pair->accessToken = "access-2";
    pair->refreshToken = "refresh-2";
    pair->expiresIn = 3600;
    ASSERT_TRUE(store().RefreshToken(kTokenTypeOrvo));
    store().OnRefreshTokenResult(true, kTokenTypeOrvo, pair);
    saved = AuthPersistence::GetLastUser();
    // The refresh itself works in both rounds; the choice affects only what is written to the
    // record. Expiry and account name are saved either way.
    EXPECT_EQ(auto_login ? "access-2" : "", saved->access_token());
    EXPECT_EQ(auto_login ? "refresh-2" : "", saved->refresh_token());
    EXPECT_EQ(3600, saved->expired_time());
    EXPECT_EQ("li.si", saved->account());

    // A record the start finds: its tokens stay only with automatic login.
    saved->set_access_token("access-3");
    saved->set_refresh_token("refresh-3");
    // Saving directly goes round the store's own filter, which gives a record that holds tokens
    // even without automatic login.
    AuthPersistence::SaveLastUser(saved);
    std::shared_ptr<LastUser> at_start = store().GetLastUserAtStart();
    ASSERT_TRUE(at_start);
    EXPECT_EQ(auto_login ? "access-3" : "", at_start->access_token());
    // The record is read again because cleaning the returned copy alone would leave the tokens on
    // disk for the next start.
    EXPECT_EQ(auto_login ? "access-3" : "", AuthPersistence::GetLastUser()->access_token());
    EXPECT_EQ(auto_login ? "refresh-3" : "", AuthPersistence::GetLastUser()->refresh_token());
    EXPECT_EQ("li.si", AuthPersistence::GetLastUser()->account());

    // Taking the choice back takes the tokens with it.
    store().ClearLastUserAutoLogin();
    // In the first round this removes tokens that were really there; in the second they were gone
    // already and the call must change nothing.
    EXPECT_FALSE(AuthPersistence::GetLastUser()->auto_login());
    EXPECT_EQ("", AuthPersistence::GetLastUser()->access_token());
    EXPECT_EQ("", AuthPersistence::GetLastUser()->refresh_token());
  }
}

TEST_F(KPWAuthManagerTest, LogoutTurnsAutomaticLoginOffAndForgetsTheSavedTokens) {
  InstallRecorders();
  SignIn("1");
  store().SaveLastUserData(0, "li.si");
  // Logging out clears the tokens and the automatic login in the record, keeps the account name
  // for the next login, and calls the log-out handler once.
  store().OnLogout();
  std::shared_ptr<LastUser> saved = AuthPersistence::GetLastUser();
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->auto_login());
  EXPECT_EQ("", saved->access_token());
  EXPECT_EQ("", saved->refresh_token());
  EXPECT_EQ("li.si", saved->account());
  EXPECT_EQ(1, logouts_);
  std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
  // The account in memory has to lose the flag too, or a later save could write automatic login
  // back.
  EXPECT_FALSE(store().GetCurrentLoginAccount()->auto_login);
}

TEST_F(KPWAuthManagerTest, AutomaticLoginRestoresTheAccountFromTheLastUser) {
  auto user = std::make_shared<LastUser>();
  user->set_user_id(5);
  user->set_tenant_id(6);
  user->set_auto_login(true);
  user->set_employee_code("E5");
  // No login call is made here: the ids, the flag and the employee code in the current account
  // come from the saved user alone.
  store().UpdateCurrentUser(user);
  EXPECT_EQ(5, store().GetUid());
  EXPECT_EQ(6, store().GetTenantId());
  std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
  EXPECT_TRUE(store().GetCurrentLoginAccount()->auto_login);
  EXPECT_EQ("E5", store().GetCurrentLoginAccount()->employee_code);
}

TEST_F(KPWAuthManagerTest, ProfileFillsNameAccountAndThePlainMobileNumber) {
  // Before a profile has arrived the getters answer with empty text and need no signed-in user.
  EXPECT_EQ(L"", store().GetUserName());
  EXPECT_EQ("", store().GetAccount());
  std::vector<std::string> asked;
  // Both sources answer within the call, so the checks can follow GetCurrentUserProfile directly,
  // without waiting.
  store().SetProfileSource(
      [](KPWAuthManager::ProfileCallback onProfile, KPWAuthManager::FailureCallback) {
        GovEmployeeAccount profile;
        profile.tenant_id = 31;
        profile.employee.employeeCode = "E31";
        // The profile brings a masked number, which is why the store asks the second source for
        // the plain one.
        profile.employee.govaffairsBaseProperties.govEmpCellPhoneNo = "138****0000";
        profile.account.lastName = L"王五";
        profile.account.account = "wang.wu";
        onProfile(profile);
      },
      [&asked](const std::string& code, const std::string& tenant, KPWAuthManager::PropertiesCallback onProperties,
               KPWAuthManager::FailureCallback onFailure) {
        // The code and tenant come from the profile just delivered, so "E31|31" also shows that
        // the second request follows the first.
        asked.push_back(code + "|" + tenant);
        // The store passes no failure callback here, so a source has to check it before calling
        // it.
        EXPECT_FALSE(onFailure);
        // The short number comes first, so the store must pick the entry by its code; taking the
        // first one would give 6001.
        std::vector<EmployeeAccountProperty> properties = {{"govEmpCellPhoneShortNo", L"", L"6001"},
                                                           {"govEmpCellPhoneNo", L"", L"13800000000"}};
        onProperties(properties);
      });
  store().GetCurrentUserProfile();
  EXPECT_EQ(L"王五", store().GetUserName());
  EXPECT_EQ("wang.wu", store().GetAccount());
  EXPECT_EQ(31, store().GetTenantId());
  EXPECT_EQ(std::vector<std::string>{"E31|31"}, asked);
  // The nested account is reached through a pointer into shared state, so the lock is held for the
  // whole comparison.
  std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
  EXPECT_EQ(
      "13800000000",
      store().GetCurrentLoginAccount()->gov_employee_account_->employee.govaffairsBaseProperties.govEmpCellPhoneNo);
}

}  // namespace
}  // namespace biz
