/*
 * Keeps the signed-in user's tokens and account data in memory and copies into the saved last-user
 * record what the next start needs. Each token type has a status and a stored token pair: a login
 * or refresh puts the type into padding, and its result either stores new tokens or marks the type
 * as not signed in. For kTokenTypeOrvo both outcomes are passed on to CKPWTokenTaskMgr. A
 * completed login also runs the device-management hooks, and a fetched profile releases the tasks
 * waiting for the account name. Hooks are copied under hooks_mutex_ and called after it is
 * released, so they may call back into the manager.
 */
#include "biz/login/kpw_auth_manager.h"

#include <utility>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/utf_string_conversions.h"
#include "biz/login/auth_persistence.h"
#include "biz/login/kpw_token_task_mgr.h"
#include "biz/login/last_user.h"

namespace biz {

// Guards token_storage_ and token_status_. It has to be recursive: NeedRefreshToken and
// RefreshToken hold it while calling getters that lock it again.
std::recursive_mutex vx_auth_lock_;
// Guards the contents of current_account_. Where it is held together with account_waiters_mutex_,
// the waiters' mutex is taken first; reversing that in one place could deadlock.
std::recursive_mutex vx_auth_lock_current_account_;

namespace {

const char kCellPhoneProperty[] = "govEmpCellPhoneNo";

std::string Decimal(int64_t value) {
  return base::NumberToString(static_cast<long long>(value));
}

// The saved tokens sign in whoever starts the client next. They are kept only for a user who chose automatic
// login, the one use they have; anyone else's are emptied. True when that changed the record.
bool KeepTokensOnlyForAutoLogin(LastUser& last_user) {
  // Tokens that are already empty count as no change, which spares GetLastUserAtStart a needless
  // save. With automatic login off, an access token "a" and an empty refresh token, both are set
  // empty and the result is true.
  if (last_user.auto_login() || (last_user.access_token().empty() && last_user.refresh_token().empty()))
    return false;
  last_user.set_access_token(std::string());
  last_user.set_refresh_token(std::string());
  return true;
}

}  // namespace

KPWAuthManager::KPWAuthManager() : current_account_(std::make_shared<CurrentLoginAccount>()) {
  // The getters dereference the nested account without a null check, so it has to exist from the
  // start, before a profile has arrived.
  current_account_->gov_employee_account_ = std::make_shared<GovEmployeeAccount>();
}

KPWAuthManager::~KPWAuthManager() = default;

// RefreshToken works on its own copy, so a replacement takes effect from the next refresh and
// leaves one under way alone. An empty refresher makes RefreshToken give the type up.
void KPWAuthManager::SetRefresher(Refresher refresher) {
  std::lock_guard<std::mutex> lock(hooks_mutex_);
  refresher_ = std::move(refresher);
}

void KPWAuthManager::SetLogoutHandler(LogoutHandler handler) {
  std::lock_guard<std::mutex> lock(hooks_mutex_);
  logout_handler_ = std::move(handler);
}

// Both are replaced under one lock, so a sign-in cannot pair an old start with a new activation.
// OnLoginSuccess runs neither if one of them is empty.
void KPWAuthManager::SetGuard(GuardStart start, GuardActivate activate) {
  std::lock_guard<std::mutex> lock(hooks_mutex_);
  guard_start_ = std::move(start);
  guard_activate_ = std::move(activate);
}

void KPWAuthManager::SetProfileSource(ProfileFetcher profile, PropertiesFetcher properties) {
  std::lock_guard<std::mutex> lock(hooks_mutex_);
  profile_fetcher_ = std::move(profile);
  properties_fetcher_ = std::move(properties);
}

// Replaces the whole pair of the type but leaves its status alone; callers set the status to
// normal beforehand.
void KPWAuthManager::StorageToken(int32_t type, const std::string& token, const std::string& refresh_token) {
  {
    std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_);
    token_storage_[type] = OauthInfo{token, refresh_token};
  }
  // The lock taken above is released by now, so this method does not hold it while the task
  // manager runs.
  if (type == kTokenTypeOrvo)
    CKPWTokenTaskMgr::Instance().OnTokenCompleted();
}

// Writes `token` when the status is normal and otherwise leaves the caller's string as it was, so
// the returned status must be looked at first.
int32_t KPWAuthManager::GetToken(int32_t type, std::string& token) {
  std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_);
  const int32_t status = StatusLocked(type);
  if (status != kTokenStatusNormal)
    return status;
  auto it = token_storage_.find(type);
  // A normal status with nothing stored gives an empty token, a case NeedRefreshToken tests for.
  token = it == token_storage_.end() ? std::string() : it->second.token;
  return status;
}

// Ignores the status, unlike the overload above: during a refresh it still returns the old token,
// and an empty string means that nothing is stored for the type.
std::string KPWAuthManager::GetToken(int32_t type) {
  std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_);
  auto it = token_storage_.find(type);
  if (it == token_storage_.end()) {
    LOG(ERROR) << "GetToken failed. " << type;
    return std::string();
  }
  return it->second.token;
}

std::string KPWAuthManager::GetRefreshToken(int32_t type) {
  std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_);
  auto it = token_storage_.find(type);
  if (it == token_storage_.end()) {
    LOG(ERROR) << "GetRefreshToken failed. " << type;
    return std::string();
  }
  return it->second.refresh_token;
}

int32_t KPWAuthManager::GetTokenStatus(int32_t type) {
  std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_);
  return StatusLocked(type);
}

// Wakes no waiting tasks. Code that gives a type up calls WakeTokenTasks afterwards.
void KPWAuthManager::SetTokenStatus(int32_t type, int32_t status) {
  std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_);
  token_status_[type] = status;
}

bool KPWAuthManager::IsPadding(int32_t type) {
  return GetTokenStatus(type) == kTokenStatusPadding;
}

void KPWAuthManager::SetPadding(int32_t type) {
  SetTokenStatus(type, kTokenStatusPadding);
}

// Tells whether the token a request was sent with is still the current one. If the request used
// "A" and "B" is stored by now, the refresh has already happened and the answer is false; if "A"
// is still stored with a normal status, it is true.
bool KPWAuthManager::NeedRefreshToken(int32_t type, const std::string& old_token) {
  std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_);
  if (StatusLocked(type) == kTokenStatusPadding)
    return false;
  std::string current;
  return GetToken(type, current) == kTokenStatusNormal && !current.empty() && current == old_token;
}

// True means that the refresher was called, not that a new token is there; the outcome is handled
// in OnRefreshTokenResult. False means that the type was already in padding or that no refresher
// is set.
bool KPWAuthManager::RefreshToken(int32_t type) {
  std::string refresh_token;
  {
    // Test and set together: of two callers racing, one starts the refresh.
    std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_);
    if (StatusLocked(type) == kTokenStatusPadding)
      return false;
    // Read under the same lock as the status change, so the refresh token belongs to the state
    // just tested. It is empty when nothing is stored for the type.
    refresh_token = GetRefreshToken(type);
    token_status_[type] = kTokenStatusPadding;
  }
  Refresher refresher;
  {
    std::lock_guard<std::mutex> lock(hooks_mutex_);
    refresher = refresher_;
  }
  if (!refresher) {
    // Nobody could ever answer: give the type up rather than leave its tasks waiting.
    LOG(ERROR) << "RefreshToken failed. no refresher for type " << type;
    SetTokenStatus(type, kTokenStatusNotLogin);
    WakeTokenTasks(type);
    return false;
  }
  // Called with neither lock held, so a refresher that reports its result at once can re-enter the
  // manager.
  refresher(refresh_token);
  return true;
}

void KPWAuthManager::NeedRelogin(int32_t type, const std::string& old_token) {
  // The status changes before the tasks are woken, so a task that asks for it then sees that the
  // type was given up.
  SetTokenStatus(type, kTokenStatusNotLogin);
  WakeTokenTasks(type);
}

void KPWAuthManager::ClearStorage() {
  std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_);
  token_storage_.clear();
}

void KPWAuthManager::OnLogin(bool auto_login) {
  ClearStorage();
  // Padding also keeps refreshes away while the login runs, since NeedRefreshToken and
  // RefreshToken both return false in that state.
  SetTokenStatus(kTokenTypeOrvo, kTokenStatusPadding);
  SetTokenStatus(kTokenTypeIm, kTokenStatusPadding);
  SetSmsVerifyInfo(std::string(), std::string());
  {
    std::lock_guard<std::mutex> lock(account_waiters_mutex_);
    // Tasks waiting for the previous user's account name are dropped without being called, so they
    // cannot run with the new user's name.
    account_waiters_.clear();
  }
  std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
  current_account_->auto_login = auto_login;
}

void KPWAuthManager::OnLoginWithPasswordResult(const stLoginResult& result) {
  SetSmsVerifyInfo(result.accessToken, result.mfaTicket);
  // A non-empty mfaTicket means that the login still needs its SMS step. Nothing but the
  // verification data is stored then, and both types keep the status they had, which is padding
  // after OnLogin.
  if (NeedSmsVerify())
    return;
  // Set before the tokens are stored, because StorageToken notifies the task manager and GetToken
  // with a status hands out a token only when that status is normal.
  SetTokenStatus(kTokenTypeOrvo, kTokenStatusNormal);
  SetTokenStatus(kTokenTypeIm, kTokenStatusNormal);
  StorageToken(kTokenTypeOrvo, result.accessToken, result.refreshToken);
  StorageToken(kTokenTypeIm, result.xvAccessToken, result.xvRefreshToken);
  {
    std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
    current_account_->expired_time = result.expiresIn;
    current_account_->last_login_date = base::Time::Now();
    current_account_->account_id = result.accountId;
    current_account_->xv_domain = result.xvDomain;
    current_account_->employee_code = result.employeeCode;
    current_account_->namespace_str = result.strNamespace;
    current_account_->tenant_id = result.tenant_id;
    current_account_->token_type = result.tokenType;
  }
  // Has to follow the block above: it reads the user and tenant identifiers from the account just
  // filled in.
  OnLoginSuccess();
}

void KPWAuthManager::OnRefreshTokenResult(bool success, int32_t type,
                                          const std::shared_ptr<stRefreshTokenResult>& result) {
  // A reported success without a result is treated as a failure, which also protects the
  // dereferences below.
  if (!success || !result) {
    SetTokenStatus(type, kTokenStatusNotLogin);
    WakeTokenTasks(type);
    return;
  }
  SetTokenStatus(type, kTokenStatusNormal);
  StorageToken(type, result->accessToken, result->refreshToken);
  // The account's expiry time and login date follow the kTokenTypeOrvo token, so refreshing
  // another type leaves them unchanged.
  if (type == kTokenTypeOrvo) {
    std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
    current_account_->expired_time = result->expiresIn;
    current_account_->last_login_date = base::Time::Now();
  }
  // Brings the saved record up to date, so that an automatic login at the next start does not use
  // the replaced tokens.
  UpdateLastUserAccessToken();
}

void KPWAuthManager::OnLoginFailed() {
  SetTokenStatus(kTokenTypeOrvo, kTokenStatusNotLogin);
  SetTokenStatus(kTokenTypeIm, kTokenStatusNotLogin);
  WakeTokenTasks(kTokenTypeOrvo);
}

void KPWAuthManager::OnLoginSuccess() {
  GuardStart start;
  GuardActivate activate;
  {
    std::lock_guard<std::mutex> lock(hooks_mutex_);
    start = guard_start_;
    activate = guard_activate_;
  }
  if (!start || !activate) {
    LOG(WARNING) << "OnLoginSuccess: no device-management client";
    return;
  }
  // Start goes first because the worker runs its queue in order: the SDK's initialisation is then
  // queued ahead of the enrolment.
  start(GetUid());
  // The completion is a lambda that does nothing rather than an empty function, because
  // GuardActivateWork calls it without a test. The tenant identifier travels as decimal text, 42
  // as "42".
  activate(GetToken(kTokenTypeOrvo), Decimal(GetTenantId()), [] {});
}

void KPWAuthManager::OnLogout() {
  // Without automatic login the saved tokens go too.
  ClearLastUserAutoLogin();
  ForgetSignedInUser();
  // The handler runs last, when the user's tokens and account data are already gone from memory,
  // and on a copy, so that hooks_mutex_ is free during the call.
  LogoutHandler handler;
  {
    std::lock_guard<std::mutex> lock(hooks_mutex_);
    handler = logout_handler_;
  }
  if (handler)
    handler();
  else
    LOG(WARNING) << "OnLogout: no login service";
}

void KPWAuthManager::ForgetSignedInUser() {
  ClearUserState();
  SetTokenStatus(kTokenTypeOrvo, kTokenStatusNotLogin);
  SetTokenStatus(kTokenTypeIm, kTokenStatusNotLogin);
  // Requests still waiting for a token end instead of going out with the signed-out user's.
  WakeTokenTasks(kTokenTypeOrvo);
}

// Clears the user's data but leaves the token statuses to the caller. The three locks are taken
// one after another, not nested, so this adds no lock order of its own.
void KPWAuthManager::ClearUserState() {
  {
    std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_);
    token_storage_.clear();
  }
  {
    std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
    *current_account_ = CurrentLoginAccount();
    // Assigned anew as in the constructor, since the getters rely on a nested account being there
    // after sign-out too.
    current_account_->gov_employee_account_ = std::make_shared<GovEmployeeAccount>();
  }
  SetSmsVerifyInfo(std::string(), std::string());
  std::lock_guard<std::mutex> lock(account_waiters_mutex_);
  // Waiting tasks are discarded, not run: their account name will not come from this session.
  account_waiters_.clear();
}

void KPWAuthManager::SetSmsVerifyInfo(const std::string& token, const std::string& mfa_ticket) {
  std::lock_guard<std::mutex> lock(sms_mutex_);
  sms_verity_info_.token = token;
  sms_verity_info_.mfaTicket = mfa_ticket;
}

SmsVerifyInfo KPWAuthManager::GetSmsVerifyInfo() {
  std::lock_guard<std::mutex> lock(sms_mutex_);
  return sms_verity_info_;
}

bool KPWAuthManager::NeedSmsVerify() {
  std::lock_guard<std::mutex> lock(sms_mutex_);
  return !sms_verity_info_.mfaTicket.empty();
}

// Hands out the live object, not a copy. Sign-out overwrites its contents in place, so a pointer
// kept by a caller then shows the cleared account. Its fields belong under
// vx_auth_lock_current_account_, which is not held on return.
std::shared_ptr<CurrentLoginAccount> KPWAuthManager::GetCurrentLoginAccount() {
  return current_account_;
}

int64_t KPWAuthManager::GetUid() {
  std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
  return current_account_->account_id;
}

int64_t KPWAuthManager::GetTenantId() {
  std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
  return current_account_->tenant_id;
}

std::wstring KPWAuthManager::GetUserName() {
  std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
  return current_account_->gov_employee_account_->account.lastName;
}

// WhenAccountKnown takes an empty result to mean that the profile has not arrived yet.
std::string KPWAuthManager::GetAccount() {
  std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
  return current_account_->gov_employee_account_->account.account;
}

// Takes over the identity and the automatic-login choice from a saved record, not its tokens.
// `user` must not be null.
void KPWAuthManager::UpdateCurrentUser(const std::shared_ptr<LastUser>& user) {
  std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
  current_account_->account_id = user->user_id();
  current_account_->auto_login = user->auto_login();
  current_account_->tenant_id = user->tenant_id();
  current_account_->employee_code = user->employee_code();
}

void KPWAuthManager::GetCurrentUserProfile() {
  ProfileFetcher fetch;
  {
    std::lock_guard<std::mutex> lock(hooks_mutex_);
    fetch = profile_fetcher_;
  }
  if (!fetch) {
    LOG(WARNING) << "GetCurrentUserProfile: no contact controller";
    return;
  }
  fetch([](GovEmployeeAccount& profile) { KPWAuthManager::Instance().OnProfile(profile); },
        [](const ErrorResult& error) {
          LOG(ERROR) << "GetCurrentUserProfile "
                     << "[BIZ_LOGIN]" << error.debugString();
        });
}

// Runs the task at once on the caller's thread if the account name is known, otherwise later from
// OnProfile. The task may also not run at all, since a new login or a sign-out empties the list.
void KPWAuthManager::WhenAccountKnown(std::function<void(const std::string& account)> task) {
  std::string account;
  {
    // Checked and queued under one lock, so that a profile arriving in between cannot be missed.
    std::lock_guard<std::mutex> lock(account_waiters_mutex_);
    account = GetAccount();
    if (account.empty()) {
      account_waiters_.push_back(std::move(task));
      return;
    }
  }
  // Run after the lock is released, so that the task may itself call WhenAccountKnown; that mutex
  // is not recursive.
  task(account);
}

void KPWAuthManager::OnProfile(GovEmployeeAccount& profile) {
  std::string employee_code;
  std::string tenant_text;
  std::vector<std::function<void(const std::string& account)>> waiters;
  {
    // Same order as in WhenAccountKnown, which holds this mutex while GetAccount takes the account
    // lock.
    std::lock_guard<std::mutex> waiters_lock(account_waiters_mutex_);
    std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
    *current_account_->gov_employee_account_ = profile;
    current_account_->employee_code = profile.employee.employeeCode;
    current_account_->tenant_id = profile.tenant_id;
    tenant_text = Decimal(current_account_->tenant_id);
    employee_code = current_account_->employee_code;
    // A profile without an account name leaves the tasks queued for a later one. Swapping the list
    // out means that each task is released once and runs outside both locks.
    if (!profile.account.account.empty())
      waiters.swap(account_waiters_);
  }
  for (const auto& waiter : waiters)
    waiter(profile.account.account);
  PropertiesFetcher fetch;
  {
    std::lock_guard<std::mutex> lock(hooks_mutex_);
    fetch = properties_fetcher_;
  }
  if (!fetch)
    return;
  // Uses the copies made under the account lock, so employee code and tenant come from the same
  // profile even if the account changes meanwhile.
  fetch(
      employee_code, tenant_text,
      [](std::vector<EmployeeAccountProperty>& properties) { KPWAuthManager::Instance().OnProperties(properties); },
      FailureCallback());
}

void KPWAuthManager::OnProperties(std::vector<EmployeeAccountProperty>& properties) {
  // The loop does not stop at a match, so if the property occurs twice the later value stays.
  for (const EmployeeAccountProperty& property : properties) {
    if (property.propertyCode != kCellPhoneProperty)
      continue;
    const std::string phone = base::WideToUTF8(property.value);
    std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
    current_account_->gov_employee_account_->employee.govaffairsBaseProperties.govEmpCellPhoneNo = phone;
  }
}

// Builds the record from scratch instead of editing the saved one. `text` is the account name for
// login type 0 and the mobile number for 1; with another type it is not stored.
void KPWAuthManager::SaveLastUserData(int32_t login_type, const std::string& text) {
  auto last_user = std::make_shared<LastUser>();
  {
    // Account lock first, then the token lock inside GetToken: the one order both are taken in.
    std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
    last_user->set_user_id(current_account_->account_id);
    last_user->set_login_type(login_type);
    if (login_type == 0)
      last_user->set_account(text);
    else if (login_type == 1)
      last_user->set_mobile_number(text);
    last_user->set_auto_login(current_account_->auto_login);
    // Without automatic login the token fields are not filled in, the same rule that
    // KeepTokensOnlyForAutoLogin applies to existing records.
    if (current_account_->auto_login) {
      last_user->set_access_token(GetToken(kTokenTypeOrvo));
      last_user->set_refresh_token(GetRefreshToken(kTokenTypeOrvo));
    }
    last_user->set_nick(base::WideToUTF8(current_account_->gov_employee_account_->account.nickName));
    last_user->set_last_time(base::Time::Now());
    last_user->set_expired_time(current_account_->expired_time);
    last_user->set_tenant_id(current_account_->tenant_id);
    last_user->set_avator_media_id(current_account_->gov_employee_account_->account.avatar);
    last_user->set_realm_flag_orgid(LastUser::kInvalidValue);
    last_user->set_employee_code(current_account_->employee_code);
  }
  AuthPersistence::SaveLastUser(last_user);
}

std::shared_ptr<LastUser> KPWAuthManager::GetLastUser() {
  return AuthPersistence::GetLastUser();
}

// Changes an existing record and does nothing when there is none; SaveLastUserData is what creates
// one.
void KPWAuthManager::UpdateLastUserAccessToken() {
  std::shared_ptr<LastUser> last_user = AuthPersistence::GetLastUser();
  if (!last_user)
    return;
  last_user->set_access_token(GetToken(kTokenTypeOrvo));
  last_user->set_refresh_token(GetRefreshToken(kTokenTypeOrvo));
  // Empties the tokens just set if the saved user did not choose automatic login. The result is
  // not needed, because the new times have to be saved either way.
  KeepTokensOnlyForAutoLogin(*last_user);
  {
    std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
    last_user->set_last_time(current_account_->last_login_date);
    last_user->set_expired_time(current_account_->expired_time);
  }
  AuthPersistence::SaveLastUser(last_user);
}

void KPWAuthManager::ClearLastUserAutoLogin() {
  std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
  current_account_->auto_login = false;
  std::shared_ptr<LastUser> last_user = AuthPersistence::GetLastUser();
  if (!last_user)
    return;
  // Has to come before the next call, which leaves the tokens in place as long as the record says
  // automatic login.
  last_user->set_auto_login(false);
  KeepTokensOnlyForAutoLogin(*last_user);
  AuthPersistence::SaveLastUser(last_user);
}

std::shared_ptr<LastUser> KPWAuthManager::GetLastUserAtStart() {
  std::shared_ptr<LastUser> last_user = AuthPersistence::GetLastUser();
  // Tokens of a user without automatic login, left by a client that ended without signing out (killed, crashed,
  // quit from the tray): nobody is to use them, so they leave the disk now.
  if (last_user && KeepTokensOnlyForAutoLogin(*last_user)) {
    LOG(INFO) << "GetLastUserAtStart: tokens of a user without automatic login cleared";
    AuthPersistence::SaveLastUser(last_user);
  }
  // Null when no user was saved.
  return last_user;
}

void KPWAuthManager::ResetForTesting() {
  ClearUserState();
  {
    std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_);
    // With no entry left, StatusLocked reports each type as not signed in. Unlike
    // ForgetSignedInUser, this wakes no tasks.
    token_status_.clear();
  }
  std::lock_guard<std::mutex> lock(hooks_mutex_);
  refresher_ = nullptr;
  logout_handler_ = nullptr;
  guard_start_ = nullptr;
  guard_activate_ = nullptr;
  profile_fetcher_ = nullptr;
  properties_fetcher_ = nullptr;
}

// The caller must hold vx_auth_lock_. A type whose status was never set counts as not signed in.
int32_t KPWAuthManager::StatusLocked(int32_t type) const {
  auto it = token_status_.find(type);
  return it == token_status_.end() ? static_cast<int32_t>(kTokenStatusNotLogin) : it->second;
}

// The task manager is told about kTokenTypeOrvo alone, so for another type this does nothing. It
// reports a type that was given up, whereas StorageToken reports new tokens.
void KPWAuthManager::WakeTokenTasks(int32_t type) {
  if (type == kTokenTypeOrvo)
    CKPWTokenTaskMgr::Instance().OnTokenStatusChanged();
}

}  // namespace biz
