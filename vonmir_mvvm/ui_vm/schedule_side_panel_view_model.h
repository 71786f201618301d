// The schedule pages in a side panel: their user selection goes to the schedule page. A schedule-style page
// can also be opened in another owner's panel (a panel page's "open_side_panel"), where the same event number
// means something else; there the request is dropped.
#ifndef VONMIR_MVVM_UI_VM_SCHEDULE_SIDE_PANEL_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_SCHEDULE_SIDE_PANEL_VIEW_MODEL_H_

#include "vonmir_mvvm/ui_vm/side_panel_view_model.h"

namespace client_zell {

namespace schedule_side_panel_view_mode {
enum view_action {
  kActionSelectUsers = 256,  // the page's "select_users" record with its "callback"
};
}  // namespace schedule_side_panel_view_mode

class ScheduleSidePanelViewModel : public SidePanelViewModel {
 public:
  // 1001 as the base; 256 selectUsers; every other code false.
  bool actionImpl(int code, VariantPtr args) override;

 protected:
  // The schedule page's 1015 with the record itself when the panel's owner is "MainView.ScheduleView";
  // otherwise a warning and nothing. True.
  bool selectUsers(VariantPtr args);
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_SCHEDULE_SIDE_PANEL_VIEW_MODEL_H_
