// The IM web view's view-model: a web page in the side panel, the announcement settings page in the side
// panel, and the way from the page to a native conversation. It keeps no state; each action builds a request
// and sends it to another view. UI thread only.
#ifndef VONMIR_MVVM_UI_VM_IM_WEB_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_IM_WEB_VIEW_MODEL_H_

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"

namespace client_zell {

class IMWebViewModel : public ViewModel {
 public:
  // 1004 to 1006; any other action is false and does nothing.
  bool actionImpl(int action, VariantPtr vt) override;

 protected:
  // Each is true once it has run; a missing key reads as empty.
  bool switchConversation(VariantPtr vt);
  bool openSettingSidePannel(VariantPtr vt);
  bool openSidePannel(VariantPtr vt);
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_IM_WEB_VIEW_MODEL_H_
