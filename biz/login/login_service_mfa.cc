// The SMS second factor and the QR-code sign-in of the login service.
#include "biz/login/login_service.h"

#include "biz/login/kpw_auth_manager.h"
#include "biz/login/last_user.h"
#include "biz/login/login_service_internal.h"
#include "biz/login/orvo_login.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "utility/thread_post.h"

namespace biz {

using login_internal::LogFailure;

namespace login_internal {

void FinishMfaExchange(const stLoginResult& result, const std::function<void()>& onSuccess,
                       const FailureCallback& onFailure) {
  CEF_REQUIRE_FILE_BACKGROUND_THREAD();
  KPWAuthManager& store = KPWAuthManager::Instance();
  // A result that asks for the second factor again grants no tokens: the screen hears that alone, once,
  // and nobody is signed in to IM.
  if (!result.mfaTicket.empty()) {
    store.OnLoginWithPasswordResult(result);
    if (onFailure)
      onFailure(NeedSmsVerifyResult());
    return;
  }
  if (onSuccess)
    onSuccess();
  store.OnLoginWithPasswordResult(result);
  LoginService::OrvoLoginResponseSucced(LoginService::SuccessCallback(), onFailure);
  // The password login saved this user before the second factor; now the account is complete.
  std::shared_ptr<LastUser> last_user = store.GetLastUser();
  if (last_user) {
    const int32_t type = last_user->login_type();
    SaveLastUser(type, type == 0 ? last_user->account() : last_user->mobile_number());
  }
}

}  // namespace login_internal

// static
void LoginService::GetMfaAuthInfoRequest(const std::string& access_token, const std::string& mfa_ticket,
                                         const MfaInfoCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &LoginService::GetMfaAuthInfoRequest, access_token, mfa_ticket,
                            onSuccess, onFailure))
    return;
  g_orvo_login_->GetMfaAuthInfo(
      access_token, mfa_ticket,
      [onSuccess](const stMfaInfoResult& result) {
        stMfaInfoResult copy = result;
        if (onSuccess)
          onSuccess(copy);
      },
      login_internal::LogThenFail("GetMfaAuthInfoRequest Failed.", onFailure));
}

// static
void LoginService::SendMfaSmsCode(const std::string& access_token, const std::string& mfa_ticket,
                                  const FlagCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &LoginService::SendMfaSmsCode, access_token, mfa_ticket, onSuccess,
                            onFailure))
    return;
  g_orvo_login_->SendMfaSmsCode(
      access_token, mfa_ticket,
      [onSuccess](bool result) { CefPostTask(TID_FILE_BACKGROUND, [onSuccess, result] { onSuccess(result); }); },
      login_internal::LogThenFailOnFileThread("SendMfaSmsCode Failed.", onFailure));
}

// static
void LoginService::VerifyMfaSmsCode(const std::string& access_token, const std::string& mfa_ticket,
                                    const std::string& sms_code, const FlagCallback& onSuccess,
                                    const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &LoginService::VerifyMfaSmsCode, access_token, mfa_ticket, sms_code,
                            onSuccess, onFailure))
    return;
  g_orvo_login_->VerifyMfaSmsCode(
      access_token, mfa_ticket, sms_code,
      [onSuccess](bool result) { CefPostTask(TID_FILE_BACKGROUND, [onSuccess, result] { onSuccess(result); }); },
      login_internal::LogThenFailOnFileThread("VerifyMfaSmsCode Failed.", onFailure));
}

// static
void LoginService::GetMfaAccessToken(const std::string& access_token, const std::string& mfa_ticket,
                                     const SuccessCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &LoginService::GetMfaAccessToken, access_token, mfa_ticket, onSuccess,
                            onFailure))
    return;
  auto ok = [onSuccess, onFailure](const stLoginResult& result) {
    CefPostTask(TID_FILE_BACKGROUND,
                [result, onSuccess, onFailure] { login_internal::FinishMfaExchange(result, onSuccess, onFailure); });
  };
  auto fail = [onFailure](const ErrorResult& error) {
    LogFailure("GetMfaAccessToken Failed.", error);
    CefPostTask(TID_FILE_BACKGROUND, [onFailure, error] {
      // The ticket stays for another try, but requests queued for the tokens must not wait on it forever.
      KPWAuthManager::Instance().OnLoginFailed();
      onFailure(error);
    });
  };
  g_orvo_login_->GetMfaAccessToken(access_token, mfa_ticket, ok, fail);
}

// static
void LoginService::GenerateQrcode(const QrcodeCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &LoginService::GenerateQrcode, onSuccess, onFailure))
    return;
  g_orvo_login_->GenerateQrcode(
      [onSuccess](const GenerateQrcodeResult& result) {
        GenerateQrcodeResult copy = result;
        if (onSuccess)
          onSuccess(copy);
      },
      login_internal::LogThenFail("GenerateQrcode Failed.", onFailure));
}

// static
void LoginService::CheckQrloginStatus(const std::string& qrcode, const QrloginCallback& onSuccess,
                                      const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &LoginService::CheckQrloginStatus, qrcode, onSuccess, onFailure))
    return;
  g_orvo_login_->CheckQrloginStatus(
      qrcode,
      [onSuccess](const CheckQrloginResult& result) {
        CheckQrloginResult copy = result;
        if (onSuccess)
          onSuccess(copy);
      },
      login_internal::LogThenFail("CheckQrloginStatus Failed.", onFailure));
}

// static
void LoginService::GetQrloginAccessToken(const std::string& qrcode, bool auto_login, const SuccessCallback& onSuccess,
                                         const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &LoginService::GetQrloginAccessToken, qrcode, auto_login, onSuccess,
                            onFailure))
    return;
  KPWAuthManager::Instance().OnLogin(auto_login);
  g_orvo_login_->GetQrloginAccessToken(
      qrcode,
      [onSuccess, onFailure](const stLoginResult& result) {
        // The token store's pending state is the file-background thread's: the result is handled there, as a password
        // login's is.
        CefPostTask(TID_FILE_BACKGROUND,
                    [result, onSuccess, onFailure] { OnQrloginResult(result, onSuccess, onFailure); });
      },
      [onFailure](const ErrorResult& error) {
        onFailure(error);
        // Requests queued since the exchange began would otherwise wait for a login that is not coming.
        CefPostTask(TID_FILE_BACKGROUND, [] { KPWAuthManager::Instance().OnLoginFailed(); });
      });
}

// static
void LoginService::OnQrloginResult(const stLoginResult& result, const SuccessCallback& onSuccess,
                                   const FailureCallback& onFailure) {
  CEF_REQUIRE_FILE_BACKGROUND_THREAD();
  KPWAuthManager& store = KPWAuthManager::Instance();
  store.OnLoginWithPasswordResult(result);
  if (store.NeedSmsVerify()) {
    onFailure(login_internal::NeedSmsVerifyResult());
    return;
  }
  OrvoLoginResponseSucced(onSuccess, onFailure);
  // A QR login is remembered as an account login under the employee profile's account name, which the IM
  // login has only just asked for: the last user is saved once the name is known.
  store.WhenAccountKnown([](const std::string& account) { login_internal::SaveLastUser(0, account); });
}

}  // namespace biz
