/*
 * Adds one action to the side-panel view-model, which forwards a user selection to the panel's
 * owner if that is the expected view.
 */
#include "vonmir_mvvm/ui_vm/schedule_side_panel_view_model.h"

#include "base/logging.h"
#include "vonmir_mvvm/ui_base/view_events.h"

namespace client_zell {

namespace {
const char kScheduleViewPath[] = "MainView.ScheduleView";
}  // namespace

bool ScheduleSidePanelViewModel::actionImpl(int code, VariantPtr args) {
  if (SidePanelViewModel::actionImpl(code, args))
    return true;
  if (code == schedule_side_panel_view_mode::kActionSelectUsers)
    return selectUsers(args);
  return false;
}

// A dropped selection also returns true, since the action was recognised.
bool ScheduleSidePanelViewModel::selectUsers(VariantPtr args) {
  View* panel = getView();
  // A missing panel or parent gives null, which is refused even if the path lookup finds nothing
  // either.
  View* owner = panel ? panel->getParent() : nullptr;
  // The chat pane's 1015 sends a text message: only the schedule page may get this number.
  if (!owner || owner != View::getViewFromPath(kScheduleViewPath)) {
    LOG(WARNING) << "ScheduleSidePanelViewModel: select_users outside the schedule page dropped";
    return true;
  }
  owner->notify(schedule_view::kViewSelectUsers, args);
  return true;
}

}  // namespace client_zell
