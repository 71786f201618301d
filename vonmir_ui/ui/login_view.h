// The login window (view path "LoginView"): the one top-level window before sign-in, a fixed 360 x 438 dialog
// frame holding every pre-login screen, exactly one of them visible. Screens switch it by sending the event
// 1011 {"target": screen id, parameters}; its title bar goes back (1005) and closes (1001, which only hides);
// the mode button in its corner flips between the password and QR code screens. UI thread only.
#ifndef VONMIR_UI_UI_LOGIN_VIEW_H_
#define VONMIR_UI_UI_LOGIN_VIEW_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/ui/dialog.h"
#include "vonmir_ui/ui/login_window_common.h"

class QEvent;
class QKeyEvent;
class QResizeEvent;
class QToolButton;

namespace client_zell {

class ToastUI;

class LoginViewUI : public DialogUI {
 public:
  static constexpr int LOGINVIEW_WIDTH = 360;
  static constexpr int LOGINVIEW_HEIGHT = 438;
  static constexpr int LOGINVIEW_TITLE_HEIGHT = 43;

  explicit LoginViewUI(QWidget* parent);

  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void setupUi(VariantPtr args) override;
  void setupLayout(VariantPtr args) override;

  void showToast(VariantPtr toast);
  void hideToast();
  bool isLoginQrMode() const;
  // "Content" gives the area every screen's widget lives in.
  QWidget* getChildContainer(const std::string& name);
  void setSwitchButtonVisible(bool visible);
  void setGobackVisible(bool visible);
  void switchLoginMode();
  void updateLoginMode();
  // The mode of the screen shown (QR code or password), with the corner's picture; switches no screen.
  void setLoginQrMode(bool qr);

  QToolButton* modeButton() const { return button_loginmode_switch_; }
  QToolButton* gobackButton() const { return button_goback_; }
  QToolButton* closeButton() const { return button_close_; }
  QWidget* titleWidget() const { return title_widget_; }
  QString titleDebugText() const;
  ToastUI* toast() const { return view_toast; }

 private:
  // The corner offers the other mode: the password fold in QR mode, the QR fold in password mode.
  void showModePicture();

  ToastUI* view_toast = nullptr;
  // Starts true: the first resize flips it, which puts the window on the password screen.
  bool b_mode_qr_ = true;
  QToolButton* button_loginmode_switch_ = nullptr;
};

class LoginView : public BaseQtView {
 public:
  QWidget* getWidget() override;
  QWidget* getContainer() override;
  // Builds the window and the screens that are missing; the payload reaches every screen's create.
  void create(VariantPtr args) override;
  void show() override;
  void hide() override;
  void dispose() override;
  void notify(int event, VariantPtr args) override;
  void toast(VariantPtr value) override;
  View* getChild(std::string name) override;
  std::vector<std::string> getChildNames() override;
  QWidget* getChildContainer(std::string name) override;
  QWidget* getChildWidget(std::string name) override;

  int64_t currentScreen() const { return cur_show_view_type_; }

 private:
  void switchView(VariantPtr args);
  void goBack(VariantPtr args);
  void closeWindow();
  // Builds the screen of `id` when it is missing, enters it in view_map and shows or hides it.
  void addScreen(int64_t id, ViewPtr& screen, const std::function<ViewPtr()>& make, VariantPtr args);

  LoginViewUI* ui_ = nullptr;
  ViewPtr login_content_view_;
  ViewPtr login_qrcode_view_;
  ViewPtr login_waiting_view_;
  ViewPtr login_sms_verify_view_;
  // The account screens (forgotten password, activation, change password) join view_map here.
  ViewPtr find_password_view_;
  ViewPtr active_account_view_;
  ViewPtr modify_password_view_;
  std::map<int64_t, ViewPtr> view_map;
  int64_t cur_show_view_type_ = login_view::kViewTypeLogin;
};

// The router's controller of "LoginView"; the client shell registers it under that name.
class LoginViewController : public ViewController {
 public:
  void create(VariantPtr args) override;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_LOGIN_VIEW_H_
