// The main window's view-model: starting a conversation through the web contact picker. One other user opens
// the one-to-one conversation, several make a group; a toast tells the outcome and the message page opens it.
#ifndef VONMIR_MVVM_UI_VM_MAIN_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_MAIN_VIEW_MODEL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

using ViewModelWeekPtr = std::weak_ptr<ViewModel>;

namespace main_view_mode {
enum view_action {
  kActionCreateConversation = base_view_mode::kViewActionBaseEnd,  // 1004 {"uids": [...], "extension"?}
  kActionShowZellMail,                                             // 1005, not handled
};
}  // namespace main_view_mode

// Panel type codes and the size limit the picker page understands.
constexpr int Panel_ORG = 1;
constexpr int Panel_FRIEND = 2;
constexpr int DEFAULT_MAX_ITEM_COUNT = 999;

class MainViewModel : public ViewModel {
 public:
  // UI thread.
  bool actionImpl(int code, VariantPtr args) override;

 protected:
  // Opens the picker after the current action has returned; always false. A request that is not a map with a
  // "uids" array, or whose "extension" is not a string, is refused and opens nothing.
  bool createConversation(VariantPtr request);
};

// GetHtmlPath("createConversation") + "?params=" + the encoded picker options, then "&extension=" + the encoded
// extension when the request has one. Entries of "uids" that are neither strings nor integers are left out.
std::string MakeSelectContactsUrl(const VariantPtr& request);

// UI thread. Reads the picker's answer; an answer of the wrong shape, or one that names nobody but the user,
// does nothing. A "selectedUids" entry that is not wholly a decimal id is skipped. One other person opens the
// one-to-one chat with them, also when the picker was started from that very chat.
void CreateConversation(const VariantPtr& answer, const ViewModelWeekPtr& thisWeak);

// Opens the one-to-one conversation, creating it when it does not exist; the outcome reaches `thisWeak`'s
// toast on the UI thread and a success switches the message page to it.
void CreateSingleConversation(int64_t my_uid, int64_t peer_uid, const std::string& toast_rout_path,
                              const ViewModelWeekPtr& thisWeak);
void CreateGroupConversation(const std::vector<int64_t>& uids, const std::string& conv_name,
                             const std::string& conv_icon_media_id, const std::string& toast_rout_path,
                             const ViewModelWeekPtr& thisWeak);

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_MAIN_VIEW_MODEL_H_
