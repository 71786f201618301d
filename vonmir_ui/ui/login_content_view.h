// The login window's password screen (id 1012): account, password with its eye, automatic login, the links
// to the forgotten-password and activation screens, the policy line and the login button. Its view-model is
// "LoginViewModel". UI thread only.
#ifndef VONMIR_UI_UI_LOGIN_CONTENT_VIEW_H_
#define VONMIR_UI_UI_LOGIN_CONTENT_VIEW_H_

#include <string>

#include <QString>
#include <QWidget>

#include "vonmir_mvvm/ui_base/base_router.h"

class QCheckBox;
class QEvent;
class QLabel;
class QLineEdit;
class QResizeEvent;
class QToolButton;

namespace client_zell {

class EasyClickLabel;
class ZVButtonEdit;

namespace login_content_view {
enum view_event {
  kViewEventLastUser = base_event::kViewEventBaseEnd,  // 1011
  kViewEventLogin,                                     // 1012, the login map
  kViewEventAutoLogin,                                 // 1013
  kViewEventSaveLoginConfig,                           // 1014, sent by the window when it closes
};
}  // namespace login_content_view

class LoginContentViewUI : public BaseQtUI<QWidget> {
  Q_OBJECT

 public:
  explicit LoginContentViewUI(QWidget* parent);

  void setupUi(VariantPtr args) override;
  virtual void setLastLoginInfo(VariantPtr old_value, VariantPtr new_value);
  virtual void needSmsVerify(VariantPtr old_value, VariantPtr new_value);
  virtual void setError(VariantPtr old_value, VariantPtr new_value);
  virtual void setupLayout(VariantPtr args);

  // The policy line: the agreement text, then each link whose localised address holds "http".
  QString composeRichText() const;

 public slots:
  void onLoginClick();
  void forgotPasswordClick();
  void activateAccountClick();
  void checkLoginNeedEnable(const QString& text);
  // Sets the automatic-login box to the choice of the account typed, unless its user has set it.
  void followAccount(const QString& text);

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* label_login_welcome_tip = nullptr;
  QLineEdit* edit_account = nullptr;
  ZVButtonEdit* edit_password = nullptr;
  QCheckBox* check_auto_login = nullptr;
  QToolButton* button_forgot_pwd = nullptr;
  QToolButton* button_activate_acc = nullptr;
  QString label_policy_agree_style_default;
  EasyClickLabel* label_policy_agree = nullptr;
  QToolButton* button_login = nullptr;
  // The last user's account and automatic-login choice, and whether the box still shows what the record chose (its
  // user has not touched it since).
  QString remembered_account_;
  bool remembered_auto_login_ = false;
  bool box_follows_record_ = false;
};

class LoginContentView : public BaseQtView {
 public:
  QWidget* getWidget() override;
  QWidget* getContainer() override;
  void bind(ViewModelPtr view_model) override;
  void create(VariantPtr args) override;
  void show() override;
  void hide() override;
  void dispose() override;
  void notify(int event, VariantPtr args) override;
  View* getChild(std::string name) override;
  QWidget* getChildContainer(std::string name) override;
  QWidget* getChildWidget(std::string name) override;

 private:
  LoginContentViewUI* ui_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_LOGIN_CONTENT_VIEW_H_
