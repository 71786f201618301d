// The login window's QR code screen (id 1013): a login code from its view-model ("LoginQrcodeViewModel"),
// polled every 2000 ms while the screen is shown, a confirm page with the scanner's name, and the hand-over to
// the signing-in screen once the phone confirms. UI thread only.
#ifndef VONMIR_UI_UI_LOGIN_QRCODE_VIEW_H_
#define VONMIR_UI_UI_LOGIN_QRCODE_VIEW_H_

#include <cstdint>
#include <string>

#include <QResizeEvent>
#include <QWidget>

#include "vonmir_mvvm/ui_base/base_router.h"

class QCheckBox;
class QFrame;
class QLabel;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace client_zell {

class ZVQRCodeLabel;

namespace login_qrcode_view {
enum view_type {
  kViewTypeRefreshQrcode = base_event::kViewEventBaseEnd,  // 1011
  kViewTypeCheckLoginStatus,                               // 1012 {"qrcode"}
  kViewTypeGetQrLoginAccessToken,                          // 1013 {"qrcode", "auto_login"}
  kViewTypeSetAutoLoginState,                              // 1014, never sent
};
}  // namespace login_qrcode_view

class LoginQrcodeViewUI : public BaseQtUI<QWidget> {
  Q_OBJECT

 public:
  enum QrcodePage { ScanPage = 0, ConfirmPage = 1 };

  static constexpr int kStatusPollMs = 2000;

  explicit LoginQrcodeViewUI(QWidget* parent);

  void setupUi(VariantPtr args) override;
  virtual void setError(VariantPtr old_value, VariantPtr new_value);
  virtual void setQrcodeInfo(VariantPtr old_value, VariantPtr new_value);
  virtual void setLoginStatus(VariantPtr old_value, VariantPtr new_value);
  virtual void needSmsVerify(VariantPtr old_value, VariantPtr new_value);
  virtual void setupLayout(VariantPtr args);

  // A code's lifetime in milliseconds: seconds × 1000 in 64 bits, kept within 1000 ms..INT_MAX.
  static int LifetimeMs(int64_t seconds);

  // Asks for a new code and shows the widget.
  void showAndRefresh();

  QTimer* expireTimer() const { return expire_timer; }
  QTimer* statusTimer() const { return status_timer; }
  int currentPage() const;

 public slots:
  // Stops the poll and returns to the scan page; the lifetime timer runs on.
  void hide();
  void backLoginClick();
  void refreshQrCode();
  void checkQrcodeStatus();
  void activateAccountClick();
  void qrcodeExpired();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setupScanPageUi();
  void setupConfirmPageUi();
  void setupScanPageLayout();
  void setupConfirmPageLayout();

  // Owned by the widget: both stop when it goes.
  QTimer* expire_timer = nullptr;
  QTimer* status_timer = nullptr;
  QStackedWidget* stack_widget_ = nullptr;
  QFrame* scan_code_page = nullptr;
  ZVQRCodeLabel* qrcode_label = nullptr;
  QLabel* main_info_label = nullptr;
  QLabel* sub_info_label = nullptr;
  QCheckBox* check_auto_login = nullptr;
  QLabel* activate_tip_label = nullptr;
  QToolButton* button_activate_acc = nullptr;
  QFrame* confirm_code_page = nullptr;
  QLabel* avatar_label = nullptr;
  QLabel* account_name = nullptr;
  QLabel* scan_result_label = nullptr;
  QLabel* confirm_tip_label = nullptr;
  QToolButton* button_cancel_login = nullptr;
  // Set by "confirmed" until the next code: a late "confirmed" of an overlapping poll starts no second exchange.
  bool exchange_started_ = false;
};

class LoginQrcodeView : public BaseQtView {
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

 private:
  LoginQrcodeViewUI* ui_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_LOGIN_QRCODE_VIEW_H_
