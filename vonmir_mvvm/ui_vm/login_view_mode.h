// The password screen's view-model: the last signed-in user (and the automatic login it chose), the password
// sign-in with its second-factor branch, and the error texts the screen shows. It keeps no state; every
// answer is a property set on the UI thread.
#ifndef VONMIR_MVVM_UI_VM_LOGIN_VIEW_MODE_H_
#define VONMIR_MVVM_UI_VM_LOGIN_VIEW_MODE_H_

#include <memory>

#include "biz/biz_others/error_result.h"
#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

namespace login_view_mode {
enum view_action {
  kActionGetLastUser = base_view_mode::kViewActionBaseEnd,  // 1004
  kActionAutoLogin,                                         // 1005, reserved: does nothing
  kActionLogin,                                             // 1006 {"account", "password", "auto_login"}
};
}  // namespace login_view_mode

class LoginViewModel : public ViewModel {
 public:
  // On the UI thread.
  bool actionImpl(int code, VariantPtr args) override;

  // Sets "last_login_info"; a failing automatic login of that user sets "error".
  bool getLastUser(VariantPtr args);
  // The automatic-login choice travels with the login action only: false.
  bool setAutoLogin(VariantPtr args);
  // False, starting nothing, when the value is not a map with the three entries of their kinds.
  bool login(VariantPtr args);
  // From any thread: sets "error" {false, code, reason by the screen's text rules} on the UI thread.
  void parseError(const biz::ErrorResult& error);

  // The rules themselves, for a result copied to the UI thread.
  static VariantPtr ErrorRecord(const biz::ErrorResult& error);
  // "Button_clk_login" when the whole account reads as a signed 64-bit decimal, else "Button_clk_phone_login".
  static const char* LoginClickName(const std::string& account);
  static void PostError(const std::weak_ptr<LoginViewModel>& weak, const biz::ErrorResult& error);
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_LOGIN_VIEW_MODE_H_
