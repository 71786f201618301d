// The reply side of sign-in: one method per login-server and gateway endpoint the login service uses. Each
// sends through biz::OrvoWrapper and reads the reply into a record of login_params.h, or into the error
// result for the failure callback. No state; every method returns at once, and exactly one of the two
// callbacks runs later on the request's worker thread (callers re-post where they touch shared state).
#ifndef BIZ_LOGIN_ORVO_LOGIN_H_
#define BIZ_LOGIN_ORVO_LOGIN_H_

#include <functional>
#include <string>
#include <vector>

#include "biz/biz_others/error_result.h"
#include "biz/login/login_params.h"

namespace biz {

class OrvoLogin {
 public:
  using FailureCallback = std::function<void(const ErrorResult&)>;
  using LoginCallback = std::function<void(const stLoginResult&)>;
  using TokenPairCallback = std::function<void(const stRefreshTokenResult&)>;
  using MfaInfoCallback = std::function<void(const stMfaInfoResult&)>;
  using FlagCallback = std::function<void(bool)>;
  using QrcodeCallback = std::function<void(const GenerateQrcodeResult&)>;
  using QrloginCallback = std::function<void(const CheckQrloginResult&)>;
  using DoneCallback = std::function<void()>;
  using TextListCallback = std::function<void(const std::vector<std::wstring>&)>;
  using AdminsCallback = std::function<void(const std::vector<stAdminContent>&)>;
  using AccountDataCallback = std::function<void(const stAccountData&)>;

  OrvoLogin();
  ~OrvoLogin();

  // The password token request. `onFailure` may be empty (the failure is then dropped unlogged). The reply
  // is logged with every token masked.
  void Login(const std::string& account, const std::string& area_code, const std::string& phone,
             const std::string& password, LoginCallback onSuccess, FailureCallback onFailure);
  // Either callback may be empty; a failure is always logged.
  void RefreshOrvoToken(const std::string& refresh_token, TokenPairCallback onSuccess, FailureCallback onFailure);
  // The IM engine's pair; its `tokenType` is the IM domain.
  void GetVonmirToken(const std::string& access_token, TokenPairCallback onSuccess, FailureCallback onFailure);

  void GetMfaAuthInfo(const std::string& access_token, const std::string& mfa_ticket, MfaInfoCallback onSuccess,
                      FailureCallback onFailure);
  void SendMfaSmsCode(const std::string& access_token, const std::string& mfa_ticket, FlagCallback onSuccess,
                      FailureCallback onFailure);
  void VerifyMfaSmsCode(const std::string& access_token, const std::string& mfa_ticket, const std::string& sms_code,
                        FlagCallback onSuccess, FailureCallback onFailure);
  void GetMfaAccessToken(const std::string& access_token, const std::string& mfa_ticket, LoginCallback onSuccess,
                         FailureCallback onFailure);

  void GenerateQrcode(QrcodeCallback onSuccess, FailureCallback onFailure);
  void CheckQrloginStatus(const std::string& qrCode, QrloginCallback onSuccess, FailureCallback onFailure);
  void GetQrloginAccessToken(const std::string& qrCode, LoginCallback onSuccess, FailureCallback onFailure);

  void SendSmsValidCode(const std::string& account, const std::string& type, DoneCallback onSuccess,
                        FailureCallback onFailure);
  void ForceChangePassword(const std::string& account, const std::string& new_passwd, const std::string& old_passwd,
                           DoneCallback onSuccess, FailureCallback onFailure);
  void SetAccountPassword(const std::wstring& account, const std::wstring& newPassword,
                          const std::wstring& smsValidCode, DoneCallback onSuccess, FailureCallback onFailure);
  void ListRetrievePasswordWays(const std::string& account, const std::wstring& name, TextListCallback onSuccess,
                                FailureCallback onFailure);
  void GetAccountAdmins(const std::string& account, const std::wstring& name, AdminsCallback onSuccess,
                        FailureCallback onFailure);
  void GetAccountSensitiveData(const std::string& account, const std::wstring& name, AccountDataCallback onSuccess,
                               FailureCallback onFailure);

  // Disables a token at the login server. No flow of the client calls it.
  void Logout(const std::wstring& token, DoneCallback onSuccess, FailureCallback onFailure);
};

}  // namespace biz

#endif  // BIZ_LOGIN_ORVO_LOGIN_H_
