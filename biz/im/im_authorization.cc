/*
 * Brings the engine up for a uid, then attaches the singleton as its auth listener and asks for
 * the login. StartLoginIM hands over to OnManagerReady once the engine has started; the outcome of
 * the login itself arrives later through OnConnectionStatusChanged. Events are passed on through
 * the hooks of GetImLoginHooks, fetched anew for each event and tested before use, since a hook
 * may be unset.
 */
#include "biz/im/im_authorization.h"

#include <memory>

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/im/im_login_hooks.h"
#include "biz/im/im_service.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/thread_post.h"

namespace biz {

using ostrel::yorb::OVXConnectionStatus;
using ostrel::yorb::OVXError;

ImAuthorization::ImAuthorization() = default;
ImAuthorization::~ImAuthorization() = default;

void ImAuthorization::StartLoginIM(const std::string& uid, const SuccessCallback& onSuccess,
                                   const FailureCallback& onFail) {
  // The lambdas own copies of the uid and both callbacks, because the engine may answer after this
  // method has returned and its references are gone.
  IMService::Instance().StartOVXEngine(
      uid, [uid, onSuccess, onFail] { ImAuthorization::Instance().OnManagerReady(uid, onSuccess, onFail); },
      [onFail](const OVXError& error) {
        LOG(ERROR) << "StartOVXEngine failed." << error.reason;
        if (onFail)
          onFail(ErrorResult(error));
      });
}

void ImAuthorization::OnManagerReady(const std::string& uid, const SuccessCallback& onSuccess,
                                     const FailureCallback& onFail) {
  ImLoginHooks hooks = GetImLoginHooks();
  // Runs before the service lookup, so the hook also hears of an attempt that then fails for want
  // of an auth service.
  if (hooks.on_im_will_login)
    hooks.on_im_will_login(uid);
  std::shared_ptr<ostrel::yorb::OVXAuthService> auth_service = IMService::Instance().GetOVXAuthService();
  if (!auth_service) {
    LOG(ERROR) << "[BIZ_IM]"
               << "StartLoginIM(): auth_service == nullptr";
    if (onFail)
      onFail(ErrorResult());
    return;
  }
  // The engine's handle must never free the process-wide listener.
  std::shared_ptr<ostrel::yorb::OVXAuthListener> handle(this, [](ostrel::yorb::OVXAuthListener*) {});
  // The listener goes in before Login, or a state reported while the login is starting could be
  // missed.
  auth_service->AddListener(handle);
  auth_service->Login();
  if (onSuccess)
    onSuccess();
}

void ImAuthorization::LogoutIM(const SuccessCallback& onSuccess, const FailureCallback& onFail) {
  std::shared_ptr<ostrel::yorb::OVXAuthService> auth_service = IMService::Instance().GetOVXAuthService();
  if (!auth_service) {
    // The user never reached the engine; the log-out must still be able to finish.
    LOG(INFO) << "[BIZ_IM]"
              << "logout im: no im session";
    if (onSuccess)
      onSuccess();
    return;
  }
  auth_service->Logout(
      [onSuccess] {
        if (onSuccess)
          onSuccess();
      },
      [onFail](const OVXError& error) {
        LOG(ERROR) << "[BIZ_IM]"
                   << "logout im fail: code:" << error.code << " reason:" << error.reason;
        if (onFail)
          onFail(ErrorResult(error));
      });
}

void ImAuthorization::OnConnectionStatusChanged(OVXConnectionStatus status) {
  // Off the file-background thread the status is queued there and this call ends; the queued call
  // gets past the test and runs the hooks.
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &ImAuthorization::OnConnectionStatusChanged,
                            &ImAuthorization::Instance(), status))
    return;
  ImLoginHooks hooks = GetImLoginHooks();
  if (status == ostrel::yorb::CS_AUTHED) {
    // For CS_AUTHED both hooks run, this one first, so the login work has been started before the
    // general status hook is told.
    if (hooks.on_im_login_success)
      hooks.on_im_login_success();
  }
  if (hooks.on_connection_status_changed)
    hooks.on_connection_status_changed(status);
}

void ImAuthorization::OnGetAuthCodeFailed(int32_t code, const std::string& message) {
  LOG(ERROR) << "get auth code fail: code:" << code << " msg:" << message;
}

void ImAuthorization::OnLocalLogin() {
  LOG(ERROR) << "on local login";
}

void ImAuthorization::OnKickout(const std::string& message) {
  // No thread change here, unlike the status handler: the hook runs on whichever thread reported
  // the kickout.
  ImLoginHooks hooks = GetImLoginHooks();
  if (hooks.on_kickout)
    hooks.on_kickout(message);
}

}  // namespace biz
