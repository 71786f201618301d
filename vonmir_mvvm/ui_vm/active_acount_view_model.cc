/*
 * Runs the two server steps of account activation and reports their outcome through properties. An
 * action's true return means that a request was started; the answer comes later through callbacks
 * that hold a weak pointer, so a pending request doesn't keep the view-model alive. The check
 * chains two requests, the second sent from the first one's success callback, and ends in Verdict.
 * The password step is a single request. Failures of either action end in the shared "error"
 * record.
 */
#include "vonmir_mvvm/ui_vm/active_acount_view_model.h"

#include <string>
#include <vector>

#include "base/logging.h"
#include "biz/login/login_service.h"
#include "biz/yq/yq_interface.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_vm/account_view_model_support.h"

namespace client_zell {

using Weak = std::weak_ptr<ActiveAccountViewModel>;

ActiveAccountViewModel::~ActiveAccountViewModel() = default;

bool ActiveAccountViewModel::actionImpl(int code, VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  switch (code) {
    case active_account_view_mode::kActionCheckUserInfo:
      return checkUserInfo(args);
    case active_account_view_mode::kActionResetPassword:
      return resetPassword(args);
    default:
      return false;
  }
}

VariantPtr ActiveAccountViewModel::Verdict(int32_t active_level) {
  auto verdict = std::make_shared<Variant>(Variant::Map());
  (*verdict)["result"] = Variant(active_level == 0);
  // The unknown reason is the starting value, so a level the code has no case for, such as 2 or
  // -1, yields {"result": false} with that reason.
  const char* reason = "pc_activateview_accountcheck_unknownerror";
  if (active_level == 0)
    reason = "goNext";
  else if (active_level == 1)
    reason = "pc_activateview_accountcheck_alread_activated";
  (*verdict)["reason"] = Variant(reason);
  return verdict;
}

bool ActiveAccountViewModel::checkUserInfo(VariantPtr args) {
  std::string account;
  std::string name;
  // Both texts must be read before the click is reported, so a malformed value leaves neither a
  // click report nor a request behind.
  if (!page_args::ReadText(args, "account", &account) || !page_args::ReadText(args, "name", &name))
    return false;
  biz::YqInterface::Instance().commitPageButtonClicked("Button_clk_active_ok", "", {});
  const Weak weak = WeakSelf(this);
  // One callback serves both requests of the chain. Whichever fails, the page gets the same kind
  // of "error" record and the log starts with the same text; the rendered error is what tells them
  // apart.
  const biz::LoginService::FailureCallback on_failure = account_vm::ErrorWithoutCode(weak, "checkUserInfo failed.");
  // The ways are not read: their request only has to succeed before the active level is asked for.
  biz::LoginService::ListRetrievePasswordWays(
      account, name,
      [weak, account, name, on_failure](std::vector<std::string>&) {
        // The second request is sent from the first one's reply, when checkUserInfo has long
        // returned; that is why `account` and `name` are captured by value.
        biz::LoginService::GetAccountSensitiveData(
            account, name,
            [weak](const biz::stAccountData& data) {
              // Just the number is taken along, because `data` is a reference that need not last
              // until the posted task runs.
              const int32_t level = data.activeLevel;
              PostToUi<ActiveAccountViewModel>(weak, [level](ActiveAccountViewModel& model) {
                model.setProperty("check_info_done", Verdict(level), true);
              });
            },
            on_failure);
      },
      on_failure);
  return true;
}

bool ActiveAccountViewModel::resetPassword(VariantPtr args) {
  std::string account;
  std::string new_password;
  std::string valid_code;
  // As in checkUserInfo, a missing text stops the action before anything is reported or sent.
  if (!page_args::ReadText(args, "account", &account) || !page_args::ReadText(args, "new_password", &new_password) ||
      !page_args::ReadText(args, "valid_code", &valid_code)) {
    return false;
  }
  biz::YqInterface::Instance().commitPageButtonClicked("Button_clk_active_ok", "", {});
  const Weak weak = WeakSelf(this);
  biz::LoginService::SetAccountPassword(
      account, new_password, valid_code,
      [weak] {
        // Both properties are set in one task, which fixes their order: a screen has the success
        // record before it is told to move on.
        PostToUi<ActiveAccountViewModel>(weak, [](ActiveAccountViewModel& model) {
          // "error" carries a success here, so its listeners must look at "result" and not take
          // the property itself as a failure.
          model.setProperty("error", account_vm::SuccessRecord(), true);
          model.setProperty("reset_password_done", nullptr, true);
        });
      },
      account_vm::ErrorWithoutCode(weak, "resetPassword failed."));
  return true;
}

}  // namespace client_zell
