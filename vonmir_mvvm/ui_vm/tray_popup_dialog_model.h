// The view-model of the popup of unread conversations above the tray icon. It keeps no list: every change of a
// conversation becomes an item or a removal sent to the popup, and a click shows the main window on that
// conversation.
#ifndef VONMIR_MVVM_UI_VM_TRAY_POPUP_DIALOG_MODEL_H_
#define VONMIR_MVVM_UI_VM_TRAY_POPUP_DIALOG_MODEL_H_

#include <string>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace ostrel {
namespace yorb {
struct OVXConversation;
}  // namespace yorb
}  // namespace ostrel

namespace client_zell {

namespace tray_popup_dialog_mode {
enum view_action {
  kActionConvItemActive = base_view_mode::kViewActionBaseEnd,  // 1004, the conversation id
  kActionFetchConversation,                                    // 1005
};
}  // namespace tray_popup_dialog_mode

namespace tray_popup_dialog {
enum view_action {
  kViewActionShouldHide = 1013,
  kViewActionAddConv,     // {"conv_id", "conv_name", "msg_count"}
  kViewActionRemoveConv,  // {"conv_id"}
  kViewActionUpdateConv,  // as kViewActionAddConv
  kViewActionClearConv,
};
}  // namespace tray_popup_dialog

class TrayPopupDialogModel : public ViewModel {
 public:
  // The conversation registry waits in its removal for a callback under way, so the callbacks hold `this`;
  // what they post to the UI thread holds the view-model weakly.
  TrayPopupDialogModel();
  ~TrayPopupDialogModel() override;

  // UI thread.
  bool actionImpl(int code, VariantPtr args) override;
  void activate() override;
  void inactivate() override;
  // A value that is not a string is refused like an empty id: nothing happens.
  bool onConvItemActive(VariantPtr value);
  // UI thread; null when the conversation gives no item (a removal is sent for a read or muted one).
  VariantPtr privateUpdateConv(const ostrel::yorb::OVXConversation& conversation);

 protected:
  bool fetchConversation(VariantPtr value);
  // The delivering thread: they copy and post.
  void addConversation(const ostrel::yorb::OVXConversation& conversation);
  void updateConversation(const ostrel::yorb::OVXConversation& conversation);
  // Any thread; the removal reaches the view on the UI thread.
  void removeConversation(const std::string& cid);

 private:
  void postItem(const ostrel::yorb::OVXConversation& conversation, int event);
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_TRAY_POPUP_DIALOG_MODEL_H_
