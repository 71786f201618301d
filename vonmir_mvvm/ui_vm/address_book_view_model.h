// The contacts page's view-model: a conversation picked in the directory page opens in the message page.
// UI thread only; it sets no property.
#ifndef VONMIR_MVVM_UI_VM_ADDRESS_BOOK_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_ADDRESS_BOOK_VIEW_MODEL_H_

#include <cstdint>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

namespace address_book_view_model {
enum view_action {
  kActionSwitchConversation = base_view_mode::kViewActionBaseEnd,  // 1004 {"cid", "mid", "created_at", ...}
};
}  // namespace address_book_view_model

class AddressBookViewModel : public ViewModel {
 public:
  // 1001 and 1004 are answered true; any other code is false.
  bool actionImpl(int action, VariantPtr value) override;

  // Nothing to register: logged as not implemented.
  virtual bool registerWebEvent(VariantPtr value);
  // Sends "MainView.IMView" the record {"cid", "mid", "created_at", "open_setting": false, "scroll": true}. A
  // value without the three texts, or no message page, opens nothing.
  virtual bool switchConversation(VariantPtr value);

 private:
  // Never told: the page's browser is the view's business.
  int64_t browser_id_ = -1;
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_ADDRESS_BOOK_VIEW_MODEL_H_
