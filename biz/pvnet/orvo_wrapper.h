// The account, OAuth, second-factor and QR-login endpoints, one method each. Every method sends one POST and
// returns at once; the raw reply or the transfer failure arrives on the request's worker thread.
#ifndef BIZ_PVNET_ORVO_WRAPPER_H_
#define BIZ_PVNET_ORVO_WRAPPER_H_

#include <string>

#include "biz/pvnet/gateway_call.h"

namespace biz {

// Carries sign-in, token, password, second-factor and QR calls to the login server or the gateway.
// It declares no data members, so tokens, the mfa ticket and the QR code stay with the caller, who
// passes them again at each step. The object need not live until the reply: the tests call its
// methods on temporaries. A reply in onResponse is not yet a success; its body still has to be
// read under the rule for its path.
class OrvoWrapper {
 public:
  OrvoWrapper();
  ~OrvoWrapper();

  // The login server's password token request: the one request that is not signed.
  void Login(const std::string& account, const std::string& area_code, const std::string& phone_number,
             const std::string& password, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  // Goes to the login server like Login, but is signed. Both replies are read in the token style,
  // without a success/content envelope.
  void RefreshOrvoToken(const std::string& refresh_token, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void ValidateOrvoToken(const std::string& access_token, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void GetVonmirToken(const std::string& access_token, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void GetVonmirAuthCode(const std::string& access_token, const std::string& corpid, CallbackHttpResponse onResponse,
                         CallbackFailure onFailure);
  void Logout(const std::string& access_token, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void ListRetrievePasswordWays(const std::string& account, const std::string& name, CallbackHttpResponse onResponse,
                                CallbackFailure onFailure);
  void GetAccountAdmins(const std::string& account, const std::string& name, CallbackHttpResponse onResponse,
                        CallbackFailure onFailure);
  void SendSmsValidCode(const std::string& account, const std::string& type, CallbackHttpResponse onResponse,
                        CallbackFailure onFailure);
  // The new password comes before the old one here, while ChangeAccountPassword takes them the
  // other way round. Both are strings, so a swap still compiles. The old one is sent as its base64
  // SM3 digest, with passwordHashType set to SM3.
  void ForceChangePassword(const std::string& account, const std::string& new_password, const std::string& old_password,
                           CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void GetAccountSensitiveData(const std::string& account, const std::string& name, CallbackHttpResponse onResponse,
                               CallbackFailure onFailure);
  // The SMS code takes the place of the old password, so the form carries neither oldPassWord nor
  // passwordHashType.
  void SetAccountPassword(const std::string& account, const std::string& new_password,
                          const std::string& sms_valid_code, CallbackHttpResponse onResponse,
                          CallbackFailure onFailure);
  // Identifies the user by access token rather than by account; the old password is hashed as in
  // ForceChangePassword.
  void ChangeAccountPassword(const std::string& access_token, const std::string& old_password,
                             const std::string& new_password, CallbackHttpResponse onResponse,
                             CallbackFailure onFailure);
  void GetMfaAuthInfo(const std::string& access_token, const std::string& mfa_ticket, CallbackHttpResponse onResponse,
                      CallbackFailure onFailure);
  void SendMfaSmsCode(const std::string& access_token, const std::string& mfa_ticket, CallbackHttpResponse onResponse,
                      CallbackFailure onFailure);
  void VerifyMfaSmsCode(const std::string& access_token, const std::string& mfa_ticket, const std::string& sms_code,
                        CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void GetMfaAccessToken(const std::string& access_token, const std::string& mfa_ticket,
                         CallbackHttpResponse onResponse, CallbackFailure onFailure);
  // Takes no token, since it starts a sign-in; the two methods below then work from the QR code
  // alone.
  void GenerateQrcode(CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void CheckQrloginStatus(const std::string& qrCode, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void GetQrloginAccessToken(const std::string& qrCode, CallbackHttpResponse onResponse, CallbackFailure onFailure);
};

}  // namespace biz

#endif  // BIZ_PVNET_ORVO_WRAPPER_H_
