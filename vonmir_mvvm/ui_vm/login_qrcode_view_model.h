// The QR code screen's view-model: a new login code, the state of the current one, and the exchange of a
// confirmed code for the tokens. The screen runs the timers and reads the states; this only carries them.
#ifndef VONMIR_MVVM_UI_VM_LOGIN_QRCODE_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_LOGIN_QRCODE_VIEW_MODEL_H_

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

namespace login_qrcode_view_mode {
enum view_action {
  kActionGetQrcode = base_view_mode::kViewActionBaseEnd,  // 1004
  kActionCheckLoginStatus,                                // 1005 {"qrcode"}
  kActionGetQrLoginAccessToken,                           // 1006 {"qrcode", "auto_login"}
  kActionSetAutoLoginStatus,                              // 1007, never sent: does nothing
};
}  // namespace login_qrcode_view_mode

class LoginQrcodeViewModel : public ViewModel {
 public:
  // On the UI thread.
  bool actionImpl(int code, VariantPtr args) override;

  // Sets "set_qrcode_done"; a failure is only logged.
  bool getQrcode(VariantPtr args);
  // Sets "set_login_status" on every answer, naming the code polled ("qrcode"); a failure is only logged.
  bool checkLoginStatus(VariantPtr args);
  // Sets "error" with "extra_action" "gobackQrLogin", or goes on with the second factor.
  bool getQrLoginAccessToken(VariantPtr args);
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_LOGIN_QRCODE_VIEW_MODEL_H_
