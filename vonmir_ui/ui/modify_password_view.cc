/*
 * Joins the change-password form to a view-model for two hosts: a screen inside the login window
 * and a dialog over the main window. In both, create() builds the form on its first call, then
 * makes a view-model and binds it before activating it. From then on the form's events go through
 * notify() to the view-model as actions, and the view-model's properties come back to the form's
 * handlers. Until create() has built the form, the show, hide and open calls do nothing.
 */
#include "vonmir_ui/ui/modify_password_view.h"

#include <utility>

#include <QString>

#include "base/logging.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/modify_password_view_model.h"
#include "vonmir_ui/ui/login_window_common.h"
#include "vonmir_ui/ui_base/delete_screen.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {
namespace {

constexpr char kViewModelName[] = "ModifyPasswordViewModel";
constexpr char kMainViewPath[] = "MainView";
// Used for both x and y, so the form's top left corner lies 5 pixels left of and above its
// parent's origin.
constexpr int kOffsetInLoginWindow = -5;

// `ui` is the address of the host's own pointer, good only while the host lives, so a weak
// reference to the host travels with it. `model` must not be null.
void BindForm(View& view, const ViewModelPtr& model, ModifyPasswordDialogUI* const* ui) {
  const std::weak_ptr<View> weak = view.weak_from_this();
  model->bind("reset_password_done", login_window::ForwardTo(weak, ui, &ModifyPasswordDialogUI::resetPasswordDone));
  model->bind("verify_sms_code_done", login_window::ForwardTo(weak, ui, &ModifyPasswordDialogUI::verifySmsCodeDone));
  model->bind("error", login_window::ForwardTo(weak, ui, &ModifyPasswordDialogUI::setError));
}

// The bind call is virtual and lands in the host's override, which hooks up the form's handlers.
// It comes before activate() so that a property set during activation finds them in place. When
// the factory returns nothing, the form is still usable on screen, but without a view-model from
// an earlier call its events are dropped.
void MakeViewModel(View& view) {
  if (ViewModelPtr model = ViewModeFactory::Instance().createObject(kViewModelName)) {
    view.bind(model);
    model->activate();
  }
}

// Events other than these two end here without an action.
void PassToViewModel(const ViewModelPtr& model, int event, VariantPtr args) {
  if (!model)
    return;
  if (event == modify_password_dialog::kViewEventResetPassword)
    model->action(modify_password_view_mode::kActionResetPassword, std::move(args));
  else if (event == modify_password_dialog::kViewEventSendSmsValidCode)
    model->action(modify_password_view_mode::kActionSendSmsValidCode, std::move(args));
}

}  // namespace

ModifyPasswordView::~ModifyPasswordView() = default;

QWidget* ModifyPasswordView::getWidget() {
  return ui_;
}

QWidget* ModifyPasswordView::getContainer() {
  return ui_ ? ui_->parentWidget() : nullptr;
}

void ModifyPasswordView::bind(ViewModelPtr view_model) {
  View::bind(view_model);
  BindForm(*this, view_model, &ui_);
}

void ModifyPasswordView::create(VariantPtr args) {
  if (!ui_) {
    BaseQtView* window = getParentQt();
    ui_ = new ModifyPasswordDialogUI(window ? window->getChildContainer("Content") : nullptr);
    // The form gets only a weak reference to its host, so the two do not keep each other alive.
    ui_->createQt(weak_from_this(), args);
    // Back to the password screen; what was typed and a running countdown stay for a return.
    ui_->SetCancelClickHander([] { login_window::SwitchTo(login_view::kViewTypeLogin); });
    // Replaces the whole set of flags. Qt hides a widget when its flags change, so show() has to
    // come after this.
    ui_->setWindowFlags(Qt::FramelessWindowHint);
    ui_->move(kOffsetInLoginWindow, kOffsetInLoginWindow);
    ui_->show();
  }
  MakeViewModel(*this);
}

void ModifyPasswordView::show() {
  if (!ui_)
    return;
  ui_->ShowTitle(false);
  ui_->showNormal();
}

void ModifyPasswordView::show(VariantPtr args) {
  // Shared by every instance: a value with another mode keeps the one named last.
  static ModifyPasswordDialogUI::ModifyMode last_mode = ModifyPasswordDialogUI::ModifyModeOrgPassword;
  if (!ui_)
    return;
  // The switch value names the account, mode and masked number; it never holds a password or code.
  LOG(INFO) << "ModifyPasswordView show " << (args ? args->dump() : std::string());
  // Set on every call, whereas the dialog's open() first tests that an account was given.
  ui_->SetAccount(Qt8(page_args::Text(args, "account")));
  const std::string mode = page_args::Text(args, "modify_mode");
  if (mode == "ByOldPassword") {
    last_mode = ModifyPasswordDialogUI::ModifyModeOrgPassword;
  } else if (mode == "BySmsValidCode") {
    last_mode = ModifyPasswordDialogUI::ModifyModeMobile;
    ui_->SetMobile(Qt8(page_args::Text(args, "area_code")), Qt8(page_args::Text(args, "mobile")));
  }
  // For example, "BySmsValidCode" followed by a value without a mode shows the mobile page again,
  // and SetMobile is not called the second time.
  ui_->SetModifyMode(last_mode);
  ui_->ShowTitle(false);
  ui_->showNormal();
}

void ModifyPasswordView::hide() {
  if (!ui_)
    return;
  // What was typed stays for a return to this screen; it stays masked meanwhile.
  ui_->maskPasswords();
  ui_->hide();
}

void ModifyPasswordView::dispose() {
  DeleteScreen(ui_);
}

void ModifyPasswordView::notify(int event, VariantPtr args) {
  PassToViewModel(viewModel(), event, std::move(args));
}

View* ModifyPasswordView::getChild(std::string) {
  return nullptr;
}

QWidget* ModifyPasswordView::getChildContainer(std::string) {
  return nullptr;
}

QWidget* ModifyPasswordView::getChildWidget(std::string) {
  return nullptr;
}

// The shared pointer must exist before create() runs, because create() calls weak_from_this(),
// which would be empty on an object no shared pointer owns.
std::shared_ptr<ModifyPasswordDialog> ModifyPasswordDialog::Make() {
  auto dialog = std::make_shared<ModifyPasswordDialog>();
  dialog->create(nullptr);
  return dialog;
}

ModifyPasswordDialog::~ModifyPasswordDialog() = default;

QWidget* ModifyPasswordDialog::getWidget() {
  return ui_;
}

QWidget* ModifyPasswordDialog::getContainer() {
  return ui_ ? ui_->parentWidget() : nullptr;
}

void ModifyPasswordDialog::bind(ViewModelPtr view_model) {
  View::bind(view_model);
  BindForm(*this, view_model, &ui_);
}

void ModifyPasswordDialog::create(VariantPtr args) {
  if (!ui_) {
    // Opened from the main window's menu only; without a main window the form has no parent.
    View* main = View::getViewFromPath(kMainViewPath);
    ui_ = new ModifyPasswordDialogUI(main ? main->getWidget() : nullptr);
    ui_->createQt(weak_from_this(), args);
    ModifyPasswordDialogUI* form = ui_;
    // Stays inside the first-time branch: handlers add up, so a repeated create() would otherwise
    // make one click close the form twice. The handler captures the form, not the host, and
    // belongs to the form's own button.
    ui_->SetCancelClickHander([form] { form->CloseWindow(); });
  }
  MakeViewModel(*this);
}

void ModifyPasswordDialog::show() {
  if (ui_)
    ui_->show();
}

void ModifyPasswordDialog::hide() {
  if (ui_)
    ui_->hide();
}

void ModifyPasswordDialog::dispose() {
  DeleteScreen(ui_);
}

void ModifyPasswordDialog::notify(int event, VariantPtr args) {
  PassToViewModel(viewModel(), event, std::move(args));
}

View* ModifyPasswordDialog::getChild(std::string) {
  return nullptr;
}

void ModifyPasswordDialog::doModal(VariantPtr args, AlertCallback) {
  open(std::move(args), Qt::ApplicationModal);
}

void ModifyPasswordDialog::showDialog(VariantPtr args, AlertCallback) {
  open(std::move(args), Qt::NonModal);
}

void ModifyPasswordDialog::open(VariantPtr args, Qt::WindowModality modality) {
  if (!ui_)
    return;
  // A missing account, or one that is not a string, leaves the earlier one in the form.
  if (args && args->isMap() && args->has("account") && args->at("account").isString())
    ui_->SetAccount(QString::fromStdString(args->at("account").asConstString()));
  ui_->SetModifyMode(ModifyPasswordDialogUI::ModifyModeOrgPassword);
  // Set before showing, since Qt does not apply a new modality to a window already visible.
  ui_->setWindowModality(modality);
  // showNormal() also brings back a window that was minimized or maximized.
  if (modality == Qt::NonModal)
    ui_->showNormal();
  else
    ui_->show();
  ui_->showProperly(nullptr);
}

QWidget* ModifyPasswordDialog::getChildContainer(std::string) {
  return nullptr;
}

QWidget* ModifyPasswordDialog::getChildWidget(std::string) {
  return nullptr;
}

// Lasts only until the next doModal() or showDialog(), as open() puts the old-password page back.
void ModifyPasswordDialog::SetModifyMode(ModifyPasswordDialogUI::ModifyMode mode) {
  if (ui_)
    ui_->SetModifyMode(mode);
}

void ModifyPasswordDialog::SetTitleVisible(bool visible) {
  if (ui_)
    ui_->setTitleVisible(visible);
}

}  // namespace client_zell
