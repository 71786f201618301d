/*
 * Builds a password form with two stacked pages, one that proves the user by the old password and
 * one by an SMS code, and passes what was typed to the view as events. setupUi creates the widgets
 * of both pages before it lays them out, and SetModifyMode picks the page. A confirm click
 * compares the two new passwords and sends the reset request; the result comes back through
 * resetPasswordDone or setError. The SMS button runs a countdown that verifySmsCodeDone ends.
 * Whether "MainView" exists decides where results are shown.
 */
#include "vonmir_ui/ui/modify_password_dialog_ui.h"

#include <utility>

#include <QBoxLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegExpValidator>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/logging.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_ui/ui/button_edit.h"
#include "vonmir_ui/ui/login_window_common.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {
namespace {

// Height of the content frame, and of the whole form while its title is hidden.
constexpr int kContentHeight = 395;
constexpr int kCountdownSeconds = 60;
constexpr int kTickMs = 1000;
constexpr char kMainViewPath[] = "MainView";

constexpr char kTitleStyle[] =
    "background-color: rgb(226, 230, 235);border:none; border-top-left-radius:5px;border-top-right-radius:5px;";
// The two ids are object names that setupUi gives to the edits through groupWidgetIds; renaming
// one here or there drops the style without an error.
constexpr char kEditsStyle[] =
    "#modify_pwd_line_edit_id{background-color:white; border:none; border-bottom:0.5px solid rgb(228,228,228); "
    "padding-left:5px; padding-right:5px; text-align:left;}"
    "#line_edit_id{background-color:white; border:0.5px solid rgb(228,228,228); border-top-color:white; "
    "border-left-color:white; border-right-color:white; padding-left:5px; padding-right:5px;}";
constexpr char kHintStyle[] = "color: #B4B4B4;";
constexpr char kCancelStyle[] =
    "QToolButton{border:0.5px solid rgb(228,228,228); border-radius:2px; background-color:#fbfbfb;}"
    "QToolButton:hover{border-color:rgb(50, 150, 250); color:rgb(50, 150, 250);}";
constexpr char kPasswordConfirmStyle[] =
    "QToolButton{border:none; color:white; border-radius:5px; background-color:rgb(50, 150, 250);}"
    "QToolButton:disabled{background-color:rgb(173,213,253);}";
constexpr char kMobileConfirmStyle[] =
    "QToolButton{border:none; color:white; border-radius:5px; background-color:rgb(70, 141, 212);}"
    "QToolButton:disabled{background-color:rgb(173,213,253);}";
constexpr char kRetrieveStyle[] =
    "QToolButton{border:none; color:#3296FA; width:80px;} QToolButton:disabled{color:#B4B4B4;}";
constexpr char kDividerStyle[] = "background-color:#E4E4E4;";

std::string Utf8(const QString& text) {
  return text.toUtf8().toStdString();
}

// Looked up at each call, because the form serves both before and after sign-in and the main view
// can come into being between two calls.
bool MainWindowExists() {
  return View::getViewFromPath(kMainViewPath) != nullptr;
}

// Shared by all five password fields, which start with the eye closed and differ only in
// placeholder and height.
ZVButtonEdit* NewPasswordEdit(QWidget* parent, const char* placeholder, int height) {
  auto* edit = new ZVButtonEdit(parent);
  edit->setPlaceholderText(Localized(placeholder));
  edit->setFixedSize(ModifyPasswordDialogUI::fix_width, height);
  edit->setEyeOpen(false);
  edit->setFont(getFontInPx(16, false));
  edit->setAlignment(Qt::AlignLeft);
  return edit;
}

QLabel* NewCaption(QWidget* parent, const char* key) {
  auto* label = new QLabel(Localized(key), parent);
  label->setFont(getFontInPx(14, false));
  label->setFixedHeight(24);
  return label;
}

// The box has a fixed size and the text wraps inside it, so a translation must fit the given
// height or its last lines are cut off.
QLabel* NewHint(QWidget* parent, const char* key, int height) {
  auto* label = new QLabel(Localized(key), parent);
  label->setStyleSheet(kHintStyle);
  label->setFont(getFontInPx(12, false));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft);
  label->setFixedSize(ModifyPasswordDialogUI::fix_width, height);
  return label;
}

QLabel* NewDivider(QWidget* parent, int width, int height) {
  auto* divider = new QLabel(parent);
  divider->setStyleSheet(kDividerStyle);
  divider->setFixedSize(width, height);
  return divider;
}

// Without an input method, keys reach the field as plain characters and no composition window
// opens over it.
void SetInputMethodOff(QWidget* edit) {
  edit->setAttribute(Qt::WA_InputMethodEnabled, false);
}

}  // namespace

ModifyPasswordDialogUI::ModifyPasswordDialogUI(QWidget* parent) : DialogUI(parent) {
  setEnableResize(false);
  // No window type: made with a parent, the form is that parent's child.
  setWindowFlags(Qt::WindowStaysOnTopHint);
}

ModifyPasswordDialogUI::~ModifyPasswordDialogUI() = default;

void ModifyPasswordDialogUI::setupUi(VariantPtr args) {
  // Registered before any widget is made, so that pictures and styles are there when the base and
  // the pages ask for them.
  login_window::EnsureResources();
  DialogUI::setupUi(args);
  setEnableResize(false);
  setEnableGoback(false);
  setEnableMaxmize(false);
  setEnableMinimize(false);
  setFixedSize(LOGINVIEW_WIDTH, LOGINVIEW_HEIGHT);
  setTitleHeight(LOGINVIEW_TITLE_HEIGHT);
  setTitleHeightNormal(LOGINVIEW_TITLE_HEIGHT);
  title_line_->hide();
  frame_content_->setFixedSize(LOGINVIEW_WIDTH, kContentHeight);
  setTitleStyleNormal(kTitleStyle);

  stack_widget_ = new QStackedWidget(frame_content_);
  page_password = new QFrame(stack_widget_);
  page_mobile = new QFrame(stack_widget_);
  // Both pages are created before either is laid out, because createMobilePage also makes a label
  // that the password page's layout uses.
  createPasswordPage();
  createMobilePage();

  pwd_button_confirm->setObjectName("pwd_button_confirm");
  pwd_button_cancel->setObjectName("pwd_button_cancel");
  mobile_button_confirm->setObjectName("mobile_button_confirm");
  mobile_button_retrive_verification_code->setObjectName("mobile_button_retrive_verification_code");
  mobile_label_account_info->setObjectName("mobile_label_account_info");
  // The names are given before the style sheet is set: Qt doesn't match id selectors again when an
  // object name changes later.
  ViewHelper::groupWidgetIds({mobile_edit_new_password, mobile_edit_confirm_password, mobile_edit_verification_code},
                             "line_edit_id");
  ViewHelper::groupWidgetIds({pwd_edit_org_password, pwd_edit_new_password, pwd_edit_confirm_password},
                             "modify_pwd_line_edit_id");
  setStyleSheet(kEditsStyle);

  // The fields are still empty, so this disables the confirm button of the current page. The other
  // page's button is judged when SetModifyMode switches to it.
  checkButtonConfirmNeedEnable();
  setupLayout(args);
}

void ModifyPasswordDialogUI::createPasswordPage() {
  pwd_label_org_password = NewCaption(page_password, "pc_modifypasswordview_old_password");
  pwd_label_new_password = NewCaption(page_password, "pc_modifypasswordview_new_password");
  pwd_label_confirm_password = NewCaption(page_password, "pc_modifypasswordview_confirm_password");
  pwd_edit_org_password = NewPasswordEdit(page_password, "pc_common_input_password", 35);
  pwd_edit_new_password = NewPasswordEdit(page_password, "pc_common_input_password", 35);
  pwd_edit_confirm_password = NewPasswordEdit(page_password, "pc_common_confirm_password", 35);
  pwd_label_org_password_tip = NewHint(page_password, "pc_modifypasswordview_old_password_tip", 35);

  pwd_button_cancel = new QToolButton(page_password);
  pwd_button_cancel->setText(Localized("pc_common_cancel"));
  pwd_button_cancel->setFont(getFontInPx(14, false));
  pwd_button_cancel->setFixedSize(60, 35);
  pwd_button_cancel->setStyleSheet(kCancelStyle);

  pwd_button_confirm = new QToolButton(page_password);
  pwd_button_confirm->setText(Localized("pc_common_ok"));
  pwd_button_confirm->setFont(getFontInPx(14, false));
  pwd_button_confirm->setFixedSize(60, 35);
  pwd_button_confirm->setStyleSheet(kPasswordConfirmStyle);

  // Only the confirm button is connected here; the cancel button gets its action from
  // SetCancelClickHander.
  connect(pwd_button_confirm, &QToolButton::clicked, this, &ModifyPasswordDialogUI::confirmOrgPassword);
  // Each edit reports its changes, so the confirm button follows every keystroke and also the
  // clearing in clearPassword.
  for (QLineEdit* edit :
       {static_cast<QLineEdit*>(pwd_edit_org_password), static_cast<QLineEdit*>(pwd_edit_new_password),
        static_cast<QLineEdit*>(pwd_edit_confirm_password)})
    connect(edit, &QLineEdit::textChanged, this, &ModifyPasswordDialogUI::checkButtonConfirmNeedEnable);
}

void ModifyPasswordDialogUI::createMobilePage() {
  mobile_label_frame_title = new QLabel(Localized("pc_modifypasswordview_set_new_password"), page_mobile);
  mobile_label_frame_title->setStyleSheet("color: rgb(29, 33, 38);");
  mobile_label_frame_title->setFont(QFont("Microsoft Yahei", 14));
  mobile_label_frame_title->setFixedHeight(24);
  mobile_label_frame_title_tip = NewHint(page_mobile, "pc_modifypasswordview_set_new_password_tip", 40);
  // Made here but placed on the password page: layoutPasswordPage adds it below the confirm field.
  pwd_label_frame_title_tip = NewHint(page_password, "pc_modifypasswordview_set_new_password_tip", 40);

  mobile_edit_new_password = NewPasswordEdit(page_mobile, "pc_common_input_password", 30);
  mobile_edit_confirm_password = NewPasswordEdit(page_mobile, "pc_common_confirm_password", 30);
  for (ZVButtonEdit* edit : {mobile_edit_new_password, mobile_edit_confirm_password}) {
    // The 6-pixel bottom margin lifts the text off the line under the field.
    edit->setTextMargins(0, 0, 0, 6);
    SetInputMethodOff(edit);
  }

  mobile_edit_verification_code = new QLineEdit(page_mobile);
  mobile_edit_verification_code->setPlaceholderText(Localized("pc_common_input_verify_code"));
  mobile_edit_verification_code->setFont(getFontInPx(14, false));
  mobile_edit_verification_code->setTextMargins(6, 0, 0, 6);
  mobile_edit_verification_code->setStyleSheet("border:none; width:200px;");
  // Digits only, as many as the server sends.
  mobile_edit_verification_code->setValidator(
      new QRegExpValidator(QRegExp("[0-9]+$", Qt::CaseSensitive), mobile_edit_verification_code));
  SetInputMethodOff(mobile_edit_verification_code);

  mobile_button_retrive_verification_code = new QToolButton(page_mobile);
  mobile_button_retrive_verification_code->setText(Localized("pc_common_retrive_verify_code"));
  mobile_button_retrive_verification_code->setFont(getFontInPx(16, false));
  mobile_button_retrive_verification_code->setStyleSheet(kRetrieveStyle);

  mobile_label_account_info = new QLabel(page_mobile);
  mobile_label_account_info->setAlignment(Qt::AlignCenter);
  // The number comes from the server.
  mobile_label_account_info->setTextFormat(Qt::PlainText);
  mobile_label_account_info->setFont(getFontInPx(12, false));
  mobile_label_account_info->setStyleSheet(kHintStyle);
  // SetMobile may have been called before this label existed and then only stored its values;
  // calling it again with them fills in the text.
  SetMobile(area_code_, mobile_number_);

  mobile_button_confirm = new QToolButton(page_mobile);
  mobile_button_confirm->setText(Localized("pc_common_ok"));
  mobile_button_confirm->setFont(getFontInPx(14, false));
  mobile_button_confirm->setFixedSize(fix_width, 40);
  mobile_button_confirm->setStyleSheet(kMobileConfirmStyle);

  connect(mobile_button_confirm, &QToolButton::clicked, this, &ModifyPasswordDialogUI::confirmMobile);
  // The casts are needed here: the list mixes ZVButtonEdit and QLineEdit pointers, and a braced
  // list in a range-for must have one element type.
  for (QLineEdit* edit : {static_cast<QLineEdit*>(mobile_edit_new_password),
                          static_cast<QLineEdit*>(mobile_edit_confirm_password), mobile_edit_verification_code})
    connect(edit, &QLineEdit::textChanged, this, &ModifyPasswordDialogUI::checkButtonConfirmNeedEnable);
  connect(mobile_button_retrive_verification_code, &QToolButton::clicked, this,
          &ModifyPasswordDialogUI::sendSmsCodeClick);
  // A repeating one-second timer owned by the form. It stays idle until sendSmsCodeClick starts
  // it.
  timer_count = new QTimer(this);
  timer_count->setInterval(kTickMs);
  connect(timer_count, &QTimer::timeout, this, &ModifyPasswordDialogUI::countdownTick);
}

void ModifyPasswordDialogUI::setupLayout(VariantPtr args) {
  layoutPasswordPage();
  layoutMobilePage();
  // The order of these two calls fixes the stack's indexes, which are used as ModifyMode values:
  // the password page must be 0 and the mobile page 1.
  stack_widget_->addWidget(page_password);
  stack_widget_->addWidget(page_mobile);
  // Applies a mode that was chosen before the stack existed, when SetModifyMode could only record
  // it.
  stack_widget_->setCurrentIndex(static_cast<int>(modify_mode_));
  // Must run before the rest of this method, which works on the content and title layouts.
  DialogUI::setupLayout(args);
  // The base gave the content frame its vertical layout; the stack sits in a row of it.
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(stack_widget_);
  // QLayout has no addLayout, hence the cast. It is unchecked and holds only as long as the base
  // class gives the content frame a box layout.
  static_cast<QBoxLayout*>(frame_content_->layout())->addLayout(row);
  for (QToolButton* button : {button_minimize_, button_maxmize_, button_restore_, button_close_})
    title_layout_->setAlignment(button, Qt::AlignVCenter);
}

// The fields with their gaps take 302 pixels, and the divider, the buttons and the last gap take
// 38. Of the 395 pixels of content height that leaves at most 55 for the stretch, so a new row
// here has to fit into that.
void ModifyPasswordDialogUI::layoutPasswordPage() {
  auto* layout = new QVBoxLayout(page_password);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* fields = new QVBoxLayout();
  fields->setSpacing(0);
  fields->setContentsMargins(10, 0, 10, 0);
  fields->addSpacing(18);
  fields->addWidget(pwd_label_org_password, 0, Qt::AlignLeft);
  fields->addSpacing(8);
  fields->addWidget(pwd_edit_org_password, 0, Qt::AlignHCenter);
  fields->addWidget(pwd_label_org_password_tip, 0, Qt::AlignLeft);
  fields->addSpacing(6);
  fields->addWidget(pwd_label_new_password);
  fields->addSpacing(6);
  fields->addWidget(pwd_edit_new_password);
  fields->addSpacing(6);
  fields->addWidget(pwd_label_confirm_password);
  fields->addSpacing(6);
  fields->addWidget(pwd_edit_confirm_password);
  fields->addWidget(pwd_label_frame_title_tip, 0, Qt::AlignLeft);
  // Takes up the spare height, which keeps the divider and the buttons at the bottom.
  fields->addStretch();
  layout->addLayout(fields);

  layout->addWidget(NewDivider(page_password, LOGINVIEW_WIDTH, 1));

  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(10, 0, 10, 0);
  buttons->addStretch();
  buttons->addWidget(pwd_button_confirm);
  buttons->addSpacing(10);
  buttons->addWidget(pwd_button_cancel);
  layout->addLayout(buttons);
  layout->addSpacing(2);
}

// The rows of known height, with the gaps and the confirm button, take 303 pixels. At most 92 of
// the 395 are left for the code row, the account label and the stretch.
void ModifyPasswordDialogUI::layoutMobilePage() {
  auto* layout = new QVBoxLayout(page_mobile);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addSpacing(35);
  layout->addWidget(mobile_label_frame_title, 0, Qt::AlignHCenter);
  layout->addSpacing(10);
  layout->addWidget(mobile_label_frame_title_tip, 0, Qt::AlignHCenter);
  layout->addSpacing(26);
  layout->addWidget(mobile_edit_new_password, 0, Qt::AlignHCenter);
  layout->addSpacing(30);
  layout->addWidget(mobile_edit_confirm_password, 0, Qt::AlignHCenter);
  layout->addSpacing(25);

  auto* code_row = new QHBoxLayout();
  code_row->setSpacing(0);
  code_row->addSpacing(8);
  code_row->addWidget(mobile_edit_verification_code, 0, Qt::AlignLeft);
  code_row->addWidget(NewDivider(page_mobile, 1, 15));
  code_row->addWidget(mobile_button_retrive_verification_code, 0, Qt::AlignLeft);
  // A box of the same width as the password fields keeps the code row in line with them; a bare
  // layout would spread over the whole page. Setting the layout on the box also makes it the
  // parent of the row's widgets.
  auto* code_box = new QWidget(page_mobile);
  code_box->setFixedWidth(fix_width);
  code_row->setContentsMargins(0, 0, 0, 0);
  code_box->setLayout(code_row);
  layout->addWidget(code_box, 0, Qt::AlignHCenter);

  layout->addSpacing(4);
  // Drawn across the whole box, this is the underline of the code field and its button together,
  // as the field itself has no border.
  layout->addWidget(NewDivider(page_mobile, fix_width, 1), 0, Qt::AlignHCenter);
  layout->addSpacing(8);
  layout->addWidget(mobile_label_account_info, 0, Qt::AlignHCenter);
  layout->addStretch();
  layout->addWidget(mobile_button_confirm, 0, Qt::AlignHCenter);
  // Set once for the form: switching the page doesn't change the title.
  setTitle(Utf8(Localized("pc_modifypasswordview_set_new_password")));
}

// Before setupUi this only records the mode, and setupLayout applies it later. Switching keeps
// what was typed on either page; setting the current mode again does nothing.
void ModifyPasswordDialogUI::SetModifyMode(ModifyMode mode) {
  if (mode == modify_mode_)
    return;
  modify_mode_ = mode;
  if (stack_widget_)
    stack_widget_->setCurrentIndex(static_cast<int>(mode));
  // The page's confirm was last judged while another page was current.
  if (stack_widget_)
    checkButtonConfirmNeedEnable();
}

// Read when a request is sent, so a change counts for the next click and not for a request already
// on its way.
void ModifyPasswordDialogUI::SetAccount(const QString& account) {
  login_account_ = account;
}

// Can be called before or after setupUi: the values are stored first, and the text is only built
// once the label exists.
void ModifyPasswordDialogUI::SetMobile(const QString& area_code, const QString& mobile) {
  area_code_ = area_code;
  mobile_number_ = mobile;
  if (!mobile_label_account_info)
    return;
  // The translated text carries the placeholders, so each language can place the values where it
  // needs them; a placeholder that a translation leaves out is simply not filled.
  QString tip = Localized("pc_common_input_verify_code_tip");
  tip.replace("{{value1}}", area_code_, Qt::CaseSensitive);
  tip.replace("{{value2}}", mobile_number_, Qt::CaseSensitive);
  tip.replace("{{value3}}", "6", Qt::CaseSensitive);
  mobile_label_account_info->setText(tip);
}

// The form's height and the title's height change together, while the content frame keeps its
// fixed 395 pixels. Without a title the form is exactly as high as its content.
void ModifyPasswordDialogUI::ShowTitle(bool show) {
  setTitleVisible(show);
  if (show) {
    setTitleHeight(LOGINVIEW_TITLE_HEIGHT);
    setTitleHeightNormal(LOGINVIEW_TITLE_HEIGHT);
    setFixedSize(LOGINVIEW_WIDTH, LOGINVIEW_HEIGHT);
    return;
  }
  title_line_->hide();
  setTitleHeight(0);
  setTitleHeightNormal(0);
  setFixedSize(LOGINVIEW_WIDTH, kContentHeight);
}

// Call it after setupUi, since the button must exist. The handler is copied into the connection,
// so the caller's object may go away. Each call adds a connection: after two calls, one click runs
// both handlers. An empty function must not be passed, because the click calls it untested.
void ModifyPasswordDialogUI::SetCancelClickHander(const std::function<void()>& handler) {
  connect(pwd_button_cancel, &QToolButton::clicked, this, [handler] { handler(); });
}

void ModifyPasswordDialogUI::CloseWindow() {
  closeWindow();
}

QList<QAbstractButton*> ModifyPasswordDialogUI::defaultButtons() const {
  return {pwd_button_confirm, mobile_button_confirm};
}

// The form is only hidden and can be opened again, so the typed passwords are wiped and the
// countdown is ended here. Otherwise the next opening would still show them.
void ModifyPasswordDialogUI::closeWindow() {
  hide();
  clearPassword();
  verifySmsCodeDone(nullptr, nullptr);
}

// Wipes the fields of both pages, the SMS code included, but keeps the account and the mobile
// number. Clearing a filled field emits textChanged, so the current page's confirm button ends up
// disabled.
void ModifyPasswordDialogUI::clearPassword() {
  for (QLineEdit* edit :
       {static_cast<QLineEdit*>(pwd_edit_org_password), static_cast<QLineEdit*>(pwd_edit_new_password),
        static_cast<QLineEdit*>(pwd_edit_confirm_password), static_cast<QLineEdit*>(mobile_edit_new_password),
        static_cast<QLineEdit*>(mobile_edit_confirm_password), mobile_edit_verification_code})
    edit->clear();
}

// Closes the eye of the five password fields without touching their text. The SMS code is a plain
// line edit and has no eye.
void ModifyPasswordDialogUI::maskPasswords() {
  for (ZVButtonEdit* edit : {pwd_edit_org_password, pwd_edit_new_password, pwd_edit_confirm_password,
                             mobile_edit_new_password, mobile_edit_confirm_password})
    edit->setEyeOpen(false);
}

// Looks only at the page of the current mode, and only for empty fields. New password "a" with
// confirmation "b" and any old password enables the button; the difference is found at the click.
void ModifyPasswordDialogUI::checkButtonConfirmNeedEnable() {
  if (modify_mode_ == ModifyModeOrgPassword) {
    pwd_button_confirm->setEnabled(!pwd_edit_new_password->text().isEmpty() &&
                                   !pwd_edit_confirm_password->text().isEmpty() &&
                                   !pwd_edit_org_password->text().isEmpty());
  } else {
    mobile_button_confirm->setEnabled(!mobile_edit_new_password->text().isEmpty() &&
                                      !mobile_edit_confirm_password->text().isEmpty() &&
                                      !mobile_edit_verification_code->text().isEmpty());
  }
}

void ModifyPasswordDialogUI::confirmOrgPassword() {
  // On a difference nothing is sent and the fields keep their text, so the user can correct it.
  if (pwd_edit_new_password->text() != pwd_edit_confirm_password->text()) {
    showErrorToast(Utf8(Localized("pc_modifypasswordview_password_input_different")), MainWindowExists());
    return;
  }
  // "modify_mode" tells the receiver which proof the request carries: here the old password, on
  // the mobile page the SMS code. The old password isn't checked in the form.
  tellView(modify_password_dialog::kViewEventResetPassword,
           Variant::Map{{"account", Variant(Utf8(login_account_))},
                        {"old_password", Variant(Utf8(pwd_edit_org_password->text()))},
                        {"new_password", Variant(Utf8(pwd_edit_new_password->text()))},
                        {"modify_mode", Variant("ByOldPassword")}});
}

void ModifyPasswordDialogUI::confirmMobile() {
  if (mobile_edit_new_password->text() != mobile_edit_confirm_password->text()) {
    // The mobile page shows this message on the login window without asking whether the main
    // window exists.
    showErrorToast(Utf8(Localized("pc_modifypasswordview_password_input_different")), false);
    return;
  }
  tellView(modify_password_dialog::kViewEventResetPassword,
           Variant::Map{{"account", Variant(Utf8(login_account_))},
                        {"new_password", Variant(Utf8(mobile_edit_new_password->text()))},
                        {"sms_valid_code", Variant(Utf8(mobile_edit_verification_code->text()))},
                        {"modify_mode", Variant("BySmsValidCode")}});
}

void ModifyPasswordDialogUI::sendSmsCodeClick() {
  // Disabled before the request goes out, so no second code can be asked for until the countdown
  // has run out or verifySmsCodeDone resets it.
  mobile_button_retrive_verification_code->setEnabled(false);
  timer_count->stop();
  // Set before the timer starts, as the first tick already reads it. The button keeps its caption
  // until that tick, one second after the click.
  time_count_down = kCountdownSeconds;
  timer_count->start();
  tellView(modify_password_dialog::kViewEventSendSmsValidCode,
           Variant::Map{{"account", Variant(Utf8(login_account_))}, {"type", Variant("FIND_PASSWORD")}});
}

// The number is shown before it is lowered: the first tick shows "60s" and leaves 59, the sixtieth
// shows "1s" and leaves 0. The sixty-first lowers it to -1 and resets the button in the same call,
// so it can be clicked again about 61 seconds after the request.
void ModifyPasswordDialogUI::countdownTick() {
  mobile_button_retrive_verification_code->setText(QString("%1s").arg(time_count_down));
  --time_count_down;
  if (time_count_down < 0)
    verifySmsCodeDone(nullptr, nullptr);
}

// Without a view the event is dropped. The payload is moved into the shared value, so it isn't
// copied a second time.
void ModifyPasswordDialogUI::tellView(int event, Variant::Map payload) {
  if (View* view = getView())
    view->notify(event, std::make_shared<Variant>(std::move(payload)));
}

void ModifyPasswordDialogUI::showErrorToast(const std::string& text, bool over_main_window) {
  if (over_main_window)
    ViewHelper::ShowMainViewToast(text, ToastUI::MessageError);
  else
    ViewHelper::ShowLoginViewToast(text, ToastUI::MessageError);
}

// The fields are left as they are, so the user can change them and confirm again.
void ModifyPasswordDialogUI::setError(VariantPtr, VariantPtr new_value) {
  // The reason is the view-model's text, shown as it is; the countdown runs on.
  showErrorToast(page_args::Text(new_value, "reason"), MainWindowExists());
}

void ModifyPasswordDialogUI::resetPasswordDone(VariantPtr, VariantPtr) {
  LOG(INFO) << "ModifyPasswordDialogUI reset password done";
  // Done first, so that the passwords are gone from the fields whichever way the method goes on.
  clearPassword();
  // A countdown may still be running for the code that has just been used; ending it lets the
  // button start afresh next time.
  if (modify_mode_ == ModifyModeMobile)
    verifySmsCodeDone(nullptr, nullptr);
  const std::string success = Utf8(Localized("pc_modifypasswordview_success"));
  // With a main window the user stays signed in there: the form just hides, and its fields are
  // already empty.
  if (MainWindowExists()) {
    hide();
    ViewHelper::ShowMainViewToast(success, ToastUI::MessageSuccess);
    return;
  }
  // The login view is brought up before the toast that is shown on it, and the restart comes last.
  ViewHelper::SwitchToLoginView();
  ViewHelper::ShowLoginViewToast(success, ToastUI::MessageSuccess);
  login_window::RestartClient();
}

// The one place that ends the countdown: closing the form, the last tick and a successful reset
// call it too, with null values, which it doesn't read. Stopping an idle timer does nothing, so it
// may be called at any time after setupUi.
void ModifyPasswordDialogUI::verifySmsCodeDone(VariantPtr, VariantPtr) {
  timer_count->stop();
  mobile_button_retrive_verification_code->setEnabled(true);
  mobile_button_retrive_verification_code->setText(Localized("pc_common_retrive_verify_code"));
}

}  // namespace client_zell
