// The about dialog's view-model: one action, the version check, answered with a fixed record in the property
// "check_version". The dialog's real update check runs through its own update dialog.
#ifndef VONMIR_MVVM_UI_VM_ABOUT_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_ABOUT_VIEW_MODEL_H_

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

namespace about_view_mode {
enum view_action {
  kActionCheckVersion = base_view_mode::kViewActionBaseEnd,  // 1004
};
}  // namespace about_view_mode

class AboutViewModel : public ViewModel {
 public:
  ~AboutViewModel() override;

  // On the UI thread.
  bool actionImpl(int action, VariantPtr value) override;
  // Active first, then "check_version" fires empty: the bound view shows its default text once.
  void activate() override;
  void inactivate() override;

  // Sets "check_version" to a fresh {"version": "test"}, so that every call fires again. Always true.
  bool checkVersion(VariantPtr value);
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_ABOUT_VIEW_MODEL_H_
