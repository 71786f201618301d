// The modal web dialog's view-model: it changes a group conversation's avatar to a picture the user has just
// chosen and cropped (upload, then the group's icon) and answers the page that asked, also after the dialog has
// closed or gone. It keeps no state: each request lives in the callbacks it hands to the services.
#ifndef VONMIR_MVVM_UI_VM_WEB_MODAL_MODEL_H_
#define VONMIR_MVVM_UI_VM_WEB_MODAL_MODEL_H_

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"

namespace client_zell {

class WebModalModel : public ViewModel {
 public:
  // 1004 only; every other action, 1002 included, is false and does nothing.
  bool actionImpl(int action, VariantPtr args) override;

 protected:
  // Starts the change and returns true at once. The reply function gets one answer, on the file-background
  // thread: {"result": true}, or {"result": false, "code", "reason"} of the failed upload or icon change.
  bool onChangeGroupAvatar(VariantPtr args);
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_WEB_MODAL_MODEL_H_
