/*
 * Holds the login window's frame and its seven screens, and shows the one that a switch asks for.
 * Requests reach LoginView::notify(); a switch hides the other screens, shows the target and then
 * adjusts the corner button, the back link and the toast. Two pieces of state steer navigation:
 * the widget's b_mode_qr_ remembers which sign-in screen was used last, and cur_show_view_type_
 * holds the latest target, from which goBack() works out where to go. The window has to be built
 * before its screens, and the screens are disposed before the window.
 */
#include "vonmir_ui/ui/login_view.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include "biz/application/app_context.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_ui/ui/active_account_view.h"
#include "vonmir_ui/ui/find_password_view.h"
#include "vonmir_ui/ui/login_content_view.h"
#include "vonmir_ui/ui/login_qrcode_view.h"
#include "vonmir_ui/ui/login_sms_verify_view.h"
#include "vonmir_ui/ui/login_waiting_view.h"
#include "vonmir_ui/ui/modify_password_view.h"
#include "vonmir_ui/ui/login_window_common.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui_base/delete_screen.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {
namespace {

constexpr int kModeButtonSide = 72;
constexpr char kTitleStyle[] =
    "background-color: rgb(226, 230, 235);border:none; border-top-left-radius:5px;border-top-right-radius:5px;";
// showModePicture() fills %1 with the normal picture and %2 with the hover picture.
constexpr char kModeButtonStyle[] =
    "QToolButton{border:none; border-image: url(%1);} QToolButton:hover{border-image: url(%2);}";

const char* EnvTagKey(biz::EnvType env) {
  switch (env) {
    case biz::DAILY:
      return "pc_evn_daily";
    case biz::PRERELEASE:
      return "pc_evn_prerelease";
    // Values other than daily and prerelease count as release.
    default:
      return "pc_evn_release";
  }
}

// The screens whose switch hands them the whole payload.
bool TakesPayload(int64_t id) {
  // These go through show(args), the others through plain show(). The SMS screen, for example,
  // reads "phone" from the payload.
  return id == login_view::kViewTypeFindPassword || id == login_view::kViewTypeModifyPassword ||
         id == login_view::kViewTypeLoginSmsVerify;
}

}  // namespace

LoginViewUI::LoginViewUI(QWidget* parent) : DialogUI(parent) {
  // Made in the constructor, so showToast() and hideToast() have a target even before setupUi().
  view_toast = new ToastUI(this);
}

bool LoginViewUI::event(QEvent* event) {
  // Closing the frame, by the title bar or the window manager, only hides the window.
  if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
    // An ignored close event tells Qt that the close was refused, so the widget is neither closed
    // nor deleted and can be shown again.
    if (event->type() == QEvent::Close)
      event->ignore();
    // For a close, this hide() sends a Hide event that passes through here too. Returning true
    // keeps both event types from DialogUI.
    hide();
    return true;
  }
  return DialogUI::event(event);
}

// Keys that no child widget took end here: they are accepted, so they go neither to the base
// class's handler nor to a parent.
void LoginViewUI::keyPressEvent(QKeyEvent* event) {
  event->accept();
}

void LoginViewUI::resizeEvent(QResizeEvent* event) {
  button_loginmode_switch_->setStyleSheet(QString());
  // Moving the button to a new parent hides it and resets its position, so size, stacking,
  // position and visibility are set again afterwards. Its coordinates are then relative to
  // frame_content_, which puts it in the top right corner below the title. raise() keeps it above
  // the screens that share the frame.
  button_loginmode_switch_->setParent(frame_content_);
  button_loginmode_switch_->setFixedSize(kModeButtonSide, kModeButtonSide);
  button_loginmode_switch_->raise();
  button_loginmode_switch_->move(LOGINVIEW_WIDTH - kModeButtonSide, 0);
  button_loginmode_switch_->show();
  switchLoginMode();
  DialogUI::resizeEvent(event);
}

void LoginViewUI::setupUi(VariantPtr args) {
  login_window::EnsureResources();
  DialogUI::setupUi(args);
  setEnableResize(false);
  setEnableGoback(false);
  setEnableMaxmize(false);
  title_line_->hide();
  setFixedSize(LOGINVIEW_WIDTH, LOGINVIEW_HEIGHT);
  setTitleHeight(LOGINVIEW_TITLE_HEIGHT);
  setTitleHeightNormal(LOGINVIEW_TITLE_HEIGHT);
  setTitleStyleNormal(kTitleStyle);

  biz::AppContext& context = biz::AppContext::Instance();
  setTitleDebugInfo(Localized(EnvTagKey(context.env_type())).toStdString());
  // Release builds show no environment tag.
  if (!context.build_type_debug())
    setTitleDebugInfo("");

  // Must exist before the first resize event, because resizeEvent() uses it unchecked.
  button_loginmode_switch_ = new QToolButton(this);
  connect(button_loginmode_switch_, &QToolButton::clicked, this, &LoginViewUI::switchLoginMode);
  // The title bar's buttons and the mode corner draw no focus: they are the mouse's, and Tab walks only the
  // screen's own controls, each of which shows when it has the keys.
  for (QToolButton* chrome :
       {button_goback_, button_minimize_, button_maxmize_, button_restore_, button_close_, button_loginmode_switch_}) {
    if (chrome)
      chrome->setFocusPolicy(Qt::NoFocus);
  }

  setupLayout(args);

  // With no other active window, the login window is centred on the first screen's available area,
  // which leaves out taskbars. For an area 1920 wide starting at 0, left + right is 1919 and half
  // of it 959, so a window 400 wide would start at x = 759. With no screen at all, the fallback
  // rectangle puts it at about the origin.
  QWidget* active = QApplication::activeWindow();
  if (!active || active == this) {
    const QScreen* first = QGuiApplication::screens().value(0);
    const QRect area = first ? first->availableGeometry() : QRect(0, 0, width(), height());
    move((area.left() + area.right()) / 2 - width() / 2, (area.top() + area.bottom()) / 2 - height() / 2);
  } else {
    // Over the window the user is looking at.
    move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), active->geometry()).topLeft());
  }
}

void LoginViewUI::setupLayout(VariantPtr args) {
  // Comes first because setAlignment() only affects widgets that are already in the layout.
  DialogUI::setupLayout(args);
  for (QToolButton* button : {button_minimize_, button_maxmize_, button_restore_, button_close_})
    title_layout_->setAlignment(button, Qt::AlignVCenter);
}

void LoginViewUI::showToast(VariantPtr toast) {
  view_toast->showToast(toast);
}

void LoginViewUI::hideToast() {
  view_toast->hide();
}

QString LoginViewUI::titleDebugText() const {
  return label_debug_info_ ? label_debug_info_->text() : QString();
}

bool LoginViewUI::isLoginQrMode() const {
  return b_mode_qr_;
}

QWidget* LoginViewUI::getChildContainer(const std::string& name) {
  // The content frame is the one container offered; another name gives null.
  return name == "Content" ? frame_content_ : nullptr;
}

void LoginViewUI::setSwitchButtonVisible(bool visible) {
  button_loginmode_switch_->setVisible(visible);
}

void LoginViewUI::setGobackVisible(bool visible) {
  setEnableGoback(visible);
}

// Flips the mode and also switches the screen, unlike setLoginQrMode(), which only brings the
// corner into line.
void LoginViewUI::switchLoginMode() {
  b_mode_qr_ = !b_mode_qr_;
  updateLoginMode();
}

void LoginViewUI::updateLoginMode() {
  showModePicture();
  login_window::SwitchTo(b_mode_qr_ ? login_view::kVieWTypeLoginQrcode : login_view::kViewTypeLogin);
}

// Called by switchView() after a switch, so it must not request one itself. When the switch came
// from the corner button, the mode already matches and nothing is redrawn.
void LoginViewUI::setLoginQrMode(bool qr) {
  if (b_mode_qr_ == qr)
    return;
  b_mode_qr_ = qr;
  showModePicture();
}

void LoginViewUI::showModePicture() {
  const bool qr = b_mode_qr_;
  // The picture shows where a click leads, not the current mode: in QR mode it is the password
  // picture, otherwise the QR picture.
  button_loginmode_switch_->setStyleSheet(
      QString(kModeButtonStyle)
          .arg(qr ? ":/images/to_pw_btn.png" : ":/images/to_qr_btn.png",
               qr ? ":/images/to_pw_btn_hover.png" : ":/images/to_qr_btn_hover.png"));
  // Unpolish and polish make the style apply the new sheet to the button at once; update() then
  // queues the repaint.
  button_loginmode_switch_->style()->unpolish(button_loginmode_switch_);
  button_loginmode_switch_->style()->polish(button_loginmode_switch_);
  button_loginmode_switch_->update();
}

QWidget* LoginView::getWidget() {
  return ui_;
}

QWidget* LoginView::getContainer() {
  // The window is created without a parent, so this is null unless one is set later.
  return ui_ ? ui_->parentWidget() : nullptr;
}

// The window comes first, since getChildContainer() has no content frame to offer until ui_
// exists. weak_from_this() requires that a shared_ptr already owns this view, as
// LoginViewController arranges. On a repeated call, the window and screens that exist are kept.
void LoginView::create(VariantPtr args) {
  if (!ui_) {
    ui_ = new LoginViewUI(nullptr);
    ui_->createQt(weak_from_this(), args);
  }
  addScreen(
      login_view::kViewTypeLogin, login_content_view_, [] { return std::make_shared<LoginContentView>(); }, args);
  addScreen(
      login_view::kVieWTypeLoginQrcode, login_qrcode_view_, [] { return std::make_shared<LoginQrcodeView>(); }, args);
  addScreen(
      login_view::kViewTypeLoginWaiting, login_waiting_view_, [] { return std::make_shared<LoginWaitingView>(); },
      args);
  addScreen(
      login_view::kViewTypeLoginSmsVerify, login_sms_verify_view_,
      [] { return std::make_shared<LoginSmsVerifyView>(); }, args);
  addScreen(
      login_view::kViewTypeFindPassword, find_password_view_, [] { return std::make_shared<FindPasswordView>(); },
      args);
  addScreen(
      login_view::kViewTypeActiveAccount, active_account_view_, [] { return std::make_shared<ActiveAccountView>(); },
      args);
  addScreen(
      login_view::kViewTypeModifyPassword, modify_password_view_, [] { return std::make_shared<ModifyPasswordView>(); },
      args);
}

// The screen argument is a reference to the view's own member, so the new object is stored there
// and, under its id, in view_map. The entry is added after create(), so getChild() cannot find a
// screen while it is still being created. Of the new screens only the password sign-in starts
// visible.
void LoginView::addScreen(int64_t id, ViewPtr& screen, const std::function<ViewPtr()>& make, VariantPtr args) {
  if (screen)
    return;
  screen = make();
  screen->create(weak_from_this(), args);
  view_map[id] = screen;
  if (id == login_view::kViewTypeLogin)
    screen->show();
  else
    screen->hide();
}

void LoginView::show() {
  if (!ui_)
    return;
  // Drops the minimized flag and keeps the other state bits, so a minimized window comes back to
  // the desktop instead of only being marked as shown.
  ui_->setWindowState((ui_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  ui_->show();
  ui_->activateWindow();
  ui_->raise();
}

void LoginView::hide() {
  if (ui_)
    ui_->hide();
}

// The screens go first, while the window that holds them still exists. Their ids stay in view_map
// with null pointers, which switchView() and getChild() both cope with.
void LoginView::dispose() {
  for (auto& entry : view_map) {
    if (entry.second)
      entry.second->dispose();
    entry.second = nullptr;
  }
  DeleteScreen(ui_);
}

void LoginView::notify(int event, VariantPtr args) {
  switch (event) {
    case base_event::kViewEventCloseWindow:
      closeWindow();
      break;
    case base_event::kViewEventGoBackWindow:
      goBack(args);
      break;
    case base_event::kViewEventShowToast:
      toast(args);
      break;
    case login_view::kViewEventSwitchView:
      switchView(args);
      break;
    default:
      break;
  }
}

void LoginView::switchView(VariantPtr args) {
  int64_t target = 0;
  // No sender leaves the target out; such a payload still ends on no screen rather than on a stale one.
  page_args::ReadInt(args, "target", &target, page_args::kIntegers);
  // The target itself is not hidden, so a switch to the screen already shown does not make it
  // vanish and reappear.
  for (auto& entry : view_map) {
    if (!entry.second)
      continue;
    if (entry.first != target)
      entry.second->hide();
  }
  auto found = view_map.find(target);
  if (found != view_map.end() && found->second) {
    if (TakesPayload(target))
      found->second->show(args);
    else
      found->second->show();
  }
  if (ui_) {
    // The corner button and the back link exclude each other. A switch to 1013 sets QR mode, shows
    // the corner and hides the link; a switch to the SMS screen, 1018, does the reverse and leaves
    // the remembered mode alone.
    const bool own_mode = target == login_view::kViewTypeLogin || target == login_view::kVieWTypeLoginQrcode;
    // Whoever switched to one of the two sign-in screens, the corner and the back link follow it from now on.
    if (own_mode)
      ui_->setLoginQrMode(target == login_view::kVieWTypeLoginQrcode);
    ui_->setGobackVisible(!own_mode);
    ui_->setSwitchButtonVisible(own_mode);
    // A toast raised on the previous screen does not carry over to the next one.
    ui_->hideToast();
  }
  // Stored even when no screen has this id; goBack() then takes its default path.
  cur_show_view_type_ = target;
}

void LoginView::goBack(VariantPtr args) {
  // The find-password screen gets the event itself and decides what back means there. The return
  // keeps the default path from switching the window as well.
  if (cur_show_view_type_ == login_view::kViewTypeFindPassword) {
    if (View* find_password = View::getViewFromPath(std::string(kLoginWindowPath) + ".FindPasswordView"))
      find_password->notify(base_event::kViewEventGoBackWindow, args);
    return;
  }
  if (cur_show_view_type_ == login_view::kViewTypeModifyPassword) {
    // "src" tells the find-password screen where the user came from. It arrives because
    // TakesPayload() lists that screen.
    login_window::SwitchTo(Variant::Map{{"target", Variant(static_cast<long>(login_view::kViewTypeFindPassword))},
                                        {"src", Variant(static_cast<long>(login_view::kViewTypeModifyPassword))}});
    return;
  }
  // Other screens return to the sign-in mode last used. From QR (1013) to SMS (1018), back leads
  // to 1013, because the switch to 1018 did not change the mode.
  const bool qr = ui_ && ui_->isLoginQrMode();
  login_window::SwitchTo(qr ? login_view::kVieWTypeLoginQrcode : login_view::kViewTypeLogin);
}

// Closing hides the window and asks the password sign-in screen to save the login configuration.
// The screens are not disposed, so show() can bring the window back.
void LoginView::closeWindow() {
  if (ui_)
    ui_->hide();
  if (login_content_view_)
    login_content_view_->notify(login_content_view::kViewEventSaveLoginConfig, nullptr);
}

void LoginView::toast(VariantPtr value) {
  if (ui_)
    ui_->showToast(value);
}

// Resolves a name in two steps, name to id and id to screen. Unknown names, and screens not
// created or already disposed, give null. The pointer is borrowed: the view keeps ownership.
View* LoginView::getChild(std::string name) {
  static const std::map<std::string, int64_t> kChildren = {
      {"LoginContentView", login_view::kViewTypeLogin},
      {"LoginQrcodeView", login_view::kVieWTypeLoginQrcode},
      {"LoginWaitingView", login_view::kViewTypeLoginWaiting},
      {"FindPasswordView", login_view::kViewTypeFindPassword},
      {"ActiveAccountView", login_view::kViewTypeActiveAccount},
      {"ModifyPasswordView", login_view::kViewTypeModifyPassword},
      {"LoginSmsVerifyView", login_view::kViewTypeLoginSmsVerify},
  };
  auto id = kChildren.find(name);
  if (id == kChildren.end())
    return nullptr;
  auto found = view_map.find(id->second);
  return found == view_map.end() ? nullptr : found->second.get();
}

std::vector<std::string> LoginView::getChildNames() {
  static const std::vector<std::string> kNames = {"Title",
                                                  "LoginContentView",
                                                  "FindPasswordView",
                                                  "LoginWaitingView",
                                                  "LoginSmsVerifyView",
                                                  "ActiveAccountView",
                                                  "ModifyPasswordView"};
  return kNames;
}

QWidget* LoginView::getChildContainer(std::string name) {
  return ui_ ? ui_->getChildContainer(name) : nullptr;
}

QWidget* LoginView::getChildWidget(std::string name) {
  View* child = getChild(name);
  return child ? child->getBaseWidgetQt()->getWidget() : nullptr;
}

void LoginViewController::create(VariantPtr args) {
  // One view is kept for the controller's lifetime, so a second create() reuses it. make_shared is
  // required here because LoginView::create() calls weak_from_this().
  if (!view_)
    view_ = std::make_shared<LoginView>();
  view_->create(args);
}

}  // namespace client_zell
