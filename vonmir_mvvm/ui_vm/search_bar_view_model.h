// The search bar's view-model: opens, hides and focuses the web search popup, hands typed text to the search
// service, starts a new conversation or meeting from the bar's menu, and passes the popup's placeholder and
// focus requests back to the bar as "place_holder" and "focus". UI thread only; no state of its own.
#ifndef VONMIR_MVVM_UI_VM_SEARCH_BAR_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_SEARCH_BAR_VIEW_MODEL_H_

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

namespace seach_view_mode {
enum view_action {
  kActionShowSearchPopup = base_view_mode::kViewActionBaseEnd,  // 1004 {"popup_px", "popup_py"}
  kActionHideSearchPopup,                                       // 1005
  kActionSearchText,                                            // 1006 the text
  kActionCreateConversation,                                    // 1007
  kActionCreateConference,                                      // 1008
  kActionSearchPopupNativeFocus,                                // 1009
};
}  // namespace seach_view_mode

class SearchBarViewModel : public ViewModel {
 public:
  // False for an action without handler.
  bool actionImpl(int code, VariantPtr value) override;

  // Each returns true. The popup is the one "SearchPopup" of the popup container.
  bool showSearchPopup(VariantPtr value);
  bool hideSearchPopup(VariantPtr value);
  // A keyword equal to the last one is skipped by the search service.
  bool searchText(VariantPtr value);
  // The main window's creation with the signed-in user as its one id.
  bool createConversation(VariantPtr value);
  // The conference page prepares a new meeting.
  bool createConference(VariantPtr value);
  bool popupNativeFocus(VariantPtr value);
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_SEARCH_BAR_VIEW_MODEL_H_
