// The login window's forgotten-password screen (id 1015): account and name, checked by the view-model
// "FindPasswordViewModel", then a choice of two ways. By mobile, the masked number is fetched and the
// change-password screen takes over in SMS mode; by administrator, the account's administrator is shown and
// Close returns to the password screen. Its pages sit in one stacked widget. UI thread only.
#ifndef VONMIR_UI_UI_FIND_PASSWORD_VIEW_H_
#define VONMIR_UI_UI_FIND_PASSWORD_VIEW_H_

#include <string>

#include <QWidget>

#include "vonmir_mvvm/ui_base/base_router.h"

class QFrame;
class QLabel;
class QLineEdit;
class QResizeEvent;
class QStackedWidget;
class QToolButton;

namespace client_zell {

namespace find_password_view {
enum view_event {
  kViewEventSelectFindMode = base_event::kViewEventBaseEnd,  // 1011 "manager"
  kViewEventCheckInfo,                                       // 1012 {"account", "name"}
  kViewEventGetAccountData,                                  // 1013 {"account", "name"}
  kViewEventResetPassword,                                   // 1014
  kViewEventUpdateManagerInfo,                               // 1015 {"account", "name"}
};
}  // namespace find_password_view

class FindPasswordViewUI : public BaseQtUI<QWidget> {
  Q_OBJECT

 public:
  enum FindMode {
    FindModeUnknown = 0,
    FindModeMobile,
    FindModeManager,
  };
  enum Step {
    StepCheckInfo = 0,
    StepSelectFindMode,
    StepDoResetPassword,
    StepDone,
  };

  explicit FindPasswordViewUI(QWidget* parent);

  void setupUi(VariantPtr args) override;
  virtual void setCheckInfoDone(VariantPtr old_value, VariantPtr new_value);
  virtual void getAccountDataDone(VariantPtr old_value, VariantPtr new_value);
  virtual void setPasswordDone(VariantPtr old_value, VariantPtr new_value);
  virtual void setMode(VariantPtr old_value, VariantPtr new_value);
  virtual void setManagerInfo(VariantPtr old_value, VariantPtr new_value);
  virtual void setError(VariantPtr old_value, VariantPtr new_value);
  virtual void setupLayout(VariantPtr args);

  // Stores the way and the step and shows that page; the mobile way's reset step hands over at once.
  void goStep(int mode, int step);
  // The window's back button: one step back, or the password screen from the first step.
  void goBack();
  // Empty fields on the first page.
  void resetUI();

  int mode() const { return mode_; }
  int step() const { return step_; }

 public slots:
  void selectMobileResetClick();
  void selectManagerClick();
  void goNextClick();
  void checkButtonNextNeedEnable();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showCheckInfoUI();
  void showSelectFindModeUI();
  void showManagerUI();
  void showResetPasswordUI(VariantPtr handover);
  void showDoneUI();
  // {"account", "name"} from the fields as typed.
  VariantPtr accountRequest() const;
  void sendToView(int event, VariantPtr value);
  VariantPtr mobileHandover() const;

  int mode_ = FindModeUnknown;
  int step_ = StepCheckInfo;
  // Never filled: the hand-over reads the account field.
  std::string account;
  std::string area_code;
  std::string mobile_number;
  QLabel* label_ = nullptr;
  QToolButton* button_next = nullptr;
  QStackedWidget* stacked_widget = nullptr;
  QFrame* page_check_info = nullptr;
  QLineEdit* edit_check_account = nullptr;
  QLineEdit* edit_check_name = nullptr;
  QFrame* page_select_find_mode = nullptr;
  QToolButton* button_select_mobile = nullptr;
  QToolButton* button_select_manager = nullptr;
  QFrame* page_mode_manager = nullptr;
  QLabel* label_relate_account = nullptr;
  QLabel* label_account = nullptr;
  QLabel* label_manager_info = nullptr;
  QLabel* label_manager_name = nullptr;
  QLabel* label_manager_organization = nullptr;
};

class FindPasswordView : public BaseQtView {
 public:
  QWidget* getWidget() override;
  QWidget* getContainer() override;
  void bind(ViewModelPtr view_model) override;
  void create(VariantPtr args) override;
  void show() override;
  // Hiding keeps the step and the field texts.
  void hide() override;
  void dispose() override;
  void notify(int event, VariantPtr args) override;
  // "reset_ui" true starts over with empty fields; "src" 1017 (back from the change-password screen) shows the
  // choice of ways.
  void show(VariantPtr args) override;
  View* getChild(std::string name) override;
  QWidget* getChildContainer(std::string name) override;
  QWidget* getChildWidget(std::string name) override;

 private:
  FindPasswordViewUI* ui_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_FIND_PASSWORD_VIEW_H_
