// The change-password form shared by the login window's screen and the main window's dialog: a page that
// changes the password with the old one, and a page that sets a new one with an SMS code (the end of the
// forgotten-password and activation flows). It checks only that the fields are filled and that the new password
// equals its confirmation; it sends what was typed to its view as events 1014 and 1015 and hears the answers
// through three property handlers. After a success it hides over a main window, or else returns the login window
// to its password screen and restarts the client. UI thread only.
#ifndef VONMIR_UI_UI_MODIFY_PASSWORD_DIALOG_UI_H_
#define VONMIR_UI_UI_MODIFY_PASSWORD_DIALOG_UI_H_

#include <functional>

#include <QString>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/ui/dialog.h"

class QFrame;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace client_zell {

class ZVButtonEdit;

namespace modify_password_dialog {
enum view_event {
  // {"account", "old_password", "new_password", "modify_mode": "ByOldPassword"} or
  // {"account", "new_password", "sms_valid_code", "modify_mode": "BySmsValidCode"}
  kViewEventResetPassword = base_dialog::kViewEventDialogEnd,  // 1014
  kViewEventSendSmsValidCode,                                  // 1015 {"account", "type": "FIND_PASSWORD"}
};
}  // namespace modify_password_dialog

class ModifyPasswordDialogUI : public DialogUI {
  Q_OBJECT

 public:
  enum ModifyMode : unsigned int {
    ModifyModeOrgPassword = 0,
    ModifyModeMobile = 1,
  };

  static constexpr int fix_width = 314;
  static constexpr int LOGINVIEW_WIDTH = 360;
  static constexpr int LOGINVIEW_HEIGHT = 438;
  static constexpr int LOGINVIEW_TITLE_HEIGHT = 43;

  explicit ModifyPasswordDialogUI(QWidget* parent);
  ~ModifyPasswordDialogUI() override;

  // Shows the mode's page and applies the confirm rule to it, so that a page never offers a confirm its
  // fields do not allow.
  void SetModifyMode(ModifyMode mode);
  void SetAccount(const QString& account);
  // Rewrites the tip naming where the code went; both are shown as they are.
  void SetMobile(const QString& area_code, const QString& mobile);
  // With the title bar 360 x 438, without it 360 x 395.
  void ShowTitle(bool show);
  // Each call adds one more handler to the cancel button.
  void SetCancelClickHander(const std::function<void()>& handler);
  void CloseWindow();
  void clearPassword();
  // Masks every password edit again, so that texts kept for a return are not left readable.
  void maskPasswords();

  // The property handlers the host binds.
  virtual void setError(VariantPtr old_value, VariantPtr new_value);
  virtual void resetPasswordDone(VariantPtr old_value, VariantPtr new_value);
  virtual void verifySmsCodeDone(VariantPtr old_value, VariantPtr new_value);

  ModifyMode modifyMode() const { return modify_mode_; }
  QString account() const { return login_account_; }

 public slots:
  void checkButtonConfirmNeedEnable();
  void sendSmsCodeClick();

 protected:
  void setupUi(VariantPtr args) override;
  void setupLayout(VariantPtr args) override;
  // Hides the form, clears every password and code, and ends a running countdown; the form stays.
  void closeWindow() override;
  // Enter confirms the page on show.
  QList<QAbstractButton*> defaultButtons() const override;

 private:
  void createPasswordPage();
  void createMobilePage();
  void layoutPasswordPage();
  void layoutMobilePage();
  void confirmOrgPassword();
  void confirmMobile();
  void countdownTick();
  // Sends `event` with `payload` to the view, when it is still there.
  void tellView(int event, Variant::Map payload);
  // The error toast over the main window when there is one, else over the login window.
  static void showErrorToast(const std::string& text, bool over_main_window);

  QString login_account_;
  QString area_code_;
  QString mobile_number_;
  ModifyMode modify_mode_ = ModifyModeOrgPassword;
  QStackedWidget* stack_widget_ = nullptr;

  QFrame* page_password = nullptr;
  QLabel* pwd_label_org_password = nullptr;
  ZVButtonEdit* pwd_edit_org_password = nullptr;
  QLabel* pwd_label_org_password_tip = nullptr;
  QLabel* pwd_label_new_password = nullptr;
  ZVButtonEdit* pwd_edit_new_password = nullptr;
  QLabel* pwd_label_confirm_password = nullptr;
  ZVButtonEdit* pwd_edit_confirm_password = nullptr;
  QLabel* pwd_label_frame_title_tip = nullptr;
  QToolButton* pwd_button_confirm = nullptr;
  QToolButton* pwd_button_cancel = nullptr;

  QFrame* page_mobile = nullptr;
  QLabel* mobile_label_frame_title = nullptr;
  QLabel* mobile_label_frame_title_tip = nullptr;
  ZVButtonEdit* mobile_edit_new_password = nullptr;
  ZVButtonEdit* mobile_edit_confirm_password = nullptr;
  QLineEdit* mobile_edit_verification_code = nullptr;
  QLabel* mobile_label_account_info = nullptr;
  QToolButton* mobile_button_confirm = nullptr;
  int time_count_down = 0;
  // Owned by the form: it stops when the form goes.
  QTimer* timer_count = nullptr;
  QToolButton* mobile_button_retrive_verification_code = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_MODIFY_PASSWORD_DIALOG_UI_H_
