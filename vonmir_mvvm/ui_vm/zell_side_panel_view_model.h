// The urgent-notice creation page in the chat pane's side panel: its user selection goes to the chat pane.
#ifndef VONMIR_MVVM_UI_VM_ZELL_SIDE_PANEL_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_ZELL_SIDE_PANEL_VIEW_MODEL_H_

#include "vonmir_mvvm/ui_vm/side_panel_view_model.h"

namespace client_zell {

namespace zell_side_panel_view_mode {
enum view_action {
  kActionSelectUsers = 256,  // the page's "select_users" record with its "callback"
};
}  // namespace zell_side_panel_view_mode

class ZellSidePanelViewModel : public SidePanelViewModel {
 public:
  // 1001 as the base; 256 selectUsers; every other code false.
  bool actionImpl(int code, VariantPtr args) override;

 protected:
  // The chat pane's 1025 with the record itself; true.
  bool selectUsers(VariantPtr args);
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_ZELL_SIDE_PANEL_VIEW_MODEL_H_
