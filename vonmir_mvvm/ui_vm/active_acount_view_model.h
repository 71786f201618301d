// The account activation screen's view-model: whether the account still waits for activation, and its first
// password set with an SMS code. Built like the forgotten-password view-model.
#ifndef VONMIR_MVVM_UI_VM_ACTIVE_ACOUNT_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_ACTIVE_ACOUNT_VIEW_MODEL_H_

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

namespace active_account_view_mode {
enum view_action {
  kActionCheckUserInfo = base_view_mode::kViewActionBaseEnd,  // 1004 {"account", "name"}
  kActionResetPassword,                                       // 1005 {"account", "new_password", "valid_code"}
};
}  // namespace active_account_view_mode

class ActiveAccountViewModel : public ViewModel {
 public:
  ~ActiveAccountViewModel() override;

  // On the UI thread. A value of another shape than the action's starts nothing and returns false.
  bool actionImpl(int code, VariantPtr args) override;

  // "check_info_done" {"result", "reason"}: the verdict on the account's active level.
  bool checkUserInfo(VariantPtr args);
  // "error" {true, "success"}, then "reset_password_done" (empty).
  bool resetPassword(VariantPtr args);

  // 0: {true, "goNext"}; 1: already activated; anything else: unknown. Reasons are text keys.
  static VariantPtr Verdict(int32_t active_level);
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_ACTIVE_ACOUNT_VIEW_MODEL_H_
