// The search popup's view-model: a result the user picks in the search page becomes a conversation switch
// record for the message page, which opens the conversation. UI thread only; no state of its own.
#ifndef VONMIR_MVVM_UI_VM_SEARCH_POPUP_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_SEARCH_POPUP_VIEW_MODEL_H_

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

namespace seach_popup_view_model {
enum view_action {
  kActionSwitchConversation = base_view_mode::kViewActionBaseEnd,  // 1004 {"cid", "mid", "keyword", "created_at"}
  kActionInitCefBrowserID,                                         // 1005, no handler
  kActionGetCurState,                                              // 1006, no handler
};
}  // namespace seach_popup_view_model

class SearchPopupViewModel : public ViewModel {
 public:
  // False for every action but 1004.
  bool actionImpl(int code, VariantPtr value) override;

  // Sends "MainView.IMView" the record {"cid", "mid", "created_at", "open_setting": false, "scroll": true}, the
  // other fields at the schema's defaults. A result without those three texts is dropped (false).
  bool switchConversation(VariantPtr value);
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_SEARCH_POPUP_VIEW_MODEL_H_
