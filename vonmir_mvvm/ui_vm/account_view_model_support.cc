/*
 * Builds the result records and failure callbacks that sign-in and password screens share. Each
 * callback holds a weak pointer to the view-model, copies what it needs from the reply and posts a
 * task that sets a property there. RequestSecondFactorInfo follows the same path for both outcomes
 * of its request, starting from the token and ticket the auth manager holds when it is called.
 */
#include "vonmir_mvvm/ui_vm/account_view_model_support.h"

#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/login_service.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"

namespace client_zell {
namespace account_vm {

std::string ReasonText(const biz::ErrorResult& error) {
  return base::WideToUTF8(error.reason());
}

VariantPtr FailureRecord(const biz::ErrorResult& error, bool with_code) {
  auto record = std::make_shared<Variant>(Variant::Map());
  (*record)["result"] = Variant(false);
  // Without `with_code` the "code" key is absent, not zero: a code of 7 gives {"result": false,
  // "code": 7, "reason": ...} or just {"result": false, "reason": ...}.
  if (with_code)
    (*record)["code"] = Variant(static_cast<int64_t>(error.code()));
  (*record)["reason"] = Variant(ReasonText(error));
  return record;
}

VariantPtr SuccessRecord() {
  auto record = std::make_shared<Variant>(Variant::Map());
  (*record)["result"] = Variant(true);
  (*record)["reason"] = Variant("success");
  return record;
}

namespace {

// `log_text` is kept as a bare pointer until the request fails, so it must outlive the callback,
// as a string literal does. `request_text` is captured by value and has no such limit.
std::function<void(const biz::ErrorResult&)> LoggedError(const std::weak_ptr<ViewModel>& weak, const char* log_text,
                                                         const std::string& request_text) {
  return [weak, log_text, request_text](const biz::ErrorResult& error) {
    // A null `log_text` silences the log line alone; the property is still set.
    if (log_text)
      LOG(ERROR) << log_text << " " << error.debugString() << request_text;
    // The posted task may run after this callback has returned, when the reference would no longer
    // be good, so it carries its own copy.
    const biz::ErrorResult copy = error;
    PostToUi<ViewModel>(weak,
                        [copy](ViewModel& model) { model.setProperty("error", FailureRecord(copy, false), true); });
  };
}

}  // namespace

std::function<void(const biz::ErrorResult&)> ErrorWithoutCode(const std::weak_ptr<ViewModel>& weak,
                                                              const char* log_text) {
  return LoggedError(weak, log_text, std::string());
}

std::function<void(const biz::ErrorResult&)> ErrorWithRequest(const std::weak_ptr<ViewModel>& weak,
                                                              const char* log_text, const VariantPtr& request) {
  // A null request becomes a default Variant, which keeps the dump below valid.
  Variant shown = request ? *request : Variant();
  if (shown.isMap()) {
    // These erases must come before the dump. A request that gains another secret field needs that
    // key erased here too.
    shown.asMap().erase("old_password");
    shown.asMap().erase("new_password");
  }
  // The text is made now, not on failure, so the log shows the request as it stood when the
  // callback was created.
  return LoggedError(weak, log_text, ", vt=" + shown.dump());
}

void RequestSecondFactorInfo(const std::weak_ptr<ViewModel>& weak) {
  const biz::SmsVerifyInfo pending = biz::KPWAuthManager::Instance().GetSmsVerifyInfo();
  biz::LoginService::GetMfaAuthInfoRequest(
      pending.token, pending.mfaTicket,
      [weak](biz::stMfaInfoResult& info) {
        // `info` is a reference into the reply, so the phone text is copied out before the task is
        // posted.
        const std::string phone = info.phone;
        PostToUi<ViewModel>(weak, [phone](ViewModel& model) {
          auto record = std::make_shared<Variant>(Variant::Map());
          (*record)["need_sms_verify"] = Variant(true);
          (*record)["phone"] = Variant(phone);
          model.setProperty("need_sms_verify", record, true);
        });
      },
      [weak](const biz::ErrorResult& error) {
        LOG(INFO) << "GetMfaAuthInfo Error " << error.code() << ", " << ReasonText(error);
        const biz::ErrorResult copy = error;
        // Unlike the callbacks above, this failure record carries the code.
        PostToUi<ViewModel>(weak,
                            [copy](ViewModel& model) { model.setProperty("error", FailureRecord(copy, true), true); });
      });
}

}  // namespace account_vm
}  // namespace client_zell
