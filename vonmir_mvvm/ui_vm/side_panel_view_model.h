// The side panel's view-models: the panel makes one by class name on every reload, binds it and hands it the
// browser id of its page (action 1001). This base is the panel's default; it only takes that action. The
// family's members hand the page's requests to the view that owns the panel. UI thread only.
#ifndef VONMIR_MVVM_UI_VM_SIDE_PANEL_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_SIDE_PANEL_VIEW_MODEL_H_

#include <cstdint>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

class SidePanelViewModel : public ViewModel {
 public:
  SidePanelViewModel();
  ~SidePanelViewModel() override;

  // 1001: registerWebEvent's result; every other code is false.
  bool actionImpl(int code, VariantPtr args) override;
  // {"browser_id"}: true, nothing more here.
  virtual bool registerWebEvent(VariantPtr args);

 protected:
  // Sends `event` with the record itself (not a copy) to the view owning the panel; false, with a warning,
  // when the panel or its owner is gone.
  bool notifyOwner(int event, VariantPtr record);

  int64_t browser_id_ = -1;
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_SIDE_PANEL_VIEW_MODEL_H_
