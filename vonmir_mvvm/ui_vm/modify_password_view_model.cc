/*
 * Changes a password against one of two proofs, the old password or an SMS code, and requests such
 * codes. "modify_mode" decides which proof is read and which LoginService call gets it. Success
 * arrives as the property "reset_password_done", while failures of either action go through
 * account_vm::ErrorWithoutCode.
 */
#include "vonmir_mvvm/ui_vm/modify_password_view_model.h"

#include <string>

#include "biz/login/login_service.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_vm/account_view_model_support.h"

namespace client_zell {

bool ModifyPasswordViewModel::actionImpl(int code, VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  switch (code) {
    case modify_password_view_mode::kActionResetPassword:
      return resetPassword(args);
    case modify_password_view_mode::kActionSendSmsValidCode:
      return sendSmsValidCode(args);
    default:
      return false;
  }
}

bool ModifyPasswordViewModel::resetPassword(VariantPtr args) {
  std::string mode;
  std::string account;
  std::string new_password;
  // This read has to come first: has() is called on args only once it has succeeded.
  if (!page_args::ReadText(args, "modify_mode", &mode))
    return false;
  // The account may be missing and is then passed on empty; one that is present but not text
  // refuses the request.
  if (args->has("account") && !page_args::ReadText(args, "account", &account))
    return false;
  const bool by_old = mode == "ByOldPassword";
  // An unknown mode counts as handled: it returns true, sends nothing and sets no property.
  if (!by_old && mode != "BySmsValidCode")
    return true;
  // Holds the old password or the SMS code, and only the one the mode needs has to be present.
  std::string proof;
  if (!page_args::ReadText(args, "new_password", &new_password) ||
      !page_args::ReadText(args, by_old ? "old_password" : "sms_valid_code", &proof)) {
    return false;
  }
  const std::weak_ptr<ModifyPasswordViewModel> weak = WeakSelf(this);
  // An empty value fires the views' handler every time.
  const auto on_success = [weak] {
    PostToUi<ModifyPasswordViewModel>(
        weak, [](ModifyPasswordViewModel& model) { model.setProperty("reset_password_done", nullptr, true); });
  };
  if (by_old)
    biz::LoginService::ForceChangePassword(account, new_password, proof, on_success,
                                           account_vm::ErrorWithoutCode(weak, nullptr));
  else
    biz::LoginService::SetAccountPassword(account, new_password, proof, on_success,
                                          account_vm::ErrorWithoutCode(weak, nullptr));
  return true;
}

bool ModifyPasswordViewModel::sendSmsValidCode(VariantPtr args) {
  std::string account;
  std::string type;
  if (!page_args::ReadText(args, "account", &account) || !page_args::ReadText(args, "type", &type))
    return false;
  // A sent code changes nothing here: the views' countdown, started by themselves, runs on.
  biz::LoginService::SendSmsValidCode(
      account, type, [] {}, account_vm::ErrorWithoutCode(WeakSelf(this), nullptr));
  return true;
}

}  // namespace client_zell
