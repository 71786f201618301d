// The token store of the signed-in user: the login server's and the IM engine's token pairs with the status
// of each type, the current login account, the pending second-factor state, and the saved last user kept in
// step with the tokens. The token task queue reads the access token here before each gateway call and asks
// here for a refresh; the store itself never refreshes because of a token's age.
#ifndef BIZ_LOGIN_KPW_AUTH_MANAGER_H_
#define BIZ_LOGIN_KPW_AUTH_MANAGER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/time/time.h"
#include "biz/biz_others/error_result.h"
#include "biz/contact/contact_define.h"
#include "biz/login/login_params.h"
#include "utility/singleton.h"

namespace biz {

class LastUser;

enum : int32_t {
  kTokenTypeOrvo = 0,  // the login server's pair: authorises every gateway call
  kTokenTypeIm = 1,    // the IM engine's pair from a login result
};

struct OauthInfo {
  std::string token;
  std::string refresh_token;
};

// Between a password login that owes the SMS step and that step's result.
struct SmsVerifyInfo {
  std::string token;
  std::string mfaTicket;
};

struct CurrentLoginAccount {
  int64_t account_id = 0;
  int64_t tenant_id = 0;
  std::string token_type;
  std::string xv_domain;
  std::string employee_code;
  std::string namespace_str;
  int64_t expired_time = 0;  // seconds, as the last grant stated it
  base::Time last_login_date;
  bool auto_login = false;
  std::shared_ptr<GovEmployeeAccount> gov_employee_account_;
};

// Guards the token pairs and their status. Where both locks are held, the account lock is taken first.
extern std::recursive_mutex vx_auth_lock_;
// Guards every field of the current login account, the employee profile in it included.
extern std::recursive_mutex vx_auth_lock_current_account_;

class KPWAuthManager : public utility::Singleton<KPWAuthManager> {
 public:
  enum TokenStatus : int32_t {
    kTokenStatusNormal = 0,
    kTokenStatusNotLogin = 1,  // also the status of a type with none recorded
    kTokenStatusPadding = 2,   // a login or refresh is in progress: callers wait
    kTokenStatusFailed = 3,
  };

  // What the store hands to services built elsewhere. Each owner installs its part at start-up; a part
  // not installed is skipped with a log line.
  //   Refresher: the login service refreshes the login-server pair on the file-background thread and answers
  //   through OnRefreshTokenResult(success, 0, result).
  using Refresher = std::function<void(const std::string& refresh_token)>;
  using LogoutHandler = std::function<void()>;
  using GuardStart = std::function<void(int64_t uid)>;
  using GuardActivate =
      std::function<void(const std::string& token, const std::string& tenant_id, std::function<void()> finished)>;
  using ProfileCallback = std::function<void(GovEmployeeAccount&)>;
  using PropertiesCallback = std::function<void(std::vector<EmployeeAccountProperty>&)>;
  using FailureCallback = std::function<void(const ErrorResult&)>;
  using ProfileFetcher = std::function<void(ProfileCallback, FailureCallback)>;
  using PropertiesFetcher = std::function<void(const std::string& employee_code, const std::string& tenant_id,
                                               PropertiesCallback, FailureCallback)>;
  void SetRefresher(Refresher refresher);
  void SetLogoutHandler(LogoutHandler handler);
  void SetGuard(GuardStart start, GuardActivate activate);
  void SetProfileSource(ProfileFetcher profile, PropertiesFetcher properties);

  // Stores the pair under the type; for type 0 the waiting token tasks run again. The status is the
  // caller's to set.
  void StorageToken(int32_t type, const std::string& token, const std::string& refresh_token);
  // The status; when it is 0 also the stored access token (empty when none), else `token` stays as it was.
  int32_t GetToken(int32_t type, std::string& token);
  // Whatever the status; empty, with a log line, when the type has no pair.
  std::string GetToken(int32_t type);
  std::string GetRefreshToken(int32_t type);
  int32_t GetTokenStatus(int32_t type);
  void SetTokenStatus(int32_t type, int32_t status);
  bool IsPadding(int32_t type);
  void SetPadding(int32_t type);

  // Whether a call that failed with `old_token` needs a refresh: only while no refresh runs and the stored
  // token is still that very (non-empty) token.
  bool NeedRefreshToken(int32_t type, const std::string& old_token);
  // Starts one refresh unless one is already running; true when this call started it.
  bool RefreshToken(int32_t type);
  // The refresh token was refused: the type is given up (status 1) and the waiting tasks end.
  void NeedRelogin(int32_t type, const std::string& old_token);
  void ClearStorage();

  // A new password or QR login begins: no pairs, both types pending, no second-factor state.
  void OnLogin(bool auto_login);
  // A login result; with an MFA ticket it only records the second-factor state.
  void OnLoginWithPasswordResult(const stLoginResult& result);
  void OnRefreshTokenResult(bool success, int32_t type, const std::shared_ptr<stRefreshTokenResult>& result);
  void OnLoginFailed();
  // Starts and enrols the device-management client.
  void OnLoginSuccess();
  // Turns automatic login off, forgets the saved tokens and the signed-in user (tokens, account and profile
  // in memory; both types given up) and hands over to the login service.
  void OnLogout();

  void SetSmsVerifyInfo(const std::string& token, const std::string& mfa_ticket);
  SmsVerifyInfo GetSmsVerifyInfo();
  bool NeedSmsVerify();

  // The record itself, shared; lock vx_auth_lock_current_account_ around reads and writes of its fields.
  std::shared_ptr<CurrentLoginAccount> GetCurrentLoginAccount();
  int64_t GetUid();
  int64_t GetTenantId();
  // From the employee profile; empty until it has arrived.
  std::wstring GetUserName();
  std::string GetAccount();

  // Automatic login restores the account's ids, choice and employee code from the saved last user.
  void UpdateCurrentUser(const std::shared_ptr<LastUser>& user);
  // Fetches the user's employee profile, then the plain-text mobile number; asynchronous.
  void GetCurrentUserProfile();
  // Runs `task` with the profile's account name: at once when the profile is here, else when it arrives (on
  // the thread it arrives on). A new login drops tasks still waiting; a profile without an account runs none.
  void WhenAccountKnown(std::function<void(const std::string& account)> task);

  // The saved last user keeps the login server's tokens only while its user chose automatic login: they sign in
  // whoever starts the client next.
  // Saves a new last user from the store: `text` is the account for login type 0, the mobile number for 1.
  void SaveLastUserData(int32_t login_type, const std::string& text);
  std::shared_ptr<LastUser> GetLastUser();
  // The saved last user as a start reads it: tokens it holds without automatic login are cleared on disk first.
  std::shared_ptr<LastUser> GetLastUserAtStart();
  void UpdateLastUserAccessToken();
  // Clears the choice in the account and in the saved last user, and with it the saved tokens.
  void ClearLastUserAutoLogin();

  // Back to the state of a fresh process, hooks included.
  void ResetForTesting();

 private:
  friend class utility::Singleton<KPWAuthManager>;
  KPWAuthManager();
  ~KPWAuthManager();

  // Holding vx_auth_lock_.
  int32_t StatusLocked(int32_t type) const;
  // Lets waiting token tasks see a status that ends them.
  void WakeTokenTasks(int32_t type);
  // At log-out: the next user starts from no tokens, no account and no profile; both types are given up.
  void ForgetSignedInUser();
  // Tokens, account record, profile, second-factor state and tasks waiting for the account, all forgotten.
  void ClearUserState();
  void OnProfile(GovEmployeeAccount& profile);
  void OnProperties(std::vector<EmployeeAccountProperty>& properties);

  std::map<int32_t, OauthInfo> token_storage_;
  std::map<int32_t, int32_t> token_status_;
  std::shared_ptr<CurrentLoginAccount> current_account_;
  SmsVerifyInfo sms_verity_info_;
  std::mutex sms_mutex_;

  std::mutex account_waiters_mutex_;
  std::vector<std::function<void(const std::string& account)>> account_waiters_;

  std::mutex hooks_mutex_;
  Refresher refresher_;
  LogoutHandler logout_handler_;
  GuardStart guard_start_;
  GuardActivate guard_activate_;
  ProfileFetcher profile_fetcher_;
  PropertiesFetcher properties_fetcher_;
};

}  // namespace biz

#endif  // BIZ_LOGIN_KPW_AUTH_MANAGER_H_
