/*
 * Leads the user through recovering a password in the login window: enter account and name, choose
 * a way, then go on to the modify-password view or read the manager's details. The widget keeps
 * the current mode and step, and goStep sets both and shows what belongs to them. Clicks travel
 * through sendToView to the view's notify, which turns them into view-model actions; the model's
 * answers return through the properties connected in bind and move the widget on. The widgets must
 * exist before setupLayout arranges them, and the model is bound before it is activated.
 */
#include "vonmir_ui/ui/find_password_view.h"

#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/find_password_view_model.h"
#include "vonmir_ui/ui/login_window_common.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/delete_screen.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {
namespace {

// Everything is as wide as the window's content area less this margin.
constexpr int kSideMargins = 50;
constexpr int kButtonHeight = 36;
// Height of the next button on the manager page, where it serves as the close button.
constexpr int kCloseHeight = 30;
constexpr char kMobileStyle[] =
    "QToolButton{ background-color: #3296FA; border:none; border-radius:5px; color:white;}"
    "QToolButton::disabled{background-color: rgb(220, 220, 220);}"
    "QToolButton::hover{background-color: rgb(64, 124, 201);}";
constexpr char kManagerStyle[] =
    "QToolButton{ background-color: white; border: 1px groove gray; border-radius:5px; color:black;}"
    "QToolButton::disabled{background-color: rgb(220, 220, 220);}"
    "QToolButton::hover{background-color: rgb(245, 245, 245);}";
// Selects by object name, so the rules apply only while button_next carries exactly this name.
constexpr char kNextStyle[] =
    "QToolButton#button_select_reset_password{border:none;color:rgb(255, 255, 255);border-radius:5px; "
    "background-color:#47A1FA;}"
    "QToolButton#button_select_reset_password:disabled{background-color:rgb(173,213,253)}";
constexpr char kAccountStyle[] = "color:black; border-bottom:0.5px solid rgb(228,228,228);";
constexpr char kWayButtonsId[] = "select_button_id";

std::string Utf8(const QLineEdit* edit) {
  return edit->text().toUtf8().toStdString();
}

// The label has no parent yet. Adding it to a page's layout in setupLayout gives it an owner; one
// that is never laid out would not be deleted with the widget.
QLabel* PlainLabel(const QString& text, int px, bool bold) {
  auto* label = new QLabel(text);
  label->setFont(getFontInPx(px, bold));
  // Names and organisations come from the server.
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

FindPasswordViewUI::FindPasswordViewUI(QWidget* parent) : BaseQtUI<QWidget>(parent) {}

void FindPasswordViewUI::setupUi(VariantPtr args) {
  // These four start without a parent: setupLayout puts the pages into the stack and the stack
  // into this widget's layout, and from then on they are deleted with it.
  stacked_widget = new QStackedWidget();
  page_check_info = new QFrame();
  page_select_find_mode = new QFrame();
  page_mode_manager = new QFrame();

  label_ = new QLabel(this);
  label_->setFont(getFontInPx(20, false));

  edit_check_account = new QLineEdit(page_check_info);
  edit_check_account->setObjectName("edit_check_account");
  edit_check_account->setEchoMode(QLineEdit::Normal);
  edit_check_account->setPlaceholderText(Localized("pc_common_input_accoun_or_mobile"));
  edit_check_account->setTextMargins(0, 0, 0, 8);
  edit_check_name = new QLineEdit(page_check_info);
  edit_check_name->setObjectName("edit_check_name");
  edit_check_name->setPlaceholderText(Localized("pc_common_input_name"));
  edit_check_name->setTextMargins(0, 0, 0, 8);

  button_select_mobile =
      ViewHelper::newToolButton(Localized("pc_forgetpasswordview_via_mobile"), page_select_find_mode);
  button_select_mobile->setFont(getFontInPx(14, false));
  button_select_mobile->setStyleSheet(kMobileStyle);
  button_select_manager =
      ViewHelper::newToolButton(Localized("pc_forgetpasswordview_via_manager"), page_select_find_mode);
  button_select_manager->setFont(getFontInPx(14, false));
  button_select_manager->setStyleSheet(kManagerStyle);

  // A child of the whole widget and not of a page: the one button serves several steps, which
  // change its text, height and visibility.
  button_next = ViewHelper::newToolButton(Localized("pc_common_go_next"), this);

  label_relate_account = PlainLabel(Localized("pc_passwordmanagerview_relate_account"), 12, false);
  label_account = PlainLabel(QString(), 16, true);
  // The same bottom margin as the text of the two entry fields.
  label_account->setContentsMargins(0, 0, 0, 8);
  label_account->setStyleSheet(kAccountStyle);
  label_manager_info = PlainLabel(Localized("pc_passwordmanagerview_manager_info"), 12, false);
  label_manager_name = PlainLabel(QString(), 16, true);
  label_manager_organization = PlainLabel(QString(), 12, false);

  // Needs all the widgets above, since it adds each of them to a layout.
  setupLayout(args);

  connect(button_select_mobile, &QToolButton::clicked, this, &FindPasswordViewUI::selectMobileResetClick);
  connect(button_select_manager, &QToolButton::clicked, this, &FindPasswordViewUI::selectManagerClick);
  connect(button_next, &QToolButton::clicked, this, &FindPasswordViewUI::goNextClick);
  connect(edit_check_account, &QLineEdit::textChanged, this, &FindPasswordViewUI::checkButtonNextNeedEnable);
  connect(edit_check_name, &QLineEdit::textChanged, this, &FindPasswordViewUI::checkButtonNextNeedEnable);

  // kNextStyle looks for this name, so it is set before the sheet.
  button_next->setObjectName("button_select_reset_password");
  button_next->setFont(getFontInPx(12, false));
  button_next->setStyleSheet(kNextStyle);

  const QString field_sheet = login_window::LineEditSheet();
  if (!field_sheet.isEmpty()) {
    edit_check_account->setStyleSheet(field_sheet);
    edit_check_name->setStyleSheet(field_sheet);
  }

  // Qt prefers a sheet set on a widget itself to an inherited one, so where both set a property,
  // kMobileStyle and kManagerStyle win over this sheet on the two buttons.
  setStyleSheet(QString("QToolButton#%1{background-color:#3296FA;border:none;border-radius:5px;color:white;"
                        "font-family:\"Microsoft Yahei\";%2}"
                        "QToolButton#disabled{background-color: rgb(220, 220, 220);}")
                    .arg(kWayButtonsId, getFontQss(14, false)));
  ViewHelper::groupWidgetIds({button_select_mobile, button_select_manager}, kWayButtonsId);
  ViewHelper::batSetCursor({button_next, button_select_mobile, button_select_manager}, Qt::PointingHandCursor);

  // The fields are empty and no textChanged has been sent yet, so the button's first state has to
  // be worked out by hand.
  checkButtonNextNeedEnable();
  goStep(FindModeUnknown, StepCheckInfo);
}

void FindPasswordViewUI::setupLayout(VariantPtr) {
  auto* check_info = new QVBoxLayout(page_check_info);
  check_info->setContentsMargins(0, 0, 0, 0);
  check_info->setSpacing(12);
  check_info->addSpacing(32);
  check_info->addWidget(edit_check_account, 0, Qt::AlignHCenter);
  check_info->addWidget(edit_check_name, 0, Qt::AlignHCenter);
  check_info->addStretch();

  auto* select_find_mode = new QVBoxLayout(page_select_find_mode);
  select_find_mode->setContentsMargins(0, 0, 0, 0);
  select_find_mode->setSpacing(0);
  select_find_mode->addSpacing(40);
  select_find_mode->addWidget(button_select_mobile, 0, Qt::AlignHCenter);
  select_find_mode->addSpacing(26);
  select_find_mode->addWidget(button_select_manager, 0, Qt::AlignHCenter);
  select_find_mode->addStretch();

  auto* mode_manager = new QVBoxLayout(page_mode_manager);
  mode_manager->setContentsMargins(0, 0, 0, 0);
  mode_manager->setSpacing(12);
  mode_manager->addSpacing(26);
  for (QLabel* label :
       {label_relate_account, label_account, label_manager_info, label_manager_name, label_manager_organization})
    mode_manager->addWidget(label, 0, Qt::AlignLeft);
  mode_manager->addSpacing(20);
  mode_manager->addStretch();

  // The order of the pages carries no meaning, since they are always selected by pointer.
  stacked_widget->addWidget(page_check_info);
  stacked_widget->addWidget(page_select_find_mode);
  stacked_widget->addWidget(page_mode_manager);
  stacked_widget->setCurrentWidget(page_check_info);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addSpacing(40);
  layout->addWidget(label_, 0, Qt::AlignHCenter);
  layout->addWidget(stacked_widget, 0, Qt::AlignHCenter);
  layout->addSpacing(2);
  layout->addWidget(button_next, 0, Qt::AlignHCenter);
  layout->addStretch();

  // Without a parent that has a layout, the widget is left unplaced and whoever made it has to
  // give it a geometry.
  if (parentWidget() && parentWidget()->layout())
    parentWidget()->layout()->addWidget(this);

  // Two keys one after the other, Enter then Return; neither alone.
  button_next->setShortcut(QKeySequence(Qt::Key_Enter, Qt::Key_Return));
}

void FindPasswordViewUI::resizeEvent(QResizeEvent* event) {
  // Measured on the parent when there is one: a parent 400 wide makes the fields and buttons 350
  // wide. The event's own size serves only a widget without a parent.
  const int width = (parentWidget() ? parentWidget()->width() : event->size().width()) - kSideMargins;
  stacked_widget->setMinimumSize(width, 100);
  ViewHelper::batSetFixWidth({label_account, edit_check_account, edit_check_name, label_manager_name, button_next,
                              button_select_mobile, button_select_manager, label_manager_organization},
                             width);
  ViewHelper::batSetFixHeight({button_next, button_select_mobile, button_select_manager}, kButtonHeight);
  ViewHelper::batSetFixHeight({label_manager_info, label_relate_account, label_manager_organization}, 18);
  ViewHelper::batSetFixHeight({label_, label_manager_name}, 24);
  label_account->setFixedHeight(40);
  QWidget::resizeEvent(event);
}

// Runs on each change of either field, including a clear() from code. One filled field is not
// enough, and placeholder text does not count as text.
void FindPasswordViewUI::checkButtonNextNeedEnable() {
  // Untrimmed: a field of spaces counts as filled.
  button_next->setEnabled(!edit_check_account->text().isEmpty() && !edit_check_name->text().isEmpty());
}

// Stores the mode and step before showing anything, so whatever runs from the show methods already
// sees the new state. A step outside the four cases is stored but changes nothing on screen.
void FindPasswordViewUI::goStep(int mode, int step) {
  mode_ = mode;
  step_ = step;
  switch (step) {
    case StepCheckInfo:
      showCheckInfoUI();
      break;
    case StepSelectFindMode:
      showSelectFindModeUI();
      break;
    case StepDoResetPassword:
      // Anything but the mobile mode gets the manager page, FindModeUnknown included.
      if (mode == FindModeMobile)
        showResetPasswordUI(mobileHandover());
      else
        showManagerUI();
      break;
    case StepDone:
      showDoneUI();
      break;
    default:
      break;
  }
}

// The area code and number are the ones getAccountDataDone stored last, so the handover can be
// repeated without asking the model again.
VariantPtr FindPasswordViewUI::mobileHandover() const {
  return std::make_shared<Variant>(Variant::Map{
      {"account", Variant(account)},
      {"area_code", Variant(area_code)},
      {"mobile", Variant(mobile_number)},
  });
}

void FindPasswordViewUI::showCheckInfoUI() {
  label_->setText(Localized("pc_loginview_forget_password"));
  label_->show();
  // Text and visibility are set anew each time, because the choice page hides the button and the
  // manager page turns it into "close".
  button_next->setText(Localized("pc_common_go_next"));
  button_next->show();
  stacked_widget->setCurrentWidget(page_check_info);
  stacked_widget->adjustSize();
}

void FindPasswordViewUI::showSelectFindModeUI() {
  label_->setText(Localized("pc_forgetpasswordview_find_password"));
  label_->show();
  // The two way buttons lead on from this page, so there is nothing for the next button to do.
  button_next->hide();
  // Both ways, whatever the check answered.
  stacked_widget->setCurrentWidget(page_select_find_mode);
}

void FindPasswordViewUI::showManagerUI() {
  label_->setText(Localized("pc_passwordmanagerview_contact_manager"));
  label_->show();
  button_next->setFixedHeight(kCloseHeight);
  button_next->show();
  button_next->setText(Localized("pc_common_close"));
  // Closing must work whatever the entry fields hold; with an empty field
  // checkButtonNextNeedEnable would have left the button disabled.
  button_next->setEnabled(true);
  stacked_widget->setCurrentWidget(page_mode_manager);
}

// Leaves this view for the modify-password view. The account is the text in the entry field; only
// the area code and the mobile number are read from `handover`.
void FindPasswordViewUI::showResetPasswordUI(VariantPtr handover) {
  login_window::SwitchTo(Variant::Map{
      {"target", Variant(static_cast<long>(login_view::kViewTypeModifyPassword))},
      {"account", Variant(Utf8(edit_check_account))},
      {"modify_mode", Variant("BySmsValidCode")},
      {"area_code", Variant(page_args::Text(handover, "area_code"))},
      {"mobile", Variant(page_args::Text(handover, "mobile"))},
  });
}

void FindPasswordViewUI::showDoneUI() {
  login_window::SwitchTo(login_view::kViewTypeLogin);
}

// Sends both fields exactly as typed. The same map serves the check, the account data and the
// manager info requests.
VariantPtr FindPasswordViewUI::accountRequest() const {
  return std::make_shared<Variant>(Variant::Map{
      {"account", Variant(Utf8(edit_check_account))},
      {"name", Variant(Utf8(edit_check_name))},
  });
}

// A direct call into the view's notify. Without a view the event is dropped and the click has no
// effect.
void FindPasswordViewUI::sendToView(int event, VariantPtr value) {
  if (View* view = getView())
    view->notify(event, value);
}

// What the button does depends on the step. On the first page it only asks for the check, and the
// page changes when the answer reaches setCheckInfoDone. In the mobile mode it repeats the
// handover; on the manager page it closes by way of StepDone, which switches to the login view.
// The choice page matches no branch.
void FindPasswordViewUI::goNextClick() {
  if (step_ == StepCheckInfo) {
    sendToView(find_password_view::kViewEventCheckInfo, accountRequest());
  } else if (step_ == StepDoResetPassword && mode_ == FindModeMobile) {
    showResetPasswordUI(mobileHandover());
  } else if (step_ == StepDoResetPassword && mode_ == FindModeManager) {
    goStep(FindModeManager, StepDone);
  }
}

void FindPasswordViewUI::selectMobileResetClick() {
  // Asks for the account data at once, without first reporting a mode; getAccountDataDone then
  // sets the mobile mode and moves on.
  sendToView(find_password_view::kViewEventGetAccountData, accountRequest());
}

void FindPasswordViewUI::selectManagerClick() {
  // Goes through the model and does not change the page here: the manager page opens once the
  // model's "mode" reaches setMode as "manager".
  sendToView(find_password_view::kViewEventSelectFindMode, std::make_shared<Variant>("manager"));
}

void FindPasswordViewUI::goBack() {
  // There is no step before the first one, so going back from it leaves for the login view.
  if (step_ == StepCheckInfo) {
    login_window::SwitchTo(login_view::kViewTypeLogin);
    return;
  }
  // Clearing a filled name sends textChanged, which disables the next button until a name is typed
  // again. The account stays, so only the name has to be entered anew.
  if (step_ == StepSelectFindMode)
    edit_check_name->clear();
  // Steps are walked by adding and subtracting one, here and in the "done" handlers, so their
  // values have to stay consecutive. From the manager page one step back is the choice page, and
  // the next one is the entry page.
  goStep(mode_, step_ - 1);
}

void FindPasswordViewUI::resetUI() {
  edit_check_account->clear();
  edit_check_name->clear();
  goStep(FindModeUnknown, StepCheckInfo);
}

// The arrival of the property is the signal; its values are not read. From the entry page the next
// step is the choice page.
void FindPasswordViewUI::setCheckInfoDone(VariantPtr, VariantPtr) {
  goStep(mode_, step_ + 1);
}

// From the reset step this reaches StepDone, and so the login view.
void FindPasswordViewUI::setPasswordDone(VariantPtr, VariantPtr) {
  goStep(mode_, step_ + 1);
}

void FindPasswordViewUI::getAccountDataDone(VariantPtr, VariantPtr new_value) {
  // Stored before goStep, because mobileHandover reads these members on the way to the next view.
  // A null answer keeps the earlier values and still moves on.
  if (new_value) {
    area_code = page_args::Text(new_value, "area_code");
    mobile_number = page_args::Text(new_value, "mobile");
  }
  goStep(FindModeMobile, StepDoResetPassword);
}

void FindPasswordViewUI::setMode(VariantPtr, VariantPtr new_value) {
  // asConstString below needs text, so anything else is ignored, as is a word other than the two
  // known ones.
  if (!new_value || !new_value->isString())
    return;
  const std::string& way = new_value->asConstString();
  if (way == "mobile") {
    // The step does not change yet; that waits for getAccountDataDone.
    sendToView(find_password_view::kViewEventGetAccountData, accountRequest());
  } else if (way == "manager") {
    // The page is shown before its data is requested, so the names appear when setManagerInfo gets
    // the answer.
    goStep(FindModeManager, StepDoResetPassword);
    sendToView(find_password_view::kViewEventUpdateManagerInfo, accountRequest());
  }
}

void FindPasswordViewUI::setManagerInfo(VariantPtr, VariantPtr new_value) {
  // The account comes from the entry field; only the manager's name and organisation come from the
  // answer.
  label_account->setText(edit_check_account->text());
  label_manager_name->setText(QString::fromStdString(page_args::Text(new_value, "manager")));
  label_manager_organization->setText(QString::fromStdString(page_args::Text(new_value, "org")));
}

void FindPasswordViewUI::setError(VariantPtr, VariantPtr new_value) {
  // Mode and step stay as they are, so the user remains on the page and can correct the entry or
  // try again.
  login_window::ShowResultToast(new_value);
}

QWidget* FindPasswordView::getWidget() {
  return ui_;
}

QWidget* FindPasswordView::getContainer() {
  // ui_ can be null, for one before create has built it.
  return ui_ ? ui_->parentWidget() : nullptr;
}

void FindPasswordView::bind(ViewModelPtr view_model) {
  View::bind(view_model);
  // Weak, so that the handlers kept by the model do not keep the view alive. It is empty unless a
  // shared_ptr already owns the view, so bind cannot be called from a constructor.
  const std::weak_ptr<View> weak = weak_from_this();
  // Each handler is given the address of the ui_ member and not its present value. That address is
  // good only as long as the view lives, which is why the weak pointer goes with it.
  view_model->bind("check_info_done", login_window::ForwardTo(weak, &ui_, &FindPasswordViewUI::setCheckInfoDone));
  view_model->bind("get_account_data_done",
                   login_window::ForwardTo(weak, &ui_, &FindPasswordViewUI::getAccountDataDone));
  view_model->bind("reset_password_done", login_window::ForwardTo(weak, &ui_, &FindPasswordViewUI::setPasswordDone));
  view_model->bind("mode", login_window::ForwardTo(weak, &ui_, &FindPasswordViewUI::setMode));
  view_model->bind("manager_info", login_window::ForwardTo(weak, &ui_, &FindPasswordViewUI::setManagerInfo));
  view_model->bind("error", login_window::ForwardTo(weak, &ui_, &FindPasswordViewUI::setError));
}

void FindPasswordView::create(VariantPtr args) {
  // A widget that already exists is kept, along with its fields and step.
  if (!ui_)
    ui_ = login_window::BuildInContent<FindPasswordViewUI>(*this, args);
  // Bound first and activated second, so that what the model reports on activation finds its
  // handlers. Without a model the widget still exists, but notify drops its requests.
  if (ViewModelPtr model = ViewModeFactory::Instance().createObject("FindPasswordViewModel")) {
    bind(model);
    model->activate();
  }
}

void FindPasswordView::show() {
  if (ui_)
    ui_->show();
}

void FindPasswordView::show(VariantPtr args) {
  if (!ui_)
    return;
  // The reset comes before the look at "src", so with both given the fields are cleared and the
  // choice page still wins. With neither, the page appears as it was left.
  if (page_args::Bool(args, "reset_ui"))
    ui_->resetUI();
  int64_t source = 0;
  // Coming back from the modify-password view lands on the choice of ways, with the mode
  // forgotten, and not on the entry page.
  if (page_args::ReadInt(args, "src", &source, page_args::kIntegers) && source == login_view::kViewTypeModifyPassword)
    ui_->goStep(FindPasswordViewUI::FindModeUnknown, FindPasswordViewUI::StepSelectFindMode);
  ui_->show();
}

void FindPasswordView::hide() {
  if (ui_)
    ui_->hide();
}

void FindPasswordView::dispose() {
  DeleteScreen(ui_);
}

void FindPasswordView::notify(int event, VariantPtr args) {
  // Handled before the model is looked up, so going back works without one too.
  if (event == base_event::kViewEventGoBackWindow) {
    if (ui_)
      ui_->goBack();
    return;
  }
  ViewModelPtr model = viewModel();
  if (!model)
    return;
  // Each request of the widget maps to one action of the model, with its arguments passed on
  // unchanged; other events are ignored.
  switch (event) {
    case find_password_view::kViewEventSelectFindMode:
      model->action(find_password_view_mode::kActionSelectFindMode, args);
      break;
    case find_password_view::kViewEventCheckInfo:
      model->action(find_password_view_mode::kActionCheckUserInfo, args);
      break;
    case find_password_view::kViewEventGetAccountData:
      model->action(find_password_view_mode::kActionGetAccountData, args);
      break;
    case find_password_view::kViewEventResetPassword:
      model->action(find_password_view_mode::kActionResetPassword, args);
      break;
    case find_password_view::kViewEventUpdateManagerInfo:
      model->action(find_password_view_mode::kActionUpdateManagerInfo, args);
      break;
    default:
      break;
  }
}

// The pages are plain frames inside the one widget, so there are no child views to look up by
// name.
View* FindPasswordView::getChild(std::string) {
  return nullptr;
}

QWidget* FindPasswordView::getChildContainer(std::string) {
  return nullptr;
}

QWidget* FindPasswordView::getChildWidget(std::string) {
  return nullptr;
}

}  // namespace client_zell
