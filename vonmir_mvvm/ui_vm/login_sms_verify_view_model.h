// The SMS second-factor screen's view-model: it sends the code to the pending login's phone, checks the code
// the user typed and exchanges the MFA ticket for the final tokens. It reads the pending state afresh for
// every request and never logs it or hands it to the screen.
#ifndef VONMIR_MVVM_UI_VM_LOGIN_SMS_VERIFY_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_LOGIN_SMS_VERIFY_VIEW_MODEL_H_

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

namespace login_sms_verify_view_mode {
enum view_action {
  kActionGetSmsCode = base_view_mode::kViewActionBaseEnd,  // 1004
  kActionLogin,                                            // 1005 {"sms_code"}
};
}  // namespace login_sms_verify_view_mode

class LoginSmsVerifyViewModel : public ViewModel {
 public:
  // On the UI thread.
  bool actionImpl(int code, VariantPtr args) override;

  // Sets "set_smscode_result" {"result": the sent flag}, or "error" with "code".
  bool getSmsCode(VariantPtr args);
  // Sets "set_smscode_login_result" once the ticket is exchanged, or "error" without "code". False, sending
  // nothing, without a string "sms_code".
  bool login(VariantPtr args);
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_LOGIN_SMS_VERIFY_VIEW_MODEL_H_
