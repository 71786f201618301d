// The message page's view-model: opens a conversation in the main window. It makes a hidden conversation
// visible, lists its members and has their profiles looked up on the business threads, then on the UI thread
// switches the navigation bar to the messages page and hands the record to the conversation list, which
// selects it.
#ifndef VONMIR_MVVM_UI_VM_IM_VIEW_MODE_H_
#define VONMIR_MVVM_UI_VM_IM_VIEW_MODE_H_

#include <cstdint>
#include <memory>

#include "davidi/ovx_types.h"
#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

class LatestRequest;

namespace im_view_mode {
enum view_action {
  kActionSwitchConversation = base_view_mode::kViewActionBaseEnd,  // 1004 a swtich_conversation record
};
}  // namespace im_view_mode

class IMViewModel : public ViewModel {
 public:
  IMViewModel();
  ~IMViewModel() override;

  // UI thread; false for any other action.
  bool actionImpl(int code, VariantPtr value) override;

  // Starts the switch to the record's "cid" and returns true; the outcome shows only as the navigation bar's
  // and the list's notifications. Of two switches, the one started last is the one selected: an earlier chain
  // that ends after a later one began selects nothing (its engine calls stay done).
  bool switchConversation(VariantPtr record);

 private:
  std::unique_ptr<LatestRequest> switches_;
};

// {"cid", "uid" (the peer of a single conversation, the owner of a group), "type", "icon"}; only "cid" and
// "icon" for another type, or when the ids are missing or not decimal.
VariantPtr OVXConversationToConvVariant(const ostrel::yorb::OVXConversation& conversation);

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_IM_VIEW_MODE_H_
