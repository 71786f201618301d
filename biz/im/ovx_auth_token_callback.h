// Answers the IM engine's token requests: the login server exchanges the signed-in user's login token for
// the IM engine's token pair, which goes to the engine only.
#ifndef BIZ_IM_OVX_AUTH_TOKEN_CALLBACK_H_
#define BIZ_IM_OVX_AUTH_TOKEN_CALLBACK_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "davidi/ovx_listeners.h"
#include "davidi/ovx_types.h"

namespace biz {

class OvxSDKAuthTokenCallback : public ostrel::yorb::OVXAuthTokenCallback {
 public:
  using TokenCallback = std::function<void(const ostrel::yorb::OVXAuthToken& token)>;
  using TokenFailureCallback = std::function<void(int32_t code, const std::string& message)>;

  ~OvxSDKAuthTokenCallback() override;

  // Engine thread: only posts the request to the file-background thread. `got` is answered once, later, on
  // the thread of the exchange's reply.
  void OnCallback(const ostrel::yorb::OVXUserId& user,
                  const std::shared_ptr<ostrel::yorb::OVXAuthTokenGotCallback>& got) override;

  // The IM pair that belongs to a login-server access token, or the failure's code and UTF-8 reason.
  static void GetOrvoAuthToken(const std::string& login_token, const TokenCallback& onSuccess,
                               const TokenFailureCallback& onFail);
};

// The start of a token for log lines: enough to tell two tokens apart, never enough to use one.
std::string MaskToken(const std::string& token);

}  // namespace biz

#endif  // BIZ_IM_OVX_AUTH_TOKEN_CALLBACK_H_
