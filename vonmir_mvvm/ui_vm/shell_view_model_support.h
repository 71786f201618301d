// What the view-models around the main window share: the message page's and the tray's codes, the record that
// opens a conversation.
#ifndef VONMIR_MVVM_UI_VM_SHELL_VIEW_MODEL_SUPPORT_H_
#define VONMIR_MVVM_UI_VM_SHELL_VIEW_MODEL_SUPPORT_H_

#include <functional>
#include <memory>
#include <string>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"

namespace client_zell {

namespace shell_vm {

using ViewModelWeak = std::weak_ptr<ViewModel>;

// {"cid", "mid", "created_at", "open_setting": false, "scroll": true}, the other fields at the schema's
// defaults.
VariantPtr SwitchConversationRecord(const std::string& cid, const std::string& mid = std::string(),
                                    const std::string& created_at = std::string());

}  // namespace shell_vm
}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_SHELL_VIEW_MODEL_SUPPORT_H_
