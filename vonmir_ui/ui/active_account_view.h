// The login window's account activation screen (id 1016): account and name, checked by the view-model
// "ActiveAccountViewModel"; an account that may be activated is handed to the change-password screen in SMS
// mode, where its first password is set. A link leads back to the password screen. UI thread only.
#ifndef VONMIR_UI_UI_ACTIVE_ACCOUNT_VIEW_H_
#define VONMIR_UI_UI_ACTIVE_ACCOUNT_VIEW_H_

#include <string>

#include <QString>
#include <QWidget>

#include "vonmir_mvvm/ui_base/base_router.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace client_zell {

namespace active_account_view {
enum view_event {
  kViewEventCheckInfo = base_event::kViewEventBaseEnd,  // 1011 {"account", "name"}
  kViewEventResetPassword,                              // 1012
};
}  // namespace active_account_view

class ActiveAccountViewUI : public BaseQtUI<QWidget> {
  Q_OBJECT

 public:
  enum Step {
    StepCheckInfo = 0,
    StepDoActive,
    StepDone,
  };

  explicit ActiveAccountViewUI(QWidget* parent);

  void setupUi(VariantPtr args) override;
  virtual void setCheckInfoDone(VariantPtr old_value, VariantPtr new_value);
  virtual void setPasswordDone(VariantPtr old_value, VariantPtr new_value);
  virtual void setError(VariantPtr old_value, VariantPtr new_value);
  virtual void setupLayout(VariantPtr args);

  // Stores the step and shows it; StepDoActive hands over to the change-password screen at once.
  void goStep(int step);
  int step() const { return step_; }

 public slots:
  void goNextClick();
  void backLoginClick();
  void checkButtonNextNeedEnable();

 private:
  void showCheckInfoUI();
  void showResetPasswordUI();
  void showDoneUI();
  void setupActivePage();
  void composeRichText();

  const int fix_width = 294;
  int step_ = StepCheckInfo;
  QToolButton* button_next = nullptr;
  QLabel* label_frame_title = nullptr;
  QLabel* label_frame_title_tip = nullptr;
  QLineEdit* edit_check_account = nullptr;
  QLineEdit* edit_check_name = nullptr;
  QString label_policy_agree_style_default;
  QLabel* label_policy_agree = nullptr;
  QToolButton* button_back_login = nullptr;
};

class ActiveAccountView : public BaseQtView {
 public:
  QWidget* getWidget() override;
  QWidget* getContainer() override;
  void bind(ViewModelPtr view_model) override;
  void create(VariantPtr args) override;
  void show() override;
  // Returns the screen to its first step before hiding it; the fields keep their texts.
  void hide() override;
  void dispose() override;
  void notify(int event, VariantPtr args) override;
  View* getChild(std::string name) override;
  QWidget* getChildContainer(std::string name) override;
  QWidget* getChildWidget(std::string name) override;

 private:
  ActiveAccountViewUI* ui_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_ACTIVE_ACCOUNT_VIEW_H_
