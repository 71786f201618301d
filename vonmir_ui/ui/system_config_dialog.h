// The settings dialog "SystemConfigDialog" over the view-model "SystemConfigViewModel": three switches (message
// sound, desktop notifications, start with the desktop) that apply at once, and the cache clearing behind a
// confirmation. Opening fills the switches from the view-model without sending anything; a toggle becomes an
// action (1014 to 1018 → 1004 to 1008); a switch the view-model could not store goes back, and a toast over the
// dialog says so. No OK button, no result. UI thread only.
#ifndef VONMIR_UI_UI_SYSTEM_CONFIG_DIALOG_H_
#define VONMIR_UI_UI_SYSTEM_CONFIG_DIALOG_H_

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/ui/dialog.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace client_zell {

class ToastUI;

namespace system_config_view {
enum view_event {
  kViewEventMsgVoice = base_dialog::kViewEventDialogEnd,  // 1014 bool
  kViewEventMsgNotify,                                    // 1015 bool
  kViewEventAutoStart,                                    // 1016 bool
  kViewEventAutoUpdate,                                   // 1017 bool, no switch of this dialog sends it
  kViewEventClearCache,                                   // 1018, clearing confirmed
};
}  // namespace system_config_view

class SystemConfigDialogUI : public DialogUI {
  Q_OBJECT

 public:
  explicit SystemConfigDialogUI(QWidget* parent);
  ~SystemConfigDialogUI() override;

  void setupUi(VariantPtr args) override;
  void setupLayout(VariantPtr args) override;
  // {"message_voice", "message_notify", "auto_start"} booleans (a missing key is off), set without sending.
  void resetUi(VariantPtr values);
  void connectSlots(bool enable);

  QCheckBox* msgVoiceBox() const { return msg_voice_box_; }
  QCheckBox* msgNotifyBox() const { return msg_notify_box_; }
  QCheckBox* autoStartBox() const { return auto_start_box_; }
  QPushButton* clearCacheButton() const { return clear_cache_button_; }
  // A switch the settings could not store has gone back: says so over the dialog.
  void showNotStored();
  ToastUI* toast() const { return toast_; }

 private:
  void tellView(int event, VariantPtr value);
  void clearCacheClicked();

  QLabel* notify_label_ = nullptr;
  QLabel* msg_voice_label_ = nullptr;
  QCheckBox* msg_voice_box_ = nullptr;
  QLabel* msg_notify_label_ = nullptr;
  QCheckBox* msg_notify_box_ = nullptr;
  QLabel* common_label_ = nullptr;
  QLabel* auto_start_label_ = nullptr;
  QCheckBox* auto_start_box_ = nullptr;
  QPushButton* clear_cache_button_ = nullptr;
  ToastUI* toast_ = nullptr;
};

class SystemConfigDialog : public BaseQtDialogView {
 public:
  ~SystemConfigDialog() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  void bind(ViewModelPtr view_model) override;
  // Builds the widget once; every call makes and binds a new view-model.
  void create(VariantPtr args) override;
  // Inactivates the view-model and hides the widget, which stays for the next opening.
  void hide() override;
  void dispose() override;
  void notify(int event, VariantPtr args) override;
  // Both return once the window shows; neither value nor callback is used.
  void doModal(VariantPtr args, AlertCallback done) override;
  void showDialog(VariantPtr args, AlertCallback done) override;

  SystemConfigDialogUI* dialog() const { return dialog_; }

 private:
  void privateShow();
  // The switches as the view-model holds them, set without sending.
  void showSwitches();

  SystemConfigDialogUI* dialog_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SYSTEM_CONFIG_DIALOG_H_
