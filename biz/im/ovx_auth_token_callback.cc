#include "biz/im/ovx_auth_token_callback.h"

#include <mutex>

#include "base/logging.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace biz {

using ostrel::yorb::OVXAuthToken;
using ostrel::yorb::OVXAuthTokenGotCallback;

namespace {

std::mutex source_lock;
OvxSDKAuthTokenCallback::LoginTokenSource* login_token_source = new OvxSDKAuthTokenCallback::LoginTokenSource();
OvxSDKAuthTokenCallback::TokenExchange* token_exchange = new OvxSDKAuthTokenCallback::TokenExchange();

}  // namespace

void OvxSDKAuthTokenCallback::SetTokenSource(LoginTokenSource login_token, TokenExchange exchange) {
  std::lock_guard<std::mutex> lock(source_lock);
  *login_token_source = std::move(login_token);
  *token_exchange = std::move(exchange);
}

std::string MaskToken(const std::string& token) {
  const size_t kShown = 4;
  // Short tokens show nothing: four characters of eight would be half the secret.
  if (token.size() <= 2 * kShown) return "***(" + std::to_string(token.size()) + ")";
  return token.substr(0, kShown) + "***(" + std::to_string(token.size()) + ")";
}

OvxSDKAuthTokenCallback::~OvxSDKAuthTokenCallback() = default;

void OvxSDKAuthTokenCallback::OnCallback(const ostrel::yorb::OVXUserId& user,
                                         const std::shared_ptr<OVXAuthTokenGotCallback>& got) {
  CefPostTask(TID_FILE_BACKGROUND, [user, got] {
    TokenCallback onSuccess = [got](const OVXAuthToken& token) {
      LOG(INFO) << "[BIZ_IM]" << "access_token:" << MaskToken(token.access_token);
      LOG(INFO) << "[BIZ_IM]" << "refresh_token:" << MaskToken(token.refresh_token);
      if (got) got->OnSuccess(token);
    };
    TokenFailureCallback onFail = [got](int32_t code, const std::string& message) {
      if (got) got->OnFailure(code, message);
    };
    LoginTokenSource login_token;
    {
      std::lock_guard<std::mutex> lock(source_lock);
      login_token = *login_token_source;
    }
    GetOrvoAuthToken(login_token ? login_token() : std::string(), onSuccess, onFail);
  });
}

void OvxSDKAuthTokenCallback::GetOrvoAuthToken(const std::string& login_token, const TokenCallback& onSuccess,
                                               const TokenFailureCallback& onFail) {
  TokenExchange exchange;
  {
    std::lock_guard<std::mutex> lock(source_lock);
    exchange = *token_exchange;
  }
  if (!exchange) {
    if (onFail) onFail(-1, "no token exchange");
    return;
  }
  exchange(login_token, onSuccess, onFail);
}

}  // namespace biz
