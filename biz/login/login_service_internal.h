// Shared by the login service's files: failure lines, the second-factor result, and saving the last user.
#ifndef BIZ_LOGIN_LOGIN_SERVICE_INTERNAL_H_
#define BIZ_LOGIN_LOGIN_SERVICE_INTERNAL_H_

#include <cstdint>
#include <functional>
#include <string>

#include "biz/biz_others/error_result.h"
#include "biz/login/login_params.h"
#include "include/cef_task.h"

namespace biz {
namespace login_internal {

using FailureCallback = std::function<void(const ErrorResult&)>;

// One error line: the operation's fixed text followed by the result's rendering.
void LogFailure(const char* text, const ErrorResult& error);

// Failure adapters of a login-server request: the line is logged first, then `onFailure` is called at once
// on the reporting thread, or in a task posted to the file-background thread.
FailureCallback LogThenFail(const char* text, FailureCallback onFailure);
FailureCallback LogThenFailOnFileThread(const char* text, FailureCallback onFailure);

// Code -1 with the reason the login screen recognises as "go on with the SMS step".
ErrorResult NeedSmsVerifyResult();

// File thread: the verified second factor's exchange result. A result that carries a ticket again answers
// "Login_need_sms_verify" alone; any other answers success once, then is stored, starts the IM sign-in
// (whose failure reaches `onFailure`) and completes the saved last user.
void FinishMfaExchange(const stLoginResult& result, const std::function<void()>& onSuccess,
                       const FailureCallback& onFailure);

// Saves the current account as the last user under `login_type` (0 account, 1 mobile number); an empty
// `text` would save a user nobody can sign in as again, so nothing is saved then.
void SaveLastUser(int32_t login_type, const std::string& text);

}  // namespace login_internal
}  // namespace biz

#endif  // BIZ_LOGIN_LOGIN_SERVICE_INTERNAL_H_
