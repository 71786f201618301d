#include "vonmir_mvvm/ui_vm/zell_side_panel_view_model.h"

namespace client_zell {

namespace {
// The chat pane's user selection (chat_view::kViewEventSelectUsers).
constexpr int kChatViewSelectUsers = 1025;
}  // namespace

bool ZellSidePanelViewModel::actionImpl(int code, VariantPtr args) {
  if (SidePanelViewModel::actionImpl(code, args))
    return true;
  if (code == zell_side_panel_view_mode::kActionSelectUsers)
    return selectUsers(args);
  return false;
}

bool ZellSidePanelViewModel::selectUsers(VariantPtr args) {
  notifyOwner(kChatViewSelectUsers, args);
  return true;
}

}  // namespace client_zell
