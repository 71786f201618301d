// The login service's work with tokens the client already holds: the last user and automatic login, the
// background refresh of the login server's pair, the IM engine's token exchange, and the kick-out notice.
#include "biz/login/login_service.h"

#include "base/logging.h"
#include "biz/application/application.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/last_user.h"
#include "biz/login/login_service_internal.h"
#include "biz/login/orvo_login.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "utility/thread_post.h"

namespace biz {

namespace {

const char kAppNameTextKey[] = "pc_env_app_name";

}  // namespace

// static
void LoginService::GetHistoryUser(const LastUserCallback& onSuccess, const SuccessCallback& onAutoLoginSuccess,
                                  const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &LoginService::GetHistoryUser, onSuccess, onAutoLoginSuccess,
                            onFailure))
    return;
  std::shared_ptr<LastUser> last = KPWAuthManager::Instance().GetLastUserAtStart();
  if (!last) {
    LOG(INFO) << "GetLastUser Failed.";
    return;
  }
  if (onSuccess)
    onSuccess(last);
  if (last->auto_login())
    AutoLogin(last, onAutoLoginSuccess, onFailure);
}

// static
void LoginService::AutoLogin(const std::shared_ptr<LastUser>& last_user, const SuccessCallback& onSuccess,
                             const FailureCallback& onFailure) {
  auto onImTokens = [last_user, onSuccess, onFailure](const stRefreshTokenResult& im_result) {
    auto im_pair = std::make_shared<stRefreshTokenResult>(im_result);
    CefPostTask(TID_FILE_BACKGROUND, [last_user, im_pair, onSuccess, onFailure] {
      KPWAuthManager& store = KPWAuthManager::Instance();
      store.UpdateCurrentUser(last_user);
      store.OnRefreshTokenResult(true, kTokenTypeIm, im_pair);
      store.OnLoginSuccess();
      if (last_user) {
        const int32_t type = last_user->login_type();
        login_internal::SaveLastUser(type, type == 0 ? last_user->account() : last_user->mobile_number());
      }
      StartLoginIM(onSuccess, onFailure);
    });
  };
  auto onRefreshed = [onImTokens, onFailure](const stRefreshTokenResult& result) {
    auto pair = std::make_shared<stRefreshTokenResult>(result);
    CefPostTask(TID_FILE_BACKGROUND, [pair, onImTokens, onFailure] {
      KPWAuthManager::Instance().OnRefreshTokenResult(true, kTokenTypeOrvo, pair);
      g_orvo_login_->GetVonmirToken(pair->accessToken, onImTokens, onFailure);
    });
  };
  // A refused refresh reaches the caller as it is: the store and the last user stay as they were.
  g_orvo_login_->RefreshOrvoToken(last_user ? last_user->refresh_token() : std::string(), onRefreshed, onFailure);
}

// static
void LoginService::NotifyRefreshOrvoToken(const std::string& refreshToken) {
  auto shared_token = std::make_shared<std::string>(refreshToken);
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &LoginService::OnRefreshOrvoToken, &LoginService::Instance(),
                            shared_token))
    return;
  LoginService::Instance().OnRefreshOrvoToken(shared_token);
}

void LoginService::OnRefreshOrvoToken(const std::shared_ptr<std::string>& spRefreshToken) {
  CEF_REQUIRE_FILE_BACKGROUND_THREAD();
  if (!spRefreshToken) {
    LOG(ERROR) << "[base_login IO_OnRefreshOrvoToken] Pointer is not valid";
    return;
  }
  g_orvo_login_->RefreshOrvoToken(
      *spRefreshToken,
      [](const stRefreshTokenResult& result) {
        auto pair = std::make_shared<stRefreshTokenResult>(result);
        CefPostTask(TID_FILE_BACKGROUND,
                    [pair] { KPWAuthManager::Instance().OnRefreshTokenResult(true, kTokenTypeOrvo, pair); });
      },
      [](const ErrorResult&) {
        // The store gives the type up, which ends the requests that waited for the refresh.
        CefPostTask(TID_FILE_BACKGROUND,
                    [] { KPWAuthManager::Instance().OnRefreshTokenResult(false, kTokenTypeOrvo, nullptr); });
      });
}

// static
void LoginService::GetVonmirToken(const std::string& access_token, const TokenPairCallback& onSuccess,
                                  const FailureCallback& onFailure) {
  g_orvo_login_->GetVonmirToken(
      access_token,
      [onSuccess](const stRefreshTokenResult& result) {
        stRefreshTokenResult copy = result;
        if (onSuccess)
          onSuccess(copy);
      },
      onFailure);
}

void LoginService::OnKickout(const std::string& message) {
  // The notice ends the signed-in client: nothing more of this user's is written, on whichever thread.
  Application::Instance().OnSignOut();
  if (utility::PostUnlessOn(TID_UI, &LoginService::OnKickout, &LoginService::Instance(), message))
    return;
  NotifyObservers([message](LoginServiceObserver& observer) { observer.OnShowMessageBox(kAppNameTextKey, message); });
}

}  // namespace biz
