// How the conversation facade hands engine answers back to its callers. Two families:
// - re-posted: the engine's results are copied and the caller's callback runs in a task on the
//   file-background thread, never inside the call;
// - direct: the caller's callback runs on the engine's thread that delivered the result.
// An empty callback is skipped (and nothing is posted for it). A failure is logged first, as the operation's
// tag followed by the engine's reason, even when nobody listens.
#ifndef BIZ_IM_IM_CONVERSATION_RESULT_H_
#define BIZ_IM_IM_CONVERSATION_RESULT_H_

#include <functional>
#include <string>

#include "davidi/davidi.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace biz {

class ErrorResult;

using IMFailureCallback = std::function<void(const ErrorResult& error)>;

template <typename... Args>
std::function<void(const Args&...)> RepostedSuccess(const std::function<void(const Args&...)>& onSuccess) {
  return [onSuccess](const Args&... args) {
    if (!onSuccess)
      return;
    CefPostTask(TID_FILE_BACKGROUND, [onSuccess, args...] { onSuccess(args...); });
  };
}

template <typename... Args>
std::function<void(const Args&...)> DirectSuccess(const std::function<void(const Args&...)>& onSuccess) {
  return [onSuccess](const Args&... args) {
    if (onSuccess)
      onSuccess(args...);
  };
}

ostrel::yorb::OVXFailureCallback RepostedFailure(const std::string& tag, const IMFailureCallback& onFailure);
ostrel::yorb::OVXFailureCallback DirectFailure(const std::string& tag, const IMFailureCallback& onFailure);

// The answer of an operation whose engine service is missing (before IM sign-in): code -1, reason "nullptr",
// at once on the calling thread.
void AnswerServiceMissing(const IMFailureCallback& onFailure);

}  // namespace biz

#endif  // BIZ_IM_IM_CONVERSATION_RESULT_H_
