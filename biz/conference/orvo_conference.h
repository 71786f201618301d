// The conference calls of the gateway. Each call becomes a token task on the token queue, which supplies the
// access token and refreshes it when needed; replies and reply-level failures arrive on the file-background
// thread, transfer failures on the HTTP worker thread. So far: the auth code that opens a web page signed in.
#ifndef BIZ_CONFERENCE_ORVO_CONFERENCE_H_
#define BIZ_CONFERENCE_ORVO_CONFERENCE_H_

#include <functional>
#include <string>

#include "biz/biz_others/error_result.h"
#include "utility/singleton.h"

namespace biz {

class OrvoConference : public utility::Singleton<OrvoConference> {
 public:
  using AuthCodeCallback = std::function<void(const std::string& auth_code, int expires_in)>;
  using FailureCallback = std::function<void(const ErrorResult&)>;

  // "/rpc/oauth2/vonmir_auth_code.json": a repeatable code, asked with an empty "corpid". `meeting_code` is
  // not sent. A reply without data succeeds with an empty code and 0.
  void GetAuthCode(const std::string& meeting_code, AuthCodeCallback onSuccess, FailureCallback onFailure);

 private:
  friend class utility::Singleton<OrvoConference>;
  OrvoConference() = default;
  ~OrvoConference() = default;
};

}  // namespace biz

#endif  // BIZ_CONFERENCE_ORVO_CONFERENCE_H_
