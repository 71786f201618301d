// The one door through which the login and account screens sign a user in and out: password, SMS second
// factor, QR code and automatic login, the background refresh of the login server's token, the IM engine's
// token exchange, the kick-out notice, log-out and the password-recovery requests.
//
// Every static operation moves itself to the file-background thread (TID_FILE_BACKGROUND) when called elsewhere and
// answers through a success and a failure callback; each says on which thread they run. The service keeps
// no tokens: results go to the token store (KPWAuthManager). Windows are reached through observers that the
// client shell's view-models register; they are called on the UI thread.
#ifndef BIZ_LOGIN_LOGIN_SERVICE_H_
#define BIZ_LOGIN_LOGIN_SERVICE_H_

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "biz/biz_others/error_result.h"
#include "biz/login/login_params.h"
#include "davidi/ovx_types.h"
#include "utility/singleton.h"

namespace biz {

class LastUser;
class OrvoLogin;

// The reason of the failure that tells the login screen to go on with the SMS second factor.
extern const char kLoginNeedSmsVerify[];  // "Login_need_sms_verify"

// What the login service asks of the client shell. Every call comes on the UI thread.
class LoginServiceObserver {
 public:
  virtual ~LoginServiceObserver() = default;
  // The user is signed in: the login window goes and the main window comes.
  virtual void OnShowMainView() {}
  // Signed out: the shell restarts the client at the login screen.
  virtual void OnShowLoginView() {}
  // The modal kick-out notice: `title` is a text key, `content` is shown as it stands. Returns when the
  // notice is closed.
  virtual void OnShowMessageBox(const std::string& title, const std::string& content) {}
};

// Serialises the starts of password logins.
extern std::mutex login_mutex_;

class LoginService : public utility::Singleton<LoginService> {
 public:
  using SuccessCallback = std::function<void()>;
  using FailureCallback = std::function<void(const ErrorResult&)>;
  using MfaInfoCallback = std::function<void(stMfaInfoResult&)>;
  using FlagCallback = std::function<void(bool)>;
  using QrcodeCallback = std::function<void(GenerateQrcodeResult&)>;
  using QrloginCallback = std::function<void(CheckQrloginResult&)>;
  using LastUserCallback = std::function<void(const std::shared_ptr<LastUser>&)>;
  using TokenPairCallback = std::function<void(stRefreshTokenResult&)>;
  using TextListCallback = std::function<void(std::vector<std::string>&)>;
  using AdminsCallback = std::function<void(const std::vector<std::vector<std::string>>&)>;
  using AccountDataCallback = std::function<void(const stAccountData&)>;

  // Points the seams of the token store (refresh, log-out), of the IM login (the application core's sign-in
  // steps, connection states, kick-out) and of the IM engine's token provider here. Every IM sign-in calls
  // it again, so a seam reset in between is never missed.
  static void InstallHooks();

  // Password sign-in by account name, or by area code and phone when `account` is empty. `onSuccess`
  // (optional) runs on the file-background thread once the IM login was issued; `onFailure` runs on the login server
  // client's thread for a server error, or on the file-background thread with "Login_need_sms_verify".
  static void LoginRequest(const std::string& account, const std::string& area_code, const std::string& phone,
                           const std::string& password, bool auto_login, const SuccessCallback& onSuccess,
                           const FailureCallback& onFailure);
  static void OrvoLoginResponseSucced(const SuccessCallback& onSuccess, const FailureCallback& onFailure);
  static void OrvoLoginResponseFailed(const ErrorResult& error);
  // Runs on its caller's thread once the token store holds the user's tokens: activates the encryption
  // service and starts the IM login. Both callbacks are optional.
  static void StartLoginIM(const SuccessCallback& onSuccess, const FailureCallback& onFailure);

  // File-background thread: every connection state the IM engine reports; CS_AUTHED finishes the login.
  void OnConnectionStatusChanged(ostrel::yorb::OVXConnectionStatus status);
  void OnLoginFinish();
  bool islogined() const { return is_logined_; }

  // Signs out of the IM engine; on success the token store turns automatic login off and forgets the
  // saved tokens, and the shell returns to the login screen. Callbacks optional, on the file-background thread.
  static void Logout(const SuccessCallback& onSuccess, const FailureCallback& onFailure);
  void OnLogout();

  // The SMS second factor, with the access token and ticket the token store kept from the login.
  static void GetMfaAuthInfoRequest(const std::string& access_token, const std::string& mfa_ticket,
                                    const MfaInfoCallback& onSuccess, const FailureCallback& onFailure);
  static void SendMfaSmsCode(const std::string& access_token, const std::string& mfa_ticket,
                             const FlagCallback& onSuccess, const FailureCallback& onFailure);
  static void VerifyMfaSmsCode(const std::string& access_token, const std::string& mfa_ticket,
                               const std::string& sms_code, const FlagCallback& onSuccess,
                               const FailureCallback& onFailure);
  // The verified ticket's final tokens; `onSuccess` (optional) runs before they are stored.
  static void GetMfaAccessToken(const std::string& access_token, const std::string& mfa_ticket,
                                const SuccessCallback& onSuccess, const FailureCallback& onFailure);

  // QR-code sign-in: a code to draw, its state as the phone app moves it, and its exchange for tokens.
  static void GenerateQrcode(const QrcodeCallback& onSuccess, const FailureCallback& onFailure);
  static void CheckQrloginStatus(const std::string& qrcode, const QrloginCallback& onSuccess,
                                 const FailureCallback& onFailure);
  static void GetQrloginAccessToken(const std::string& qrcode, bool auto_login, const SuccessCallback& onSuccess,
                                    const FailureCallback& onFailure);

  // The saved last user, and the automatic login when that user chose it.
  static void GetHistoryUser(const LastUserCallback& onSuccess, const SuccessCallback& onAutoLoginSuccess,
                             const FailureCallback& onFailure);
  // Signs in from the saved refresh token; runs on its caller's thread.
  static void AutoLogin(const std::shared_ptr<LastUser>& last_user, const SuccessCallback& onSuccess,
                        const FailureCallback& onFailure);
  // The token store's refresh of the login server's pair; the outcome goes back to the store.
  static void NotifyRefreshOrvoToken(const std::string& refreshToken);
  void OnRefreshOrvoToken(const std::shared_ptr<std::string>& spRefreshToken);
  // The IM engine's pair for a login-server access token; answers on the login server client's thread.
  static void GetVonmirToken(const std::string& access_token, const TokenPairCallback& onSuccess,
                             const FailureCallback& onFailure);
  // The account was signed in elsewhere: the modal notice on the UI thread.
  void OnKickout(const std::string& message);

  // Account recovery, without a signed-in user.
  static void SendSmsValidCode(const std::string& account, const std::string& type, const SuccessCallback& onSuccess,
                               const FailureCallback& onFailure);
  static void ForceChangePassword(const std::string& account, const std::string& new_passwd,
                                  const std::string& old_passwd, const SuccessCallback& onSuccess,
                                  const FailureCallback& onFailure);
  static void SetAccountPassword(const std::string& account, const std::string& newPassword,
                                 const std::string& smsValidCode, const SuccessCallback& onSuccess,
                                 const FailureCallback& onFailure);
  static void ListRetrievePasswordWays(const std::string& account, const std::string& name,
                                       const TextListCallback& onSuccess, const FailureCallback& onFailure);
  static void GetAccountAdmins(const std::string& account, const std::string& name, const AdminsCallback& onSuccess,
                               const FailureCallback& onFailure);
  static void GetAccountSensitiveData(const std::string& account, const std::string& name,
                                      const AccountDataCallback& onSuccess, const FailureCallback& onFailure);

  // Observers are held weakly; one that is gone is skipped and dropped.
  void AddObserver(const std::weak_ptr<LoginServiceObserver>& observer);
  void RemoveObserver(const LoginServiceObserver* observer);

  // Signed out, no observers.
  void ResetForTesting();

 private:
  friend class utility::Singleton<LoginService>;
  LoginService();
  ~LoginService();

  // Calls `notify` on every live observer, on the UI thread.
  void NotifyObservers(const std::function<void(LoginServiceObserver&)>& notify);
  // The QR result on the file-background thread: store, second factor or IM login, last user.
  static void OnQrloginResult(const stLoginResult& result, const SuccessCallback& onSuccess,
                              const FailureCallback& onFailure);

  static std::shared_ptr<OrvoLogin> g_orvo_login_;

  std::atomic<bool> is_logined_{false};
  std::mutex observers_mutex_;
  std::vector<std::weak_ptr<LoginServiceObserver>> observers_;
};

}  // namespace biz

#endif  // BIZ_LOGIN_LOGIN_SERVICE_H_
