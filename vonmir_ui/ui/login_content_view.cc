/*
 * Builds the password sign-in form and carries its data to and from the login view-model. A click
 * on the login button, or Enter, reaches onLoginClick, which hands the account, password and
 * automatic-login choice to LoginContentView::notify, and that turns the event into a view-model
 * action. Answers come back through the three properties that bind() subscribes to: the last
 * user's record fills the form, a demand for an SMS code opens another screen, and an error brings
 * the form back with a toast. The widgets exist only after setupUi, so create() has to come before
 * the other calls have anything to act on.
 */
#include "vonmir_ui/ui/login_content_view.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/logging.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/login_view_mode.h"
#include "vonmir_ui/ui/button_edit.h"
#include "vonmir_ui/ui/interactive_label.h"
#include "vonmir_ui/ui/login_window_common.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/delete_screen.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {
namespace {

// The field itself stops input at 17 characters, while the minimum of 8 is enforced only by
// keeping the login button disabled.
constexpr int kPasswordMaxLength = 17;
constexpr int kPasswordMinLength = 8;
// The server demands a new password before this account may sign in.
constexpr int64_t kPasswordChangeRequiredCode = 240125;
// Without the stray closing brace after the first rule, which made Qt drop the whole sheet.
constexpr char kLoginButtonStyle[] =
    "QToolButton{ font: 16px \"Microsoft Yahei\";border-bottom-left-radius:5px;border-bottom-right-radius:5px;}"
    "      QToolButton::disabled{background-color: rgb(173, 213, 253); color:rgb(255, 255, 255);}"
    "      QToolButton::enabled{ background-color: rgb(50, 150, 250); color:rgb(255, 255, 255); }"
    "      QToolButton::enabled:focus{ border: 2px solid rgb(16, 86, 170); }";

}  // namespace

LoginContentViewUI::LoginContentViewUI(QWidget* parent) : BaseQtUI<QWidget>(parent) {}

// The order matters here: the widgets are created first, then styled, then laid out, and connected
// last. setupLayout and the slots use the pointers unchecked, so a new widget has to be created
// above the call to setupLayout.
void LoginContentViewUI::setupUi(VariantPtr args) {
  login_window::EnsureResources();
  label_login_welcome_tip = new QLabel(Localized("pc_loginview_login_welcome_tip"), this);
  label_login_welcome_tip->setFont(getFontInPx(20, true));
  label_login_welcome_tip->setAlignment(Qt::AlignCenter);

  edit_account = new QLineEdit(this);
  edit_account->setTextMargins(0, 0, 0, 10);
  edit_account->setPlaceholderText(Localized("pc_common_input_account"));

  edit_password = new ZVButtonEdit(this);
  edit_password->setMaxLength(kPasswordMaxLength);
  edit_password->setPlaceholderText(Localized("pc_common_input_password"));
  edit_password->setFont(getFontInPx(16, false));
  edit_password->setEyeOpen(false);
  // Keys go straight into the password field and are not composed by an input method first.
  edit_password->setAttribute(Qt::WA_InputMethodEnabled, false);

  button_forgot_pwd = new QToolButton(this);
  button_forgot_pwd->setText(Localized("pc_loginview_forget_password"));

  check_auto_login = new QCheckBox(Localized("pc_loginview_login_mode_autologin"), this);
  check_auto_login->setChecked(false);

  button_activate_acc = new QToolButton(this);
  button_activate_acc->setObjectName("button_activate_acc");
  button_activate_acc->setText(Localized("pc_loginview_activate_new_account"));

  label_policy_agree_style_default = composeRichText();
  label_policy_agree = new EasyClickLabel(this);
  label_policy_agree->setText(label_policy_agree_style_default);
  label_policy_agree->setTextFormat(Qt::RichText);
  label_policy_agree->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                              Qt::LinksAccessibleByKeyboard);

  button_login = new QToolButton(this);
  button_login->setObjectName("buttton_login");
  button_login->setStyleSheet(kLoginButtonStyle);
  button_login->setText(Localized("pc_loginview_login"));

  ViewHelper::groupWidgetIds({label_policy_agree}, "gray_text_id");
  ViewHelper::groupWidgetIds({button_forgot_pwd, check_auto_login, button_activate_acc}, "gray_hover_blue_id");
  ViewHelper::groupWidgetIds({edit_account}, "line_edit_id");
  ViewHelper::groupWidgetIds({edit_password}, "pwd_line_edit_id");
  ViewHelper::batSetCursor({button_forgot_pwd, button_activate_acc, check_auto_login, button_login},
                           Qt::PointingHandCursor);

  // The sheet comes from the compiled-in resources. If it cannot be opened, the form still works,
  // without this styling; the login button keeps the sheet set on it above.
  QFile sheet(":/qss/LoginContentView.qss");
  if (sheet.open(QIODevice::ReadOnly))
    setStyleSheet(QString::fromUtf8(sheet.readAll()));

  setupLayout(args);

  connect(button_login, &QToolButton::clicked, this, &LoginContentViewUI::onLoginClick);
  connect(button_forgot_pwd, &QToolButton::clicked, this, &LoginContentViewUI::forgotPasswordClick);
  connect(button_activate_acc, &QToolButton::clicked, this, &LoginContentViewUI::activateAccountClick);
  // textChanged also fires on setText, unlike textEdited, so an account filled in by
  // setLastLoginInfo updates the button and the box just as typing does.
  connect(edit_account, &QLineEdit::textChanged, this, &LoginContentViewUI::checkLoginNeedEnable);
  connect(edit_account, &QLineEdit::textChanged, this, &LoginContentViewUI::followAccount);
  // A click or a key on the box: from then on it holds its user's own choice.
  connect(check_auto_login, &QCheckBox::clicked, this, [this] { box_follows_record_ = false; });
  connect(edit_password, &QLineEdit::textChanged, this, &LoginContentViewUI::checkLoginNeedEnable);
  // No text has changed yet, so the first state of the login button is set by hand; with both
  // fields empty it starts disabled.
  checkLoginNeedEnable(QString());
}

namespace {
// The tool row's margins, separator and the gaps around it.
const int kToolRowChrome = 30 + 2 + 1 + 2 + 30;
}  // namespace

void LoginContentViewUI::setupLayout(VariantPtr) {
  setContentsMargins(0, 0, 0, 0);
  auto* fields = new QVBoxLayout();
  fields->setContentsMargins(30, 0, 30, 0);
  fields->setSpacing(0);
  fields->addWidget(edit_account);
  fields->addSpacing(25);
  fields->addWidget(edit_password);

  auto* separator = new QLabel(this);
  // The separator takes the height of the button beside it, which must therefore exist already and
  // have its text.
  separator->setFixedSize(1, button_forgot_pwd->sizeHint().height());
  separator->setStyleSheet("border:none;background-color:#e4e4e4;");
  auto* tools = new QHBoxLayout();
  tools->setContentsMargins(0, 0, 0, 0);
  tools->setSpacing(0);
  // The fixed widths in this row add up to 30 + 2 + 1 + 2 + 30 = 65, the value of kToolRowChrome.
  // Change both together, or resizeEvent will fit the texts to a width the row does not have.
  tools->addSpacing(30);
  tools->addWidget(check_auto_login, 0, Qt::AlignLeft);
  tools->addStretch();
  tools->addWidget(button_forgot_pwd, 0, Qt::AlignRight);
  tools->addSpacing(2);
  tools->addWidget(separator);
  tools->addSpacing(2);
  tools->addWidget(button_activate_acc, 0, Qt::AlignLeft);
  tools->addSpacing(30);

  auto* policy = new QHBoxLayout();
  policy->setContentsMargins(0, 0, 0, 0);
  policy->setSpacing(0);
  policy->addSpacing(30);
  policy->addWidget(label_policy_agree);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(label_login_welcome_tip);
  layout->addSpacing(10);
  layout->addLayout(fields);
  layout->addSpacing(16);
  layout->addLayout(tools);
  layout->addSpacing(60);
  layout->addLayout(policy);
  layout->addStretch();
  layout->addWidget(button_login);

  // Tab goes from the password directly to the login button, although the tool row lies between
  // them on the screen.
  setTabOrder(edit_account, edit_password);
  setTabOrder(edit_password, button_login);
  // Then the tool row as it reads, left to right.
  setTabOrder(button_login, check_auto_login);
  setTabOrder(check_auto_login, button_forgot_pwd);
  setTabOrder(button_forgot_pwd, button_activate_acc);
  // The form adds itself to its parent's layout when there is one; otherwise it stays where its
  // parent puts it.
  if (parentWidget() && parentWidget()->layout())
    parentWidget()->layout()->addWidget(this);
}

// Runs on each resize and uses the child widgets unchecked, so setupUi must have run before the
// first one. At a width of 400 the three texts of the tool row share 400 - 65 = 335 pixels.
void LoginContentViewUI::resizeEvent(QResizeEvent* event) {
  const int width = event->size().width();
  label_login_welcome_tip->setFixedSize(width, 100);
  button_login->setFixedSize(width, 48);
  // The fields are measured from the parent, not from the event. With a parent 400 wide they get
  // 338, just inside the 340 that the two margins of 30 leave.
  const int field_width = (parentWidget() ? parentWidget()->width() : width) - 62;
  edit_account->setFixedWidth(field_width);
  edit_password->setFixedWidth(field_width);
  login_window::FitRow({check_auto_login, button_forgot_pwd, button_activate_acc}, width - kToolRowChrome);
  QWidget::resizeEvent(event);
}

// Handles two things before the normal dispatch: the caret when the form appears, and Enter. Enter
// pressed in a field arrives here because QLineEdit does not accept that key and Qt passes it on
// to the parent.
bool LoginContentViewUI::event(QEvent* event) {
  // Typing goes where the user would type first, not to the title bar's first button.
  if (event->type() == QEvent::Show) {
    QLineEdit* first = edit_account->text().isEmpty() ? edit_account : edit_password;
    first->setFocus(Qt::OtherFocusReason);
  }
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Enter obeys the same condition as the button, so a password of 7 characters is not sent
      // this way either.
      if (button_login->isEnabled())
        onLoginClick();
      // The key counts as handled even while the button is disabled, so it does not travel on to
      // the parent widgets.
      return true;
    }
  }
  return QWidget::event(event);
}

QString LoginContentViewUI::composeRichText() const {
  return login_window::PolicyLine("pc_loginview_policy_login_agree");
}

// Connected to both fields, so it ignores the text it is given and reads the two of them again. An
// account with a password of 7 characters leaves the button disabled, and the eighth character
// enables it.
void LoginContentViewUI::checkLoginNeedEnable(const QString&) {
  button_login->setEnabled(!edit_account->text().isEmpty() && edit_password->text().size() >= kPasswordMinLength);
}

// With "anna" remembered as automatic, typing "annab" clears the box and deleting the "b" ticks it
// again. setChecked emits toggled but not clicked, so these changes do not end the following; only
// the user's own click does.
void LoginContentViewUI::followAccount(const QString& text) {
  // Until its user touches it, the box shows the choice of the account in the field: the remembered account's own,
  // none for any other. So an account typed over the remembered one (after its automatic login failed) never signs
  // in automatically by a choice somebody else made.
  if (box_follows_record_)
    check_auto_login->setChecked(text == remembered_account_ && remembered_auto_login_);
}

// The waiting screen comes up before the request goes out. In the other order, an error answered
// during the call would show the form first and then be covered by the waiting screen.
void LoginContentViewUI::onLoginClick() {
  login_window::SwitchTo(login_view::kViewTypeLoginWaiting);
  auto login = std::make_shared<Variant>(Variant::Map{
      {"account", Variant(edit_account->text().toUtf8().toStdString())},
      {"area_code", Variant("")},
      {"password", Variant(edit_password->text().toUtf8().toStdString())},
      {"auto_login", Variant(check_auto_login->isChecked())},
  });
  if (View* view = getView())
    view->notify(login_content_view::kViewEventLogin, login);
}

// The map form of SwitchTo carries arguments for the screen beside its id; here it asks that
// screen to reset its fields.
void LoginContentViewUI::forgotPasswordClick() {
  login_window::SwitchTo(Variant::Map{{"target", Variant(static_cast<long>(login_view::kViewTypeFindPassword))},
                                      {"reset_ui", Variant(true)}});
}

void LoginContentViewUI::activateAccountClick() {
  login_window::SwitchTo(login_view::kViewTypeActiveAccount);
}

// Fills the form from the last user's record and starts following that record afresh, even if the
// user had touched the box before. A null record leaves the form as it is.
void LoginContentViewUI::setLastLoginInfo(VariantPtr, VariantPtr new_value) {
  if (!new_value)
    return;
  // The kept account comes after the window showed with the caret in the empty account field: typing goes on
  // in the password, as the user now has only that to fill.
  const bool caret_waits_for_account = window()->focusWidget() == edit_account && edit_account->text().isEmpty();
  // This setText runs followAccount at once, still against the previous record. That is why the
  // remembered values are stored afterwards and the box is then set explicitly.
  edit_account->setText(QString::fromStdString(page_args::Text(new_value, "account")));
  if (caret_waits_for_account && !edit_account->text().isEmpty())
    edit_password->setFocus(Qt::OtherFocusReason);
  const bool auto_login = page_args::Bool(new_value, "auto_login");
  // Read back from the field, so that followAccount later compares the field's text with text in
  // the same form.
  remembered_account_ = edit_account->text();
  remembered_auto_login_ = auto_login;
  box_follows_record_ = true;
  check_auto_login->setChecked(auto_login);
  // The login service then signs in by itself.
  if (auto_login)
    login_window::SwitchTo(login_view::kViewTypeLoginWaiting);
}

void LoginContentViewUI::needSmsVerify(VariantPtr, VariantPtr new_value) {
  login_window::SwitchTo(Variant::Map{{"target", Variant(static_cast<long>(login_view::kViewTypeLoginSmsVerify))},
                                      {"phone", Variant(page_args::Text(new_value, "phone"))}});
}

// Sorts a login result into three cases: success is left alone, a required password change opens
// its own screen, and anything else returns to the form with the reason in a toast.
void LoginContentViewUI::setError(VariantPtr, VariantPtr new_value) {
  LOG(INFO) << "LoginContentViewUI::setError " << (new_value ? new_value->dump() : std::string());
  if (page_args::Bool(new_value, "result"))
    return;
  int64_t code = 0;
  // The code has to be both readable and equal to 240125; a result without a readable code is
  // treated as an ordinary failure.
  if (page_args::ReadInt(new_value, "code", &code, page_args::kIntegers) && code == kPasswordChangeRequiredCode) {
    login_window::SwitchTo(Variant::Map{{"target", Variant(static_cast<long>(login_view::kViewTypeModifyPassword))},
                                        {"account", Variant(edit_account->text().toUtf8().toStdString())},
                                        {"modify_mode", Variant("ByOldPassword")}});
    return;
  }
  // onLoginClick has left the waiting screen up, so the form is brought back before the toast is
  // shown.
  login_window::SwitchTo(login_view::kViewTypeLogin);
  ViewHelper::ShowLoginViewToast(page_args::Text(new_value, "reason"), ToastUI::MessageError);
}

QWidget* LoginContentView::getWidget() {
  return ui_;
}

// Null until create() has built the form.
QWidget* LoginContentView::getContainer() {
  return ui_ ? ui_->parentWidget() : nullptr;
}

// The view must already be owned by a shared_ptr, or weak_from_this gives an empty reference. The
// handlers get that weak reference and the address of ui_, so the subscriptions do not themselves
// keep the view alive. The view-model is used unchecked and must not be null.
void LoginContentView::bind(ViewModelPtr view_model) {
  View::bind(view_model);
  const std::weak_ptr<View> weak = weak_from_this();
  view_model->bind("last_login_info", login_window::ForwardTo(weak, &ui_, &LoginContentViewUI::setLastLoginInfo));
  view_model->bind("need_sms_verify", login_window::ForwardTo(weak, &ui_, &LoginContentViewUI::needSmsVerify));
  view_model->bind("error", login_window::ForwardTo(weak, &ui_, &LoginContentViewUI::setError));
}

// Calling it again keeps the existing form but asks the factory for a view-model and binds once
// more.
void LoginContentView::create(VariantPtr args) {
  if (!ui_) {
    ui_ = login_window::BuildInContent<LoginContentViewUI>(*this, args);
  }
  ViewModelPtr model = ViewModeFactory::Instance().createObject("LoginViewModel");
  if (!model)
    return;
  // Binding comes before activation and before the request for the last user, so that an answer
  // given during those calls already finds its handlers.
  bind(model);
  model->activate();
  model->action(login_view_mode::kActionGetLastUser, std::make_shared<Variant>(Variant::Map()));
}

void LoginContentView::show() {
  if (ui_)
    ui_->show();
}

void LoginContentView::hide() {
  if (ui_)
    ui_->hide();
}

void LoginContentView::dispose() {
  DeleteScreen(ui_);
}

// Translates view events into view-model actions and passes the arguments through unchanged.
// Without a view-model the event is dropped, as is an event not listed here, such as
// kViewEventSaveLoginConfig.
void LoginContentView::notify(int event, VariantPtr args) {
  ViewModelPtr model = viewModel();
  if (!model)
    return;
  switch (event) {
    case login_content_view::kViewEventLastUser:
      model->action(login_view_mode::kActionGetLastUser, args);
      break;
    case login_content_view::kViewEventLogin:
      model->action(login_view_mode::kActionLogin, args);
      break;
    case login_content_view::kViewEventAutoLogin:
      model->action(login_view_mode::kActionAutoLogin, args);
      break;
    default:
      break;
  }
}

// The form has no child views, so this lookup and the two below answer null for any name.
View* LoginContentView::getChild(std::string) {
  return nullptr;
}

QWidget* LoginContentView::getChildContainer(std::string) {
  return nullptr;
}

QWidget* LoginContentView::getChildWidget(std::string) {
  return nullptr;
}

}  // namespace client_zell
