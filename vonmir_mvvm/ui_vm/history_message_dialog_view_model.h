// The chat history dialog's view-model: the message the user picks in the history page becomes a conversation
// switch record for the message page, and the main window comes forward. UI thread only; it sets no property.
#ifndef VONMIR_MVVM_UI_VM_HISTORY_MESSAGE_DIALOG_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_HISTORY_MESSAGE_DIALOG_VIEW_MODEL_H_

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

namespace history_message_dialog_view_mode {
enum view_action {
  kActionSwitchConversation = base_view_mode::kViewActionBaseEnd,  // 1004 {"cid", "mid", "keyword", "created_at"}
};
}  // namespace history_message_dialog_view_mode

class HistoryMessageDialogViewModel : public ViewModel {
 public:
  // 1001 and 1004; false for any other code.
  bool actionImpl(int code, VariantPtr value) override;

  // Accepted; nothing to register.
  virtual bool registerWebEvent(VariantPtr value);
  // Sends "MainView.IMView" the record {"cid", "mid", "created_at", "open_setting": false, "scroll": true} and
  // shows "MainView"; either step is skipped when its view is not there. A pick without the three texts
  // switches nothing but still brings the main window forward.
  virtual bool switchConversation(VariantPtr value);
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_HISTORY_MESSAGE_DIALOG_VIEW_MODEL_H_
