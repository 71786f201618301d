// The login window's SMS second-factor screen (id 1018): the tip with the masked phone number, a field of at
// most six digits, a get-code button that counts 60 seconds down from the click, and the confirm button. Its
// view-model is "LoginSmsVerifyViewModel". UI thread only.
#ifndef VONMIR_UI_UI_LOGIN_SMS_VERIFY_VIEW_H_
#define VONMIR_UI_UI_LOGIN_SMS_VERIFY_VIEW_H_

#include <string>

#include <QString>
#include <QWidget>

#include "vonmir_mvvm/ui_base/base_router.h"

class QLabel;
class QLineEdit;
class QResizeEvent;
class QTimer;
class QToolButton;

namespace client_zell {

namespace login_sms_verify_view {
enum view_event {
  kViewEventGetSmsCode = base_event::kViewEventBaseEnd,  // 1011
  kViewEventLogin,                                       // 1012 {"sms_code"}
};
}  // namespace login_sms_verify_view

class LoginSmsVerifyViewUI : public BaseQtUI<QWidget> {
  Q_OBJECT

 public:
  explicit LoginSmsVerifyViewUI(QWidget* parent);
  ~LoginSmsVerifyViewUI() override;

  void setupUi(VariantPtr args) override;
  virtual void setError(VariantPtr old_value, VariantPtr new_value);
  virtual void setSmsCodeResult(VariantPtr old_value, VariantPtr new_value);
  virtual void setSmsCodeLoginResult(VariantPtr old_value, VariantPtr new_value);
  virtual void setupLayout(VariantPtr args);

  // Renews the tip from the record's "phone", when it has one, and shows the widget.
  void show(VariantPtr record);
  // Ends a countdown: the get-code button is enabled and labelled again.
  void stopTimer();
  void clearSmsCode();

  QTimer* countdownTimer() const { return timer_count; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void getCodeClick();
  void confirmClick();
  void countdownTick();
  void codeChanged(const QString& text);

  int time_count_down = 0;
  // Owned by the widget: it stops when the widget goes.
  QTimer* timer_count = nullptr;
  QLabel* ver_splitter_ = nullptr;
  QLabel* label_verify_tip_ = nullptr;
  QLineEdit* edit_sms_verify_code_ = nullptr;
  QToolButton* button_get_verify_code_ = nullptr;
  QToolButton* button_confirm_ = nullptr;
};

class LoginSmsVerifyView : public BaseQtView {
 public:
  QWidget* getWidget() override;
  QWidget* getContainer() override;
  void bind(ViewModelPtr view_model) override;
  void create(VariantPtr args) override;
  void show() override;
  void hide() override;
  void dispose() override;
  void notify(int event, VariantPtr args) override;
  // Clears the code field and shows the screen with the switch record.
  void show(VariantPtr args) override;
  View* getChild(std::string name) override;
  QWidget* getChildContainer(std::string name) override;
  QWidget* getChildWidget(std::string name) override;

 private:
  LoginSmsVerifyViewUI* ui_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_LOGIN_SMS_VERIFY_VIEW_H_
