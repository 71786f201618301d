/*
 * Runs sign-in by QR code on two stacked pages, one with the code to scan and one that waits for
 * the confirmation. Showing the screen requests a code; its arrival in setQrcodeInfo starts a
 * lifetime timer and a repeating status poll. Each poll's answer comes to setLoginStatus, which
 * changes the page, requests another code, or exchanges a confirmed code for a login. Requests
 * leave through LoginQrcodeView::notify as view-model actions, and results return through the
 * properties bound in bind(). The code held by qrcode_label links these steps: polls are sent for
 * it and answers are checked against it.
 */
#include "vonmir_ui/ui/login_qrcode_view.h"

#include <algorithm>
#include <climits>

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/logging.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/login_qrcode_view_model.h"
#include "vonmir_ui/ui/login_window_common.h"
#include "vonmir_ui/ui/qrcode_label.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/delete_screen.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {
namespace {

constexpr int kCodeSide = 160;
constexpr int kAvatarSide = 100;
constexpr int kMinLifetimeMs = 1000;
// The bottom row: margins of 30 each side and a gap after the check box.
constexpr int kBottomRowGap = 8;
constexpr int kBottomRowChrome = 30 + kBottomRowGap + 30;

}  // namespace

LoginQrcodeViewUI::LoginQrcodeViewUI(QWidget* parent) : BaseQtUI<QWidget>(parent) {}

// Turns a lifetime in seconds into an interval that QTimer can take: 60 gives 60000, while 0 or a
// negative number gives the minimum of 1000.
int LoginQrcodeViewUI::LifetimeMs(int64_t seconds) {
  // A lifetime of 0 would make a 0 ms repeating timer; a huge one must not wrap.
  const int64_t clamped_seconds = std::clamp<int64_t>(seconds, 0, INT_MAX / 1000 + 1);
  // The first clamp stops at 2147484 seconds, so the product is at most 2147484000 and cannot
  // overflow 64 bits. That is just above INT_MAX, so this second clamp brings it down to exactly
  // 2147483647.
  return static_cast<int>(std::clamp<int64_t>(clamped_seconds * 1000, kMinLifetimeMs, INT_MAX));
}

void LoginQrcodeViewUI::setupUi(VariantPtr args) {
  login_window::EnsureResources();
  // Both timers are created before the pages, because setupScanPageUi connects expire_timer.
  // Neither runs until setQrcodeInfo has a code to show.
  expire_timer = new QTimer(this);
  status_timer = new QTimer(this);
  status_timer->setInterval(kStatusPollMs);
  connect(status_timer, &QTimer::timeout, this, &LoginQrcodeViewUI::checkQrcodeStatus);

  stack_widget_ = new QStackedWidget(this);
  scan_code_page = new QFrame(this);
  confirm_code_page = new QFrame(this);
  // The order of these two calls sets the page indexes, scan page 0 and confirm page 1, and
  // ScanPage and ConfirmPage have to match them.
  stack_widget_->addWidget(scan_code_page);
  stack_widget_->addWidget(confirm_code_page);

  setupScanPageUi();
  setupConfirmPageUi();

  // The ids given here are the ones the style sheet below selects with "#", so an id renamed in
  // one place has to be renamed in the other.
  ViewHelper::groupWidgetIds({main_info_label, scan_result_label}, "main_info_id");
  ViewHelper::groupWidgetIds({sub_info_label, confirm_tip_label}, "sub_info_id");
  ViewHelper::groupWidgetIds({activate_tip_label}, "gray_text_id");
  ViewHelper::groupWidgetIds({check_auto_login}, "gray_hover_blue_id");
  ViewHelper::groupWidgetIds({account_name}, "normal_text_id");
  ViewHelper::batSetCursor({button_activate_acc, check_auto_login}, Qt::PointingHandCursor);

  // All five markers are filled by one call to arg(), so a percent sign inside an inserted font
  // string is not taken for another marker. The arguments must stay in the order %1 to %5.
  setStyleSheet(QString("QToolButton#button_activate_acc{%1 background-color: white; border:none; color:#79BAFC;}"
                        "#gray_text_id,#gray_hover_blue_id{ border: none; color: #7D8790;%2}"
                        "#main_info_id{ border: none; color: black;%3}"
                        "#sub_info_id{ border: none; color: #7D8790;%4}"
                        "#normal_text_id{border:none; color:black; %5}"
                        "#gray_hover_blue_id:hover{color: #3F9DFB;}")
                    .arg(getFontQss(12, false), getFontQss(12, false), getFontQss(16, true), getFontQss(14, false),
                         getFontQss(12, false)));

  setupLayout(args);
}

void LoginQrcodeViewUI::setupScanPageUi() {
  qrcode_label = new ZVQRCodeLabel(scan_code_page);
  main_info_label = new QLabel(Localized("pc_loginview_scancode"), scan_code_page);
  sub_info_label = new QLabel(Localized("pc_loginview_scanncode_tip"), scan_code_page);
  check_auto_login = new QCheckBox(Localized("pc_loginview_login_mode_autologin"), scan_code_page);
  activate_tip_label = new QLabel(Localized("pc_loginview_account_inactivated"), scan_code_page);
  button_activate_acc = new QToolButton(scan_code_page);
  button_activate_acc->setObjectName("button_activate_acc");
  button_activate_acc->setText(Localized("pc_loginview_activate_new_account"));
  connect(qrcode_label, &ZVQRCodeLabel::refreshButtonClicked, this, &LoginQrcodeViewUI::refreshQrCode);
  connect(button_activate_acc, &QToolButton::clicked, this, &LoginQrcodeViewUI::activateAccountClick);
  connect(expire_timer, &QTimer::timeout, this, &LoginQrcodeViewUI::qrcodeExpired);
}

void LoginQrcodeViewUI::setupConfirmPageUi() {
  avatar_label = new QLabel(confirm_code_page);
  avatar_label->setPixmap(
      QPixmap(":/images/logo.png").scaled(kAvatarSide, kAvatarSide, Qt::IgnoreAspectRatio, Qt::FastTransformation));
  avatar_label->setFixedSize(kAvatarSide, kAvatarSide);
  avatar_label->setAttribute(Qt::WA_TranslucentBackground);
  avatar_label->raise();
  account_name = new QLabel(confirm_code_page);
  // The scanner's name comes from the server.
  account_name->setTextFormat(Qt::PlainText);
  scan_result_label = new QLabel(Localized("pc_loginview_scancode_scucess"), confirm_code_page);
  confirm_tip_label = new QLabel(Localized("pc_loginview_cofirm_login_tip"), confirm_code_page);
  button_cancel_login = new QToolButton(confirm_code_page);
  // The "<" stands outside the localised text and serves as a back arrow in each language.
  button_cancel_login->setText("<" + Localized("pc_loginview_cancel_login"));
  button_cancel_login->setStyleSheet(QString("border:none; %1").arg(getFontQss(12, false)));
  connect(button_cancel_login, &QToolButton::clicked, this, &LoginQrcodeViewUI::backLoginClick);
}

// Fits the bottom row's three texts into the width really left for them. For example, an event
// width of 400 with layout margins of 10 on each side leaves 400 - 20 - 68 = 312.
void LoginQrcodeViewUI::resizeEvent(QResizeEvent* event) {
  // The pages sit inside this widget's layout margins.
  const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
  login_window::FitRow({check_auto_login, activate_tip_label, button_activate_acc},
                       event->size().width() - margins.left() - margins.right() - kBottomRowChrome);
  QWidget::resizeEvent(event);
}

void LoginQrcodeViewUI::setupScanPageLayout() {
  auto* layout = new QVBoxLayout(scan_code_page);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addSpacing(70);
  layout->addWidget(qrcode_label, 0, Qt::AlignHCenter);
  layout->addSpacing(20);
  layout->addWidget(main_info_label, 0, Qt::AlignHCenter);
  layout->addSpacing(5);
  layout->addWidget(sub_info_label, 0, Qt::AlignHCenter);
  layout->addStretch();
  auto* bottom = new QHBoxLayout();
  bottom->setSpacing(0);
  bottom->addSpacing(30);
  bottom->addWidget(check_auto_login);
  // This gap and the two spacings of 30 are what kBottomRowChrome adds up; a change to one of them
  // has to be made there too.
  bottom->addSpacing(kBottomRowGap);
  bottom->addStretch();
  bottom->addWidget(activate_tip_label);
  bottom->addWidget(button_activate_acc);
  bottom->addSpacing(30);
  layout->addLayout(bottom);
  layout->addSpacing(20);
}

void LoginQrcodeViewUI::setupConfirmPageLayout() {
  auto* layout = new QVBoxLayout(confirm_code_page);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addSpacing(70);
  layout->addWidget(avatar_label, 0, Qt::AlignHCenter);
  layout->addSpacing(2);
  layout->addWidget(account_name, 0, Qt::AlignHCenter);
  layout->addSpacing(20);
  layout->addWidget(scan_result_label, 0, Qt::AlignHCenter);
  layout->addSpacing(5);
  layout->addWidget(confirm_tip_label, 0, Qt::AlignHCenter);
  layout->addStretch();
  layout->addWidget(button_cancel_login, 0, Qt::AlignHCenter);
  layout->addSpacing(20);
}

// The outer layout keeps the style's default margins, and for that reason resizeEvent reads them
// from the layout and does not assume zero.
void LoginQrcodeViewUI::setupLayout(VariantPtr) {
  setupScanPageLayout();
  setupConfirmPageLayout();
  stack_widget_->setCurrentIndex(ScanPage);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(stack_widget_);
  if (parentWidget() && parentWidget()->layout())
    parentWidget()->layout()->addWidget(this);
}

int LoginQrcodeViewUI::currentPage() const {
  return stack_widget_->currentIndex();
}

// Each showing asks for a new code. The previous one stays on display until setQrcodeInfo receives
// its replacement.
void LoginQrcodeViewUI::showAndRefresh() {
  refreshQrCode();
  show();
}

// QWidget::hide is not virtual, so a call through a plain QWidget pointer would hide the screen
// and leave the poll running. Hide it through this class, as LoginQrcodeView::hide does.
void LoginQrcodeViewUI::hide() {
  // Only a running poll is stopped and takes the page back to the scan page; the lifetime runs on.
  if (status_timer->isActive()) {
    status_timer->stop();
    stack_widget_->setCurrentIndex(ScanPage);
  }
  QWidget::hide();
}

// Only asks the window to go back. The poll and the page are left to hide().
void LoginQrcodeViewUI::backLoginClick() {
  login_window::NotifyWindow(base_event::kViewEventGoBackWindow);
}

// Sends the request only; the new code arrives later in setQrcodeInfo. The refresh button,
// showAndRefresh and a cancelled login all come through here.
void LoginQrcodeViewUI::refreshQrCode() {
  if (View* view = getView())
    view->notify(login_qrcode_view::kViewTypeRefreshQrcode, nullptr);
}

// Reads the code from the label at each tick, so after a refresh the next poll asks about the new
// code without the timer being touched.
void LoginQrcodeViewUI::checkQrcodeStatus() {
  auto poll =
      std::make_shared<Variant>(Variant::Map{{"qrcode", Variant(qrcode_label->getQrcode().toUtf8().toStdString())}});
  if (View* view = getView())
    view->notify(login_qrcode_view::kViewTypeCheckLoginStatus, poll);
}

void LoginQrcodeViewUI::activateAccountClick() {
  login_window::SwitchTo(login_view::kViewTypeActiveAccount);
}

// Reached from the lifetime timer and from an "expired" answer, whichever comes first, and
// possibly from both for the same code. The texts it changes are put back by setQrcodeInfo.
void LoginQrcodeViewUI::qrcodeExpired() {
  qrcode_label->setStatuExipred();
  main_info_label->setText(Localized("pc_loginview_qrcode_expired"));
  sub_info_label->hide();
}

void LoginQrcodeViewUI::setQrcodeInfo(VariantPtr, VariantPtr new_value) {
  if (!new_value)
    return;
  int64_t seconds = 0;
  page_args::ReadInt(new_value, "expires_int", &seconds, page_args::kIntegers);
  // The login code and URL sign in whoever holds them: only the lifetime is logged.
  LOG(INFO) << "setQrcodeInfo expires_int " << seconds;

  ZVQRCodeLabel::QRCODE_INFO info;
  info.drawSize = QSize(kCodeSide, kCodeSide);
  info.content = QString::fromStdString(page_args::Text(new_value, "login_url"));
  info.frontColor = QColor("black");
  info.backgroundColor = QColor("white");
  info.code = QString::fromStdString(page_args::Text(new_value, "login_code"));
  info.expireSeconds = static_cast<int32_t>(seconds);
  qrcode_label->setQrcodeInfo(info);
  // A new code may be exchanged once, whatever happened to the one before it.
  exchange_started_ = false;

  expire_timer->setInterval(LifetimeMs(seconds));
  // Stopping and starting counts the full lifetime from now, even if the timer of the previous
  // code was still running.
  expire_timer->stop();
  expire_timer->start();
  // A poll that is already running keeps its rhythm, so frequent refreshes do not keep pushing the
  // next check back.
  if (!status_timer->isActive())
    status_timer->start();
  // Undoes what qrcodeExpired did to the two lines of text.
  main_info_label->setText(Localized("pc_loginview_scancode"));
  sub_info_label->show();
}

// Acts on "scanned", "confirmed", "cancelled" and "expired"; any other status is only logged and
// changes nothing on the screen.
void LoginQrcodeViewUI::setLoginStatus(VariantPtr, VariantPtr new_value) {
  if (!new_value)
    return;
  const std::string status = page_args::Text(new_value, "status");
  // A poll of a code replaced since (refreshed) answers for that code only: its "expired" must not grey the new
  // one, and its "confirmed" must not exchange the new one, which nobody confirmed.
  const std::string shown = qrcode_label->getQrcode().toUtf8().toStdString();
  if (page_args::Text(new_value, "qrcode") != shown) {
    LOG(INFO) << "setLoginStatus " << status << " dropped: for a code no longer shown";
    return;
  }
  LOG(INFO) << "setLoginStatus " << status;
  if (status == "scanned") {
    // The poll is not stopped here, since the later "confirmed" or "cancelled" also comes from it.
    stack_widget_->setCurrentIndex(ConfirmPage);
    account_name->setText(QString::fromStdString(page_args::Text(new_value, "name")));
  } else if (status == "confirmed") {
    // Polls may still be answered while the exchange is under way, and a second "confirmed" for
    // the same code would otherwise start a second exchange.
    if (exchange_started_)
      return;
    exchange_started_ = true;
    const std::string& code = shown;
    // The box is read before the switch, so the exchange carries the choice as it stood when the
    // confirmation came in.
    const bool auto_login = check_auto_login->isChecked();
    login_window::SwitchTo(login_view::kViewTypeLoginWaiting);
    auto exchange =
        std::make_shared<Variant>(Variant::Map{{"qrcode", Variant(code)}, {"auto_login", Variant(auto_login)}});
    if (View* view = getView())
      view->notify(login_qrcode_view::kViewTypeGetQrLoginAccessToken, exchange);
  } else if (status == "cancelled") {
    // Cancelling on the phone uses up this attempt, so the user returns to the scan page and a new
    // code is requested.
    stack_widget_->setCurrentIndex(ScanPage);
    refreshQrCode();
  } else if (status == "expired") {
    qrcodeExpired();
  }
}

// Shows the result as a toast and leaves the page alone unless the answer asks for the scan page.
// exchange_started_ stays set, so another exchange has to wait for a new code.
void LoginQrcodeViewUI::setError(VariantPtr, VariantPtr new_value) {
  login_window::ShowResultToast(new_value);
  if (page_args::Text(new_value, "extra_action") == "gobackQrLogin")
    stack_widget_->setCurrentIndex(ScanPage);
}

// Passes the phone number on to the SMS screen, which opens in place of this one.
void LoginQrcodeViewUI::needSmsVerify(VariantPtr, VariantPtr new_value) {
  login_window::SwitchTo(Variant::Map{{"target", Variant(static_cast<long>(login_view::kViewTypeLoginSmsVerify))},
                                      {"phone", Variant(page_args::Text(new_value, "phone"))}});
}

QWidget* LoginQrcodeView::getWidget() {
  return ui_;
}

QWidget* LoginQrcodeView::getContainer() {
  return ui_ ? ui_->parentWidget() : nullptr;
}

// Needs a view already owned by a shared_ptr, for weak_from_this, and a view-model that is not
// null.
void LoginQrcodeView::bind(ViewModelPtr view_model) {
  View::bind(view_model);
  const std::weak_ptr<View> weak = weak_from_this();
  view_model->bind("error", login_window::ForwardTo(weak, &ui_, &LoginQrcodeViewUI::setError));
  view_model->bind("set_qrcode_done", login_window::ForwardTo(weak, &ui_, &LoginQrcodeViewUI::setQrcodeInfo));
  view_model->bind("set_login_status", login_window::ForwardTo(weak, &ui_, &LoginQrcodeViewUI::setLoginStatus));
  view_model->bind("need_sms_verify", login_window::ForwardTo(weak, &ui_, &LoginQrcodeViewUI::needSmsVerify));
}

// Requests no code itself: that happens in show(), once the view-model bound here can take the
// action. Without a view-model the screen is still built.
void LoginQrcodeView::create(VariantPtr args) {
  if (!ui_) {
    ui_ = login_window::BuildInContent<LoginQrcodeViewUI>(*this, args);
  }
  if (ViewModelPtr model = ViewModeFactory::Instance().createObject("LoginQrcodeViewModel")) {
    // The handlers are in place before activation, so a property set while the view-model
    // activates is not missed.
    bind(model);
    model->activate();
  }
}

void LoginQrcodeView::show() {
  if (ui_)
    ui_->showAndRefresh();
}

void LoginQrcodeView::hide() {
  if (ui_)
    ui_->hide();
}

void LoginQrcodeView::dispose() {
  DeleteScreen(ui_);
}

// Maps each of the three requests to its view-model action with the arguments unchanged. With no
// view-model bound the request is dropped silently and no code appears.
void LoginQrcodeView::notify(int event, VariantPtr args) {
  ViewModelPtr model = viewModel();
  if (!model)
    return;
  switch (event) {
    case login_qrcode_view::kViewTypeRefreshQrcode:
      model->action(login_qrcode_view_mode::kActionGetQrcode, args);
      break;
    case login_qrcode_view::kViewTypeCheckLoginStatus:
      model->action(login_qrcode_view_mode::kActionCheckLoginStatus, args);
      break;
    case login_qrcode_view::kViewTypeGetQrLoginAccessToken:
      model->action(login_qrcode_view_mode::kActionGetQrLoginAccessToken, args);
      break;
    default:
      break;
  }
}

// Both pages belong to this one view, so there are no child views to find under any name.
View* LoginQrcodeView::getChild(std::string) {
  return nullptr;
}

QWidget* LoginQrcodeView::getChildContainer(std::string) {
  return nullptr;
}

}  // namespace client_zell
