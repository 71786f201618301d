/*
 * Shows the login window's page for activating an account and moves it through its steps. Next
 * sends the typed account and name through the view's notify to the view-model, whose answer comes
 * back as a bound value and moves the page on or shows a toast. The current step lives in step_
 * and is changed through goStep, which also performs what the step shows or where it leads.
 * Setting a password happens on another login page, so the later steps switch pages instead of
 * drawing anything here.
 */
#include "vonmir_ui/ui/active_account_view.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/active_acount_view_model.h"
#include "vonmir_ui/ui/interactive_label.h"
#include "vonmir_ui/ui/login_window_common.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/delete_screen.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {
namespace {

constexpr char kFontFamily[] = "Microsoft Yahei";
constexpr int kFieldHeight = 30;
constexpr int kNextHeight = 40;
constexpr char kTitleStyle[] = "color: rgb(29, 33, 38);";
constexpr char kTitleTipStyle[] = "color: #B4B4B4;";
constexpr char kBackLinkStyle[] = "background-color:rgb(255,255,255);border:none;color:#3F9DFB;";
// The selectors work by object name, so they must match the name given to button_next in
// setupActivePage; otherwise the button loses its colours and its paler disabled look.
constexpr char kNextStyle[] =
    "QToolButton#button_select_reset_password{border:none;color:rgb(255, 255, 255);border-radius:5px;"
    "background-color: rgb(70, 141, 212);}"
    "QToolButton#button_select_reset_password:disabled{background-color:rgb(173,213,253)}";
constexpr char kPolicyStyle[] = "border: none; color: #7D8790;";
constexpr char kHaveActivatedStyle[] = "color: #B4B4B4; font: 8pt \"Microsoft Yahei\";";

// Returns the text as typed, with no trimming, so spaces around an account or name are sent along.
std::string Utf8(const QLineEdit* edit) {
  return edit->text().toUtf8().toStdString();
}

}  // namespace

ActiveAccountViewUI::ActiveAccountViewUI(QWidget* parent) : BaseQtUI<QWidget>(parent) {}

// The order counts: setupActivePage makes the widgets that the sheets and the layout use, and
// goStep comes last because it writes into the title labels.
void ActiveAccountViewUI::setupUi(VariantPtr args) {
  label_frame_title = new QLabel(this);
  label_frame_title->setStyleSheet(kTitleStyle);
  label_frame_title->setFont(QFont(kFontFamily, 14));
  label_frame_title->setFixedHeight(24);

  label_frame_title_tip = new QLabel(this);
  label_frame_title_tip->setStyleSheet(kTitleTipStyle);
  label_frame_title_tip->setFont(QFont(kFontFamily, 8));
  label_frame_title_tip->setAlignment(Qt::AlignHCenter);
  label_frame_title_tip->setFixedHeight(28);

  setupActivePage();

  const QString field_sheet = login_window::LineEditSheet();
  // An empty sheet leaves the fields with the look they already have.
  if (!field_sheet.isEmpty()) {
    edit_check_account->setStyleSheet(field_sheet);
    edit_check_name->setStyleSheet(field_sheet);
  }

  setupLayout(args);
  goStep(StepCheckInfo);
}

void ActiveAccountViewUI::setupActivePage() {
  edit_check_account = new QLineEdit(this);
  edit_check_name = new QLineEdit(this);
  // One row per field keeps size, alignment and margins the same for both; a new field needs a row
  // here, a place in setupLayout and a part in checkButtonNextNeedEnable.
  const struct {
    QLineEdit* edit;
    const char* name;
    const char* placeholder;
  } fields[] = {{edit_check_account, "edit_check_account", "pc_common_input_account"},
                {edit_check_name, "edit_check_name", "pc_common_input_name"}};
  for (const auto& field : fields) {
    field.edit->setObjectName(field.name);
    field.edit->setFixedSize(fix_width, kFieldHeight);
    field.edit->setEchoMode(QLineEdit::Normal);
    field.edit->setPlaceholderText(Localized(field.placeholder));
    field.edit->setAlignment(Qt::AlignTop);
    field.edit->setTextMargins(0, 0, 0, 0);
  }

  button_back_login = new QToolButton(this);
  button_back_login->setObjectName("button_login");
  button_back_login->setStyleSheet(kBackLinkStyle);
  button_back_login->setFont(QFont(kFontFamily, 9));
  button_back_login->setText(Localized("pc_activateview_goback_login"));
  button_back_login->setCursor(Qt::PointingHandCursor);

  button_next = new QToolButton(this);
  button_next->setObjectName("button_select_reset_password");
  button_next->setFont(QFont(kFontFamily, 10));
  button_next->setText(Localized("pc_common_go_next"));
  button_next->setCursor(Qt::PointingHandCursor);
  button_next->setFixedSize(fix_width, kNextHeight);
  button_next->setStyleSheet(kNextStyle);

  // Fills label_policy_agree_style_default, which the label reads three lines on; called later,
  // the label would be blank.
  composeRichText();
  label_policy_agree = new EasyClickLabel(this);
  label_policy_agree->setTextFormat(Qt::RichText);
  label_policy_agree->setText(label_policy_agree_style_default);
  label_policy_agree->setTextInteractionFlags(Qt::TextBrowserInteraction);
  label_policy_agree->setFont(getFontInPx(12, false));
  label_policy_agree->setStyleSheet(kPolicyStyle);

  connect(button_next, &QToolButton::clicked, this, &ActiveAccountViewUI::goNextClick);
  connect(button_back_login, &QToolButton::clicked, this, &ActiveAccountViewUI::backLoginClick);
  // textChanged also fires when code sets the text, not just on typing, so the button follows
  // both.
  connect(edit_check_account, &QLineEdit::textChanged, this, &ActiveAccountViewUI::checkButtonNextNeedEnable);
  connect(edit_check_name, &QLineEdit::textChanged, this, &ActiveAccountViewUI::checkButtonNextNeedEnable);
  // New fields are empty and send no signal, so the first state, disabled, has to be set by hand.
  checkButtonNextNeedEnable();
}

void ActiveAccountViewUI::composeRichText() {
  label_policy_agree_style_default = login_window::PolicyLine("pc_loginview_policy_active_agree");
}

void ActiveAccountViewUI::setupLayout(VariantPtr) {
  auto* policy_row = new QHBoxLayout();
  policy_row->setContentsMargins(0, 0, 0, 0);
  policy_row->addSpacing(35);
  policy_row->addWidget(label_policy_agree);

  // Needs no member: its parent is this page, which deletes it.
  auto* have_activated = new QLabel(Localized("pc_activateview_have_activated_account"), this);
  have_activated->setStyleSheet(kHaveActivatedStyle);
  auto* back_row = new QHBoxLayout();
  back_row->setContentsMargins(0, 0, 0, 0);
  back_row->addSpacing(35);
  back_row->addWidget(have_activated, 0, Qt::AlignCenter);
  back_row->addWidget(button_back_login, 0, Qt::AlignLeft);
  back_row->addStretch();

  // With no spacing of its own, the column's gaps are the explicit ones. The policy row starts at
  // 35 + 24 + 10 + 28 + 20 + 30 + 28 + 30 + 16 + 40 + 2 = 263 pixels.
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addSpacing(35);
  layout->addWidget(label_frame_title, 0, Qt::AlignHCenter);
  layout->addSpacing(10);
  layout->addWidget(label_frame_title_tip, 0, Qt::AlignHCenter);
  layout->addSpacing(20);
  layout->addWidget(edit_check_account, 0, Qt::AlignHCenter);
  layout->addSpacing(28);
  layout->addWidget(edit_check_name, 0, Qt::AlignHCenter);
  layout->addSpacing(16);
  layout->addWidget(button_next, 0, Qt::AlignHCenter);
  layout->addSpacing(2);
  layout->addLayout(policy_row);
  // Takes the spare height, which keeps the link back to login 30 pixels above the bottom edge.
  layout->addStretch();
  layout->addLayout(back_row);
  layout->addSpacing(30);

  // The page puts itself into its parent's layout; with no parent or no layout there, whoever made
  // it has to place it.
  if (parentWidget() && parentWidget()->layout())
    parentWidget()->layout()->addWidget(this);
}

void ActiveAccountViewUI::checkButtonNextNeedEnable() {
  // Untrimmed: a field of spaces counts as filled.
  button_next->setEnabled(!edit_check_account->text().isEmpty() && !edit_check_name->text().isEmpty());
}

void ActiveAccountViewUI::goStep(int step) {
  // Stored before the switch because showDoneUI calls goStep again: stored afterwards, StepDone
  // would overwrite the StepCheckInfo set by that inner call. An unknown step is stored too, but
  // shows nothing.
  step_ = step;
  switch (step) {
    case StepCheckInfo:
      showCheckInfoUI();
      break;
    case StepDoActive:
      showResetPasswordUI();
      break;
    case StepDone:
      showDoneUI();
      break;
    default:
      break;
  }
}

// Changes the two titles only; what was typed in the fields stays.
void ActiveAccountViewUI::showCheckInfoUI() {
  label_frame_title->setText(Localized("pc_activateview_activate_account"));
  label_frame_title_tip->setText(Localized("pc_activateview_activate_account_tip"));
}

void ActiveAccountViewUI::showResetPasswordUI() {
  // Hands the typed account to the password page so that it need not be entered again. The area
  // code and mobile are passed empty, since this page does not ask for them.
  login_window::SwitchTo(Variant::Map{
      {"target", Variant(static_cast<long>(login_view::kViewTypeModifyPassword))},
      {"account", Variant(Utf8(edit_check_account))},
      {"modify_mode", Variant("BySmsValidCode")},
      {"area_code", Variant("")},
      {"mobile", Variant("")},
  });
}

void ActiveAccountViewUI::showDoneUI() {
  // Goes back to the first step before leaving, so the page does not stay at StepDone, where Next
  // would do nothing.
  goStep(StepCheckInfo);
  login_window::SwitchTo(login_view::kViewTypeLogin);
}

// Next acts by the current step. On the first it only sends the request: step_ does not change
// until setCheckInfoDone gets the answer.
void ActiveAccountViewUI::goNextClick() {
  switch (step_) {
    case StepCheckInfo: {
      auto request = std::make_shared<Variant>(Variant::Map{
          {"account", Variant(Utf8(edit_check_account))},
          {"name", Variant(Utf8(edit_check_name))},
      });
      if (View* view = getView())
        view->notify(active_account_view::kViewEventCheckInfo, request);
      break;
    }
    // Reached when Next is clicked with no hide() since the check succeeded, as hide() returns to
    // the first step. Unlike showResetPasswordUI, this switch passes no account.
    case StepDoActive:
      login_window::SwitchTo(login_view::kViewTypeModifyPassword);
      break;
    default:
      break;
  }
}

void ActiveAccountViewUI::backLoginClick() {
  login_window::SwitchTo(login_view::kViewTypeLogin);
}

void ActiveAccountViewUI::setCheckInfoDone(VariantPtr, VariantPtr new_value) {
  if (page_args::Bool(new_value, "result")) {
    // A true result moves on only with the reason "goNext": from StepCheckInfo, goStep then gets
    // StepDoActive and opens the password page. This relies on the steps being numbered in
    // sequence. With another reason nothing happens.
    if (page_args::Text(new_value, "reason") == "goNext")
      goStep(step_ + 1);
    return;
  }
  // The reason of a refusal is a text key.
  const QString text = Localized(page_args::Text(new_value, "reason"));
  ViewHelper::ShowLoginViewToast(text.toUtf8().toStdString(), ToastUI::MessageError);
}

void ActiveAccountViewUI::setPasswordDone(VariantPtr, VariantPtr) {
  // Does not read the value: its arrival is the signal. From StepDoActive this reaches StepDone,
  // whose showDoneUI resets the step and opens the login page.
  goStep(step_ + 1);
}

void ActiveAccountViewUI::setError(VariantPtr, VariantPtr new_value) {
  login_window::ShowResultToast(new_value);
}

QWidget* ActiveAccountView::getWidget() {
  return ui_;
}

QWidget* ActiveAccountView::getContainer() {
  return ui_ ? ui_->parentWidget() : nullptr;
}

void ActiveAccountView::bind(ViewModelPtr view_model) {
  View::bind(view_model);
  // Weak, since the view-model keeps the handlers and a strong pointer in them would keep the view
  // alive.
  const std::weak_ptr<View> weak = weak_from_this();
  // The address of ui_ is passed, not its present value, so the pointer can be read when a value
  // arrives. The names in quotes must match those the view-model sets.
  view_model->bind("check_info_done", login_window::ForwardTo(weak, &ui_, &ActiveAccountViewUI::setCheckInfoDone));
  view_model->bind("reset_password_done", login_window::ForwardTo(weak, &ui_, &ActiveAccountViewUI::setPasswordDone));
  view_model->bind("error", login_window::ForwardTo(weak, &ui_, &ActiveAccountViewUI::setError));
}

void ActiveAccountView::create(VariantPtr args) {
  // The widget is built only once, while a view-model is asked for and bound on each call.
  if (!ui_)
    ui_ = login_window::BuildInContent<ActiveAccountViewUI>(*this, args);
  if (ViewModelPtr model = ViewModeFactory::Instance().createObject("ActiveAccountViewModel")) {
    bind(model);
    // Activated after binding, so that a value set during activation finds its handler.
    model->activate();
  }
}

void ActiveAccountView::show() {
  if (ui_)
    ui_->show();
}

void ActiveAccountView::hide() {
  if (!ui_)
    return;
  // Resets the step so that the page opens at the account check next time. The typed account and
  // name are kept.
  ui_->goStep(ActiveAccountViewUI::StepCheckInfo);
  ui_->hide();
}

void ActiveAccountView::dispose() {
  DeleteScreen(ui_);
}

void ActiveAccountView::notify(int event, VariantPtr args) {
  // Without a view-model the event is dropped, and Next then has no visible effect.
  ViewModelPtr model = viewModel();
  if (!model)
    return;
  if (event == active_account_view::kViewEventCheckInfo)
    model->action(active_account_view_mode::kActionCheckUserInfo, args);
  else if (event == active_account_view::kViewEventResetPassword)
    model->action(active_account_view_mode::kActionResetPassword, args);
}

// This page has no child views, so this and the two lookups below give null for every name.
View* ActiveAccountView::getChild(std::string) {
  return nullptr;
}

QWidget* ActiveAccountView::getChildContainer(std::string) {
  return nullptr;
}

QWidget* ActiveAccountView::getChildWidget(std::string) {
  return nullptr;
}

}  // namespace client_zell
