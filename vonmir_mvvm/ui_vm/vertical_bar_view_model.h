// The navigation bar's view-model: the signed-in user's name and avatar for the bar ("user_info"), and the
// hand-overs the avatar and the "more" menu ask for: log-out, the own profile card, and the about, settings
// and change-password dialogs. It keeps no state of its own.
#ifndef VONMIR_MVVM_UI_VM_VERTICAL_BAR_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_VERTICAL_BAR_VIEW_MODEL_H_

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

namespace vertical_bar_view_mode {
enum view_action {
  kActionUpdateUserInfo = base_view_mode::kViewActionBaseEnd,  // 1004
  kActionLogout,                                               // 1005
  kActionShowProfile,                                          // 1006 {"px", "py"}
  kActionModifyPassword,                                       // 1007 {"account"}
  kActionSystemConfig,                                         // 1008, no handler
  kActionManageBackend,                                        // 1009, does nothing
  kActionShowAbout,                                            // 1010
  kActionShowSystemConfig,                                     // 1011
};
}  // namespace vertical_bar_view_mode

class VerticalBarViewModel : public ViewModel {
 public:
  // On the UI thread; false for an action without handler.
  bool actionImpl(int action, VariantPtr value) override;

  // Each returns true once its work is handed over.
  // Asks for the signed-in user's profile; the answer sets "user_info" {"title_text", "title_media_id"} on the
  // UI thread while this view-model lives, and keeps the avatar's media id in the current user.
  bool updateUserInfo(VariantPtr value);
  bool logout(VariantPtr value);
  // The own profile card at {"px", "py"}; false when the point is missing.
  bool showProfile(VariantPtr value);
  // The dialogs "ModifyPasswordDialog" (given `value` unchanged), "AboutDialog" ({"version"} read anew) and
  // "SystemConfigDialog" (no value), made once by the dialog container.
  bool showModifyPassword(VariantPtr value);
  bool showBackend(VariantPtr value);
  bool showAbout(VariantPtr value);
  bool showSystemConfig(VariantPtr value);
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_VERTICAL_BAR_VIEW_MODEL_H_
