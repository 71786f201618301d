// Signs the current user in to the IM engine and out again, and listens to the engine's connection for the
// life of the process: the authenticated state starts the IM work of the application core and is handed on
// to the login service with every other state.
#ifndef BIZ_IM_IM_AUTHORIZATION_H_
#define BIZ_IM_IM_AUTHORIZATION_H_

#include <cstdint>
#include <functional>
#include <string>

#include "davidi/ovx_listeners.h"
#include "utility/singleton.h"

namespace biz {

class ErrorResult;

class ImAuthorization : public ostrel::yorb::OVXAuthListener, public utility::Singleton<ImAuthorization> {
 public:
  using SuccessCallback = std::function<void()>;
  using FailureCallback = std::function<void(const ErrorResult&)>;

  ImAuthorization();
  ~ImAuthorization() override;

  // Starts the engine for `uid` (decimal open id), registers this listener and asks the engine to log in.
  // Returns at once; exactly one callback runs later, on an engine thread (or at once when there is no
  // engine). Success means the login was asked for, not that it completed.
  void StartLoginIM(const std::string& uid, const SuccessCallback& onSuccess, const FailureCallback& onFail);
  // Answers on the engine's thread; without an IM session there is nothing to sign out of and `onSuccess`
  // runs at once.
  void LogoutIM(const SuccessCallback& onSuccess, const FailureCallback& onFail);

  void OnConnectionStatusChanged(ostrel::yorb::OVXConnectionStatus status) override;
  void OnGetAuthCodeFailed(int32_t code, const std::string& message) override;
  void OnLocalLogin() override;
  void OnKickout(const std::string& message) override;
  void OnDeviceStatus(int32_t device_type, int32_t status, int32_t data_version, int64_t login_time) override {}
  void OnMainServerCookieRefresh(const std::string& cookie) override {}

 private:
  void OnManagerReady(const std::string& uid, const SuccessCallback& onSuccess, const FailureCallback& onFail);
};

}  // namespace biz

#endif  // BIZ_IM_IM_AUTHORIZATION_H_
