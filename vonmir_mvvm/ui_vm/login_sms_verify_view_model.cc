/*
 * Runs the second step of a login: sends the SMS code, then checks what the user typed and
 * exchanges the ticket for access. Both actions take the pending token and ticket from the auth
 * manager, which must have been filled by the first login step. The service's answers are posted
 * to the UI thread and become properties: "set_smscode_result" for the sending,
 * "set_smscode_login_result" for the login and "error" for failures.
 */
#include "vonmir_mvvm/ui_vm/login_sms_verify_view_model.h"

#include <string>

#include "base/logging.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/login_service.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_vm/account_view_model_support.h"

namespace client_zell {

bool LoginSmsVerifyViewModel::actionImpl(int code, VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  switch (code) {
    case login_sms_verify_view_mode::kActionGetSmsCode:
      return getSmsCode(args);
    case login_sms_verify_view_mode::kActionLogin:
      return login(args);
    default:
      return false;
  }
}

bool LoginSmsVerifyViewModel::getSmsCode(VariantPtr) {
  const std::weak_ptr<LoginSmsVerifyViewModel> weak = WeakSelf(this);
  // Read afresh at each request, so a resend uses the ticket that is pending at that moment.
  const biz::SmsVerifyInfo pending = biz::KPWAuthManager::Instance().GetSmsVerifyInfo();
  biz::LoginService::SendMfaSmsCode(
      pending.token, pending.mfaTicket,
      [weak](bool sent) {
        // A false answer is not treated as an error: it reaches the screen as "result" false in
        // the same property, while a failed call sets "error".
        PostToUi<LoginSmsVerifyViewModel>(weak, [sent](LoginSmsVerifyViewModel& model) {
          auto result = std::make_shared<Variant>(Variant::Map());
          (*result)["result"] = Variant(sent);
          model.setProperty("set_smscode_result", result, true);
        });
      },
      [weak](const biz::ErrorResult& error) {
        LOG(ERROR) << "SendMfaSmsCode failed. " << error.debugString();
        const biz::ErrorResult copy = error;
        PostToUi<LoginSmsVerifyViewModel>(weak, [copy](LoginSmsVerifyViewModel& model) {
          model.setProperty("error", account_vm::FailureRecord(copy, true), true);
        });
      });
  return true;
}

bool LoginSmsVerifyViewModel::login(VariantPtr args) {
  std::string sms_code;
  // A missing code stops here with false, before the service is called.
  if (!page_args::ReadText(args, "sms_code", &sms_code))
    return false;
  const std::weak_ptr<LoginSmsVerifyViewModel> weak = WeakSelf(this);
  // One snapshot serves both the check and the exchange, so the ticket exchanged is the one the
  // code was checked against, even if the manager's pending data changes in between.
  const biz::SmsVerifyInfo pending = biz::KPWAuthManager::Instance().GetSmsVerifyInfo();
  // One failure report for the check, the exchange and the sign-in after it.
  const biz::LoginService::FailureCallback on_failure = [weak](const biz::ErrorResult& error) {
    // The exchange and the sign-in log this same text, so the line alone does not tell which step
    // failed; the error's own details have to.
    LOG(ERROR) << "VerifyMfaSmsCode failed. " << error.debugString();
    // The error is a reference that may end with the callback, so the posted task takes a copy.
    const biz::ErrorResult copy = error;
    PostToUi<LoginSmsVerifyViewModel>(weak, [copy](LoginSmsVerifyViewModel& model) {
      model.setProperty("error", account_vm::FailureRecord(copy, false), true);
    });
  };
  // The answer has three ways on: a failed call goes to on_failure, a refused code sets "error"
  // here, and an accepted one starts the exchange.
  biz::LoginService::VerifyMfaSmsCode(
      pending.token, pending.mfaTicket, sms_code,
      [weak, pending, on_failure](bool accepted) {
        // A refused code ends here: the exchange would only be refused for an unverified ticket.
        if (!accepted) {
          LOG(ERROR) << "VerifyMfaSmsCode failed. code not accepted";
          PostToUi<LoginSmsVerifyViewModel>(weak, [](LoginSmsVerifyViewModel& model) {
            // A refusal comes as a plain false without an ErrorResult, so the record is put
            // together by hand instead of by FailureRecord.
            auto record = std::make_shared<Variant>(Variant::Map());
            (*record)["result"] = Variant(false);
            (*record)["reason"] =
                Variant(biz::I18NManager::Instance().GetLocalizedString("pc_loginview_smsverify_code_error"));
            model.setProperty("error", record, true);
          });
          return;
        }
        // The service calls this before it stores the tokens, so a later sign-in failure still reaches on_failure.
        biz::LoginService::GetMfaAccessToken(
            pending.token, pending.mfaTicket,
            [weak] {
              PostToUi<LoginSmsVerifyViewModel>(weak, [](LoginSmsVerifyViewModel& model) {
                auto result = std::make_shared<Variant>(Variant::Map());
                (*result)["result"] = Variant(true);
                // This reports the exchange, not the finished sign-in: the screen can see "result"
                // true and still receive an "error" afterwards.
                model.setProperty("set_smscode_login_result", result, true);
              });
            },
            on_failure);
      },
      on_failure);
  // Returned as soon as the check has been started; the outcome comes through the properties.
  return true;
}

}  // namespace client_zell
