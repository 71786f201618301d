// The chat title bar's view-model: the peer's profile card, the conversation settings in the side panel of the
// view that holds the bar, the new-conversation flow of the main window for a single chat, and the chat
// history dialog. It keeps no state and sets no property: each action reads the conversation record the bar
// hands with it ("type", "cid", "uid", "px", "py"). UI thread only.
#ifndef VONMIR_MVVM_UI_VM_CHAT_TITLE_BAR_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_CHAT_TITLE_BAR_VIEW_MODEL_H_

#include <string>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

namespace chat_title_bar_view_mode {
enum view_action {
  kActionShowProfile = base_view_mode::kViewActionBaseEnd,  // 1004
  kActionAddChatMember,                                     // 1005
  kActionOpenSetting,                                       // 1006
  kActionOpenHistoryRecord,                                 // 1007
  kActionOpenChatFile,                                      // 1008, never sent, not handled
};
}  // namespace chat_title_bar_view_mode

// A conversation record for a log line: its kind and ids only. The record may carry the input box's draft and
// titles other people chose, which stay out of the log.
std::string ConversationLogText(const VariantPtr& record);

class ChatTitleBarViewModel : public ViewModel {
 public:
  // False for 1008 and every code outside 1004..1007.
  bool actionImpl(int action, VariantPtr value) override;

  // Each returns true, whatever the chat type.
  // Single chat: the profile card of "uid" at ("px", "py") with the own tenant id; else a warning.
  bool showProfile(VariantPtr value);
  // Single or group: reloads the parent view's "SidePanel" (event 1006) with the settings page; else a warning.
  bool openSetting(VariantPtr value);
  // Single: "MainView" event 1013 with {"uids": [own id, "uid"]}; group: an error line; else nothing.
  bool addChatMember(VariantPtr value);
  // Single or group: the "HistoryMessageDialog" (taken first, whatever the type) shown on a later turn of the
  // UI loop with the history page; else a warning.
  bool openHistoryRecord(VariantPtr value);
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_CHAT_TITLE_BAR_VIEW_MODEL_H_
