// The settings dialog's view-model: the four local switches as properties (read once at construction, then
// following every change made here), each change applied to the desktop and stored (one the store refuses goes
// back), and the cache clearing, which restarts the client through the launcher's cleaner and ends this process.
#ifndef VONMIR_MVVM_UI_VM_SYSTEM_CONFIG_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_SYSTEM_CONFIG_VIEW_MODEL_H_

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

namespace system_config_view_mode {
enum view_action {
  kActionMsgVoice = base_view_mode::kViewActionBaseEnd,  // 1004 bool
  kActionMsgNotify,                                      // 1005 bool
  kActionAutoStart,                                      // 1006 bool
  kActionAutoUpdate,                                     // 1007 bool
  kActionClearCache,                                     // 1008, value not read
};
}  // namespace system_config_view_mode

class SystemConfigViewModel : public ViewModel {
 public:
  SystemConfigViewModel();
  ~SystemConfigViewModel() override;

  // On the UI thread.
  bool actionImpl(int action, VariantPtr value) override;
  void activate() override;
  void inactivate() override;

  // "message_voice", "message_notify", "auto_update" from the per-user store and "auto_start" from the global
  // one, each with the default false, set as properties without firing. Always true.
  bool initModel();

  // Each applies the switch, sets its property without firing and stores it; the store's result. When the store
  // refuses it, the switch is applied and set back to what it was. A value that is not a boolean changes nothing
  // and gives false.
  bool setMsgVoiceEnable(VariantPtr value);
  bool setMsgNotifyEnable(VariantPtr value);
  bool setAutoStartEnable(VariantPtr value);
  bool setAutoUpdateEnable(VariantPtr value);
  // Starts the launcher from the whole executable path with "--type=cleaner", "--clean-cache",
  // "--dir=<package name>" and "--restart" (no shell), waits 2 s and kills this process. Returns only where a
  // test's process seam does not kill.
  bool clearCache(VariantPtr value);
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_SYSTEM_CONFIG_VIEW_MODEL_H_
