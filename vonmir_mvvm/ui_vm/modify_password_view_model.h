// The change-password form's view-model, in the login window and in the main window's dialog: a change by the
// old password or by an SMS code, and the sending of that code. Passwords and codes go to the login service
// unchanged and nowhere else.
#ifndef VONMIR_MVVM_UI_VM_MODIFY_PASSWORD_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_MODIFY_PASSWORD_VIEW_MODEL_H_

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

namespace modify_password_view_mode {
enum view_action {
  kActionResetPassword = base_view_mode::kViewActionBaseEnd,  // 1004
  kActionSendSmsValidCode,                                    // 1005 {"account", "type"}
  kActionCancel,                                              // 1006, not handled
};
}  // namespace modify_password_view_mode

class ModifyPasswordViewModel : public ViewModel {
 public:
  // On the UI thread.
  bool actionImpl(int code, VariantPtr args) override;

  // {"modify_mode": "ByOldPassword" | "BySmsValidCode", "account"?, "new_password", "old_password" |
  // "sms_valid_code"}. Sets "reset_password_done" (empty) or "error" without "code". Another mode sends
  // nothing and still returns true; a missing or mistyped entry returns false.
  bool resetPassword(VariantPtr args);
  // A success sets nothing; a failure sets "error" without "code".
  bool sendSmsValidCode(VariantPtr args);
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_MODIFY_PASSWORD_VIEW_MODEL_H_
