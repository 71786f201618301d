#include "biz/im/ovx_auth_token_callback.h"

#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "biz/biz_others/error_result.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/login_service.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace biz {

using ostrel::yorb::OVXAuthToken;
using ostrel::yorb::OVXAuthTokenGotCallback;

std::string MaskToken(const std::string& token) {
  const size_t kShown = 4;
  // Short tokens show nothing: four characters of eight would be half the secret.
  if (token.size() <= 2 * kShown)
    return "***(" + std::to_string(token.size()) + ")";
  return token.substr(0, kShown) + "***(" + std::to_string(token.size()) + ")";
}

OvxSDKAuthTokenCallback::~OvxSDKAuthTokenCallback() = default;

void OvxSDKAuthTokenCallback::OnCallback(const ostrel::yorb::OVXUserId& user,
                                         const std::shared_ptr<OVXAuthTokenGotCallback>& got) {
  CefPostTask(TID_FILE_BACKGROUND, [user, got] {
    TokenCallback onSuccess = [got](const OVXAuthToken& token) {
      LOG(INFO) << "[BIZ_IM]"
                << "access_token:" << MaskToken(token.access_token);
      LOG(INFO) << "[BIZ_IM]"
                << "refresh_token:" << MaskToken(token.refresh_token);
      if (got)
        got->OnSuccess(token);
    };
    TokenFailureCallback onFail = [got](int32_t code, const std::string& message) {
      if (got)
        got->OnFailure(code, message);
    };
    GetOrvoAuthToken(KPWAuthManager::Instance().GetToken(kTokenTypeOrvo), onSuccess, onFail);
  });
}

void OvxSDKAuthTokenCallback::GetOrvoAuthToken(const std::string& login_token, const TokenCallback& onSuccess,
                                               const TokenFailureCallback& onFail) {
  LoginService::GetVonmirToken(
      login_token,
      [onSuccess](stRefreshTokenResult& result) {
        if (onSuccess)
          onSuccess(OVXAuthToken{result.accessToken, result.refreshToken});
      },
      [onFail](const ErrorResult& error) {
        if (onFail)
          onFail(error.code(), base::WideToUTF8(error.reason()));
      });
}

}  // namespace biz
