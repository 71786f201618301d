// What the view-models of the login window's screens share: the error records and the second-factor information
// step of the password and QR code sign-ins.
#ifndef VONMIR_MVVM_UI_VM_ACCOUNT_VIEW_MODEL_SUPPORT_H_
#define VONMIR_MVVM_UI_VM_ACCOUNT_VIEW_MODEL_SUPPORT_H_

#include <functional>
#include <memory>
#include <string>

#include "biz/biz_others/error_result.h"
#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {
namespace account_vm {

// {"result": false, "code": the code (with `with_code`), "reason": the wide reason as UTF-8, unchanged}.
VariantPtr FailureRecord(const biz::ErrorResult& error, bool with_code);
// {"result": true, "reason": "success"}, what a password screen hears before "reset_password_done".
VariantPtr SuccessRecord();
std::string ReasonText(const biz::ErrorResult& error);

// A failure callback that sets "error" {false, reason} without "code"; with `log_text`, it first logs that
// text and the result's rendering (never the request, which may hold passwords).
std::function<void(const biz::ErrorResult&)> ErrorWithoutCode(const std::weak_ptr<ViewModel>& weak,
                                                              const char* log_text);

// As ErrorWithoutCode, and the log line ends with ", vt=" and the request's dump. Passwords are taken out of
// the request first: the log is no place for them.
std::function<void(const biz::ErrorResult&)> ErrorWithRequest(const std::weak_ptr<ViewModel>& weak,
                                                              const char* log_text, const VariantPtr& request);

// A sign-in answered "Login_need_sms_verify": fetches the pending login's second-factor information and
// sets "need_sms_verify" {true, masked phone}, or "error" {false, code, reason} when that fails.
void RequestSecondFactorInfo(const std::weak_ptr<ViewModel>& weak);

}  // namespace account_vm
}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_ACCOUNT_VIEW_MODEL_SUPPORT_H_
