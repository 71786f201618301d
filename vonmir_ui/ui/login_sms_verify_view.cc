/*
 * Lets the user request an SMS code and type it in to finish signing in. A click in the widget
 * goes through notify() on the view, which turns it into a view-model action; the answers come
 * back through the properties bound in bind() and land in the widget's setters. An accepted code
 * moves the window on to the signing-in screen. The get-code button, timer_count and
 * time_count_down form one countdown state, started by a click and ended by running out, by the
 * server's refusal or by dispose().
 */
#include "vonmir_ui/ui/login_sms_verify_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegExpValidator>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/logging.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/login_sms_verify_view_model.h"
#include "vonmir_ui/ui/login_window_common.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/delete_screen.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {
namespace {

constexpr int kCountdownSeconds = 60;
constexpr int kTickMs = 1000;
constexpr int kCodeMaxLength = 6;
// The code the server answers when no further code may be sent now.
constexpr int64_t kSendRefusedCode = 240202;
constexpr char kSamplePhone[] = "185*******000";
constexpr char kButtonStyle[] =
    "QToolButton{border-radius:4px; background-color:#3296fa; color:white;}"
    "QToolButton:hover{background-color:#47a1fa;}"
    "QToolButton:disabled{background-color:#fbfbfb; color:#cccccc; border:1px solid #d4d5d6;}";

// Before a send the tip says where the code will go; only a send the server accepted makes it "sent".
QString TipWithPhone(const QString& phone) {
  // A localized text without the {{value1}} placeholder comes back unchanged, so the tip then
  // shows no number.
  return Localized("pc_loginview_smsverify_sms_verify_tip").replace("{{value1}}", phone);
}

}  // namespace

LoginSmsVerifyViewUI::LoginSmsVerifyViewUI(QWidget* parent) : BaseQtUI<QWidget>(parent) {}

LoginSmsVerifyViewUI::~LoginSmsVerifyViewUI() = default;

// The order matters: setupLayout() places the widgets made above it and creates ver_splitter_,
// which resizeEvent() uses unchecked. This must therefore have run before the widget gets a resize
// event.
void LoginSmsVerifyViewUI::setupUi(VariantPtr args) {
  label_verify_tip_ = new QLabel(this);
  label_verify_tip_->setWordWrap(true);
  label_verify_tip_->setFont(getFontInPx(22, false));
  label_verify_tip_->setFixedHeight(200);
  // The number comes from the server.
  label_verify_tip_->setTextFormat(Qt::PlainText);

  edit_sms_verify_code_ = new QLineEdit(this);
  edit_sms_verify_code_->setPlaceholderText(Localized("pc_common_input_verify_code"));
  edit_sms_verify_code_->setFont(getFontInPx(14, false));
  edit_sms_verify_code_->setStyleSheet("border: none;");
  edit_sms_verify_code_->setMaxLength(kCodeMaxLength);
  // The validator matches the whole text, so typed or pasted letters are refused, while an empty
  // field stays possible as an intermediate state. The length limit is separate, in
  // setMaxLength(). The field owns the validator.
  edit_sms_verify_code_->setValidator(new QRegExpValidator(QRegExp("[0-9]+$"), edit_sms_verify_code_));
  edit_sms_verify_code_->setAttribute(Qt::WA_InputMethodEnabled, false);

  button_get_verify_code_ = new QToolButton(this);
  button_get_verify_code_->setText(Localized("pc_common_retrive_verify_code"));
  button_get_verify_code_->setFixedWidth(80);

  button_confirm_ = new QToolButton(this);
  button_confirm_->setText(Localized("pc_common_ok"));
  // The field starts empty, so confirm starts disabled; codeChanged() enables it later.
  button_confirm_->setEnabled(false);

  button_get_verify_code_->setStyleSheet(kButtonStyle);
  button_confirm_->setStyleSheet(kButtonStyle);

  setupLayout(args);

  connect(button_get_verify_code_, &QToolButton::clicked, this, &LoginSmsVerifyViewUI::getCodeClick);
  connect(button_confirm_, &QToolButton::clicked, this, &LoginSmsVerifyViewUI::confirmClick);
  connect(edit_sms_verify_code_, &QLineEdit::textChanged, this, &LoginSmsVerifyViewUI::codeChanged);

  timer_count = new QTimer(this);
  timer_count->setInterval(kTickMs);
  connect(timer_count, &QTimer::timeout, this, &LoginSmsVerifyViewUI::countdownTick);
}

void LoginSmsVerifyViewUI::setupLayout(VariantPtr) {
  LOG(INFO) << "SMS Verify setup Layout";
  label_verify_tip_->setText(TipWithPhone(kSamplePhone));

  auto* code_row = new QHBoxLayout();
  code_row->setContentsMargins(0, 0, 0, 0);
  code_row->addWidget(edit_sms_verify_code_, 0, Qt::AlignLeft);
  code_row->addSpacing(5);
  code_row->addWidget(button_get_verify_code_, 0, Qt::AlignRight);

  ver_splitter_ = new QLabel(this);
  ver_splitter_->setStyleSheet("background-color:#E4E4E4;");
  ver_splitter_->setFixedSize(300, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 0, 20, 0);
  layout->addWidget(label_verify_tip_);
  layout->addSpacing(10);
  layout->addLayout(code_row);
  layout->addWidget(ver_splitter_);
  layout->addSpacing(10);
  layout->addWidget(button_confirm_);
  layout->addStretch();

  // The screen adds itself to its parent's layout, when there is one, so the parent then controls
  // its size.
  if (parentWidget() && parentWidget()->layout())
    parentWidget()->layout()->addWidget(this);
}

// The fixed widths follow the window. 40 is the two 20 px side margins; 130 adds the 80 px
// get-code button, the 5 px gap and 5 px to spare. At a width of 400 the line and confirm get 360,
// and the field gets 270. Changing the margins or the button width means changing these numbers
// too.
void LoginSmsVerifyViewUI::resizeEvent(QResizeEvent* event) {
  const int width = event->size().width();
  ver_splitter_->setFixedWidth(width - 40);
  edit_sms_verify_code_->setFixedWidth(width - 130);
  button_confirm_->setFixedSize(width - 40, 40);
  QWidget::resizeEvent(event);
}

void LoginSmsVerifyViewUI::show(VariantPtr record) {
  // A null record, one that is not a map, or one without "phone" leaves the previous tip in place.
  if (record && record->isMap() && record->has("phone")) {
    label_verify_tip_->setText(TipWithPhone(QString::fromStdString(page_args::Text(record, "phone"))));
  }
  QWidget::show();
}

// Also fine to call with no countdown running: it then just sets the button to its idle state
// again.
void LoginSmsVerifyViewUI::stopTimer() {
  timer_count->stop();
  button_get_verify_code_->setEnabled(true);
  button_get_verify_code_->setText(Localized("pc_common_retrive_verify_code"));
}

void LoginSmsVerifyViewUI::clearSmsCode() {
  // Clearing a non-empty field emits textChanged, so codeChanged() disables the confirm button as
  // well.
  edit_sms_verify_code_->clear();
}

// The countdown starts with the click, before the server has answered. setError() cuts it short if
// the send is refused. The button keeps its idle label until the first tick, one second later.
void LoginSmsVerifyViewUI::getCodeClick() {
  timer_count->stop();
  time_count_down = kCountdownSeconds;
  timer_count->start();
  button_get_verify_code_->setEnabled(false);
  if (View* view = getView())
    view->notify(login_sms_verify_view::kViewEventGetSmsCode, nullptr);
}

// Shows the value first and lowers it afterwards: tick 1 shows "60s" and leaves 59, tick 60 shows
// "1s", tick 61 shows "0s", reaches -1 and ends the countdown.
void LoginSmsVerifyViewUI::countdownTick() {
  button_get_verify_code_->setText(QString("%1s").arg(time_count_down));
  --time_count_down;
  if (time_count_down < 0)
    stopTimer();
}

void LoginSmsVerifyViewUI::codeChanged(const QString& text) {
  // With the field's limit of six, this accepts codes of 4, 5 or 6 digits.
  button_confirm_->setEnabled(text.size() > 3);
}

void LoginSmsVerifyViewUI::confirmClick() {
  // The code travels as text, so leading zeros survive: "0042" is not turned into 42.
  auto record = std::make_shared<Variant>(
      Variant::Map{{"sms_code", Variant(edit_sms_verify_code_->text().toUtf8().toStdString())}});
  if (View* view = getView())
    view->notify(login_sms_verify_view::kViewEventLogin, record);
}

void LoginSmsVerifyViewUI::setError(VariantPtr, VariantPtr new_value) {
  // The record holds a reason and a code, never the typed code.
  LOG(ERROR) << "SmsVerifyViewUI " << (new_value ? new_value->dump() : std::string());
  // Starts at 0 so that a record without a readable code does not match. An error other than the
  // refusal leaves the countdown running, while the toast is shown in both cases.
  int64_t code = 0;
  if (page_args::ReadInt(new_value, "code", &code, page_args::kIntegers) && code == kSendRefusedCode)
    stopTimer();
  login_window::ShowResultToast(new_value);
}

// Nothing to update here: the countdown has been running since the click.
void LoginSmsVerifyViewUI::setSmsCodeResult(VariantPtr, VariantPtr new_value) {
  LOG(INFO) << "Get Sms Code Success";
}

void LoginSmsVerifyViewUI::setSmsCodeLoginResult(VariantPtr, VariantPtr) {
  login_window::SwitchTo(login_view::kViewTypeLoginWaiting);
}

QWidget* LoginSmsVerifyView::getWidget() {
  return ui_;
}

QWidget* LoginSmsVerifyView::getContainer() {
  return ui_ ? ui_->parentWidget() : nullptr;
}

void LoginSmsVerifyView::bind(ViewModelPtr view_model) {
  View::bind(view_model);
  // The forwarders take the address of ui_ rather than its value, because the first create() binds
  // while ui_ is still null. view_model must not be null; create() checks it.
  const std::weak_ptr<View> weak = weak_from_this();
  view_model->bind("error", login_window::ForwardTo(weak, &ui_, &LoginSmsVerifyViewUI::setError));
  view_model->bind("set_smscode_result", login_window::ForwardTo(weak, &ui_, &LoginSmsVerifyViewUI::setSmsCodeResult));
  view_model->bind("set_smscode_login_result",
                   login_window::ForwardTo(weak, &ui_, &LoginSmsVerifyViewUI::setSmsCodeLoginResult));
}

// Binds before activating, so the handlers are in place for whatever the model reports on
// activation. A repeated call keeps the existing widget.
void LoginSmsVerifyView::create(VariantPtr args) {
  if (ViewModelPtr model = ViewModeFactory::Instance().createObject("LoginSmsVerifyViewModel")) {
    bind(model);
    model->activate();
  }
  if (ui_)
    return;
  ui_ = login_window::BuildInContent<LoginSmsVerifyViewUI>(*this, args);
}

void LoginSmsVerifyView::show() {
  // Qualified because the widget's own show(VariantPtr) hides QWidget::show(). This overload
  // leaves the tip and the typed code as they were.
  if (ui_)
    ui_->QWidget::show();
}

void LoginSmsVerifyView::show(VariantPtr args) {
  if (!ui_)
    return;
  ui_->clearSmsCode();
  ui_->show(args);
}

// The countdown runs on while the screen is hidden, so leaving and coming back does not enable the
// get-code button early.
void LoginSmsVerifyView::hide() {
  if (ui_)
    ui_->hide();
}

void LoginSmsVerifyView::dispose() {
  if (!ui_)
    return;
  // Has to come before the deletion, since it touches the timer and the button.
  ui_->stopTimer();
  DeleteScreen(ui_);
}

// Translates the widget's events into view-model actions. Other events, and events arriving
// without a view-model, are dropped.
void LoginSmsVerifyView::notify(int event, VariantPtr args) {
  ViewModelPtr model = viewModel();
  if (!model)
    return;
  if (event == login_sms_verify_view::kViewEventGetSmsCode)
    model->action(login_sms_verify_view_mode::kActionGetSmsCode, args);
  else if (event == login_sms_verify_view::kViewEventLogin)
    model->action(login_sms_verify_view_mode::kActionLogin, args);
}

View* LoginSmsVerifyView::getChild(std::string) {
  return nullptr;
}

QWidget* LoginSmsVerifyView::getChildContainer(std::string) {
  return nullptr;
}

QWidget* LoginSmsVerifyView::getChildWidget(std::string) {
  return nullptr;
}

}  // namespace client_zell
