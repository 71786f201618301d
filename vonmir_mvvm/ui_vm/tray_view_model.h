// The tray icon's view-model: a sound for new messages and urgent notices, a desktop balloon when a message
// mentions the user, the urgent-notice dialog with its way into the conversation, the read mark of a notice,
// and the popup of unread conversations when the pointer is on the icon.
#ifndef VONMIR_MVVM_UI_VM_TRAY_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_TRAY_VIEW_MODEL_H_

#include <map>
#include <string>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace ostrel {
namespace yorb {
struct OVXMessage;
}  // namespace yorb
}  // namespace ostrel

namespace biz {
struct MessageBoxZellTrayNotify;
}  // namespace biz

namespace client_zell {

namespace tray_view_mode {
enum view_action {
  kActionHoverIcon = base_view_mode::kViewActionBaseEnd,  // 1004 {"x", "y"}
};
}  // namespace tray_view_mode

class TrayViewModel : public ViewModel {
 public:
  // Subscribes to new messages, read-status changes and urgent-notice pushes; the destructor unsubscribes and
  // waits for a callback under way, so the callbacks may use the object itself.
  TrayViewModel();
  ~TrayViewModel() override;

  // UI thread.
  bool actionImpl(int code, VariantPtr args) override;
  void activate() override;
  void inactivate() override;

  // File-background thread.
  void onAddMessage(const ostrel::yorb::OVXMessage& message);
  void onReadStatusChange(const ostrel::yorb::OVXMessage& message);
  // The thread that hands out the push.
  void onZellNotify(const biz::MessageBoxZellTrayNotify& notice);

  // "@" + id + " " becomes "@" + name + " " for every entry; an id without the trailing blank stays.
  static std::string ReplaceMentions(std::string text, const std::map<std::string, std::string>& at);

 protected:
  void PlaySound(const std::string& cid, const std::string& msg_type);
  bool onHoverIcon(VariantPtr position);

 private:
  // Only on the file-background thread.
  std::string last_notify_msg_id_;
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_TRAY_VIEW_MODEL_H_
