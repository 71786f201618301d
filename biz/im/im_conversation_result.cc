/*
 * Builds the failure side of the engine's callbacks: both wrappers log, then convert the engine's
 * error for the caller, either in a posted task or on the spot.
 */
#include "biz/im/im_conversation_result.h"

#include "base/logging.h"
#include "biz/biz_others/error_result.h"

namespace biz {

using ostrel::yorb::OVXError;

ostrel::yorb::OVXFailureCallback RepostedFailure(const std::string& tag, const IMFailureCallback& onFailure) {
  return [tag, onFailure](const OVXError& error) {
    LOG(ERROR) << tag << error.reason;
    if (!onFailure)
      return;
    // The error is captured by value, and converted only in the task, because the engine's
    // reference need not outlive its call.
    CefPostTask(TID_FILE_BACKGROUND, [onFailure, error] { onFailure(ErrorResult(error)); });
  };
}

ostrel::yorb::OVXFailureCallback DirectFailure(const std::string& tag, const IMFailureCallback& onFailure) {
  return [tag, onFailure](const OVXError& error) {
    LOG(ERROR) << tag << error.reason;
    if (onFailure)
      onFailure(ErrorResult(error));
  };
}

void AnswerServiceMissing(const IMFailureCallback& onFailure) {
  if (!onFailure)
    return;
  ErrorResult result;
  result.setResult(-1, "nullptr");
  onFailure(result);
}

}  // namespace biz
