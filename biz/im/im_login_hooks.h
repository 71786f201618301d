// What the IM login hands on to the layers above it: the application core's sign-in steps and the login
// service. Those layers link against this one, so they register their functions here at start-up; a function
// that is not registered is skipped.
#ifndef BIZ_IM_IM_LOGIN_HOOKS_H_
#define BIZ_IM_IM_LOGIN_HOOKS_H_

#include <functional>
#include <string>

#include "davidi/ovx_types.h"

namespace biz {

struct ImLoginHooks {
  // The application core, once the user's IM manager exists and before the engine's login.
  std::function<void(const std::string& uid)> on_im_will_login;
  // The application core, on the file-background thread, when the engine has authenticated the user.
  std::function<void()> on_im_login_success;
  // The login service, on the file-background thread, for every connection state after the one above.
  std::function<void(ostrel::yorb::OVXConnectionStatus status)> on_connection_status_changed;
  // The login service, on the engine's thread.
  std::function<void(const std::string& message)> on_kickout;
  // The login service's login-server client, on the file-background thread: the login token for the IM pair.
  std::function<void(const std::string& login_token,
                     const std::function<void(const ostrel::yorb::OVXAuthToken& token)>& on_tokens,
                     const std::function<void(int32_t code, const std::string& message)>& on_failure)>
      exchange_im_token;
};

// Replaces every registered function at once.
void SetImLoginHooks(const ImLoginHooks& hooks);
// A copy, so that callers run the functions outside the lock.
ImLoginHooks GetImLoginHooks();

}  // namespace biz

#endif  // BIZ_IM_IM_LOGIN_HOOKS_H_
