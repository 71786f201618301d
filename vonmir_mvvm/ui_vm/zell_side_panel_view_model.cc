/*
 * Offers each action code to the base side panel first and handles the user selection itself,
 * passing the page's record on to the owner unchanged.
 */
#include "vonmir_mvvm/ui_vm/zell_side_panel_view_model.h"

#include "vonmir_mvvm/ui_base/view_events.h"

namespace client_zell {

bool ZellSidePanelViewModel::actionImpl(int code, VariantPtr args) {
  if (SidePanelViewModel::actionImpl(code, args))
    return true;
  if (code == zell_side_panel_view_mode::kActionSelectUsers)
    return selectUsers(args);
  return false;
}

bool ZellSidePanelViewModel::selectUsers(VariantPtr args) {
  notifyOwner(chat_view::kViewEventSelectUsers, args);
  return true;
}

}  // namespace client_zell
