// The forgotten-password screen's view-model: the retrieval ways of an account, its masked mobile, the chosen
// way, the administrator to contact, and a change by the old password. Stateless: each action is one request
// whose answer is a property set on the UI thread.
#ifndef VONMIR_MVVM_UI_VM_FIND_PASSWORD_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_FIND_PASSWORD_VIEW_MODEL_H_

#include <string>
#include <vector>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

namespace find_password_view_mode {
enum view_action {
  kActionCheckUserInfo = base_view_mode::kViewActionBaseEnd,  // 1004 {"account", "name"}
  kActionGetAccountData,                                      // 1005 {"account", "name"}
  kActionSelectFindMode,                                      // 1006 "mobile" or another way's name
  kActionResetPassword,                                       // 1007 {"account", "old_password", "new_password"}
  kActionUpdateManagerInfo,                                   // 1008 {"account", "name"}
};
}  // namespace find_password_view_mode

class FindPasswordViewModel : public ViewModel {
 public:
  ~FindPasswordViewModel() override;

  // On the UI thread. A value of another shape than the action's starts nothing and returns false.
  bool actionImpl(int code, VariantPtr args) override;

  // "check_info_done" {"use_mobile", "use_manager"}.
  bool checkUserInfo(VariantPtr args);
  // "get_account_data_done" {"area_code", "mobile"}.
  bool getAccountData(VariantPtr args);
  // "mode": the very value sent, on a later turn of the UI loop.
  bool selectFindMode(VariantPtr args);
  // "manager_info" {"manager", "org"} of the first administrator.
  bool getManagerInfo(VariantPtr args);
  // "error" {true, "success"}, then "reset_password_done" (empty).
  bool resetPassword(VariantPtr args);

  // {"manager", "org"} of the first administrator only; texts it lacks are empty.
  static VariantPtr ManagerInfo(const std::vector<std::vector<std::string>>& admins);
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_FIND_PASSWORD_VIEW_MODEL_H_
