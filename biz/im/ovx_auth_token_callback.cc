/*
 * Answers a token request from the engine by exchanging the user's login token for an access and
 * refresh token pair. OnCallback posts to the file-background thread, where the login token is
 * read and passed to GetOrvoAuthToken. That uses the exchange lent through the login hooks if
 * there is one, and otherwise asks through OrvoLogin. Either route ends in the same two wrappers,
 * which carry the result back to the engine's callback.
 */
#include "biz/im/ovx_auth_token_callback.h"

#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "biz/biz_others/error_result.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/im/im_login_hooks.h"
#include "biz/login/orvo_login.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace biz {

using ostrel::yorb::OVXAuthToken;
using ostrel::yorb::OVXAuthTokenGotCallback;

// Up to eight characters give only the length, so "abcdefgh" becomes "***(8)", while "abcdefghi"
// becomes "abcd***(9)".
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
  // The shared pointer is copied into the task and on into both callbacks, which keeps the
  // engine's callback alive until the exchange replies. It may be null, and then the result is
  // dropped.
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
  // Calling an empty std::function throws, so both routes get wrappers that check first.
  TokenCallback on_tokens = [onSuccess](const OVXAuthToken& token) {
    if (onSuccess)
      onSuccess(token);
  };
  TokenFailureCallback on_failure = [onFail](int32_t code, const std::string& message) {
    if (onFail)
      onFail(code, message);
  };
  // The login service lends its login-server client; an engine started without it asks the server directly.
  ImLoginHooks hooks = GetImLoginHooks();
  if (hooks.exchange_im_token) {
    hooks.exchange_im_token(login_token, on_tokens, on_failure);
    // Without this return the direct request would run as well and answer a second time.
    return;
  }
  OrvoLogin().GetVonmirToken(
      login_token,
      [on_tokens](const stRefreshTokenResult& result) {
        on_tokens(OVXAuthToken{result.accessToken, result.refreshToken});
      },
      [on_failure](const ErrorResult& error) { on_failure(error.code(), base::WideToUTF8(error.reason())); });
}

}  // namespace biz
