/*
 * Runs one reusable dialog around an embedded web page. create() builds the window on a blank page
 * and binds the view-model; doModal() and showDialog() both pass through open(), which stores the
 * callback, shows the window and then loads the address. A pick in the page travels back through
 * cefHandlerEvent() to notify(), which passes it on and hides the dialog. hide() is the place
 * where the stored callback is answered.
 */
#include "vonmir_ui/ui/history_message_dialog.h"

#include <memory>
#include <utility>

#include <QApplication>
#include <QLayout>

#include "base/logging.h"
#include "include/cef_app.h"
#include "utility/string_helper.h"
#include "vonmir_mvvm/ui_vm/history_message_dialog_view_model.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_ui/ui/cef_view.h"
#include "vonmir_ui/ui/page_popup_support.h"
#include "vonmir_ui/ui/window_fit.h"

namespace client_zell {

namespace {

constexpr char kBlankPage[] = "about:blank";
constexpr char kActiveConv[] = "active_conv";
constexpr char kViewModel[] = "HistoryMessageDialogViewModel";

}  // namespace

HistoryMessageDialogUI::HistoryMessageDialogUI(QWidget* parent) : DialogUI(parent) {}

HistoryMessageDialogUI::~HistoryMessageDialogUI() {
  ReleasePageWidget(cef_widget_, token());
}

void HistoryMessageDialogUI::setupUi(VariantPtr args) {
  DialogUI::setupUi(args);
  setEnableGoback(false);

  // On a first run cef_widget_ is still null; on a repeat the earlier page is let go before the
  // pointer is overwritten.
  ReleasePageWidget(cef_widget_, token());
  cef_widget_ = MakePopupPage(frame_content_, kBlankPage);
  setupLayout(args);
  resize(kWidth, kHeight);
  setEnableResize(false);
  BindPageEvents(cef_widget_.get(), this, &HistoryMessageDialogUI::cefHandlerEvent);
  setEnableGoback(false);
  // The page's browser gets under way before the first opening.
  CefDoMessageLoopWork();
  // Pending Qt events are handled inside this call, so slots of other windows can run before
  // setupUi() returns.
  QApplication::processEvents();
}

void HistoryMessageDialogUI::setupLayout(VariantPtr args) {
  DialogUI::setupLayout(args);
  frame_content_->layout()->addWidget(cef_widget_.get());
}

void HistoryMessageDialogUI::navigatge(const std::string& url) {
  if (cef_widget_)
    cef_widget_->Navigate(utility::UTF8ToWide(url));
}

void HistoryMessageDialogUI::cefHandlerEvent(const std::string& name, VariantPtr value) {
  if (name != kActiveConv)
    return;
  if (View* view = getView())
    view->notify(history_message_dialog::kViewEventSwitchConversation, value);
}

HistoryMessageDialog::HistoryMessageDialog() = default;

HistoryMessageDialog::~HistoryMessageDialog() {
  callback_ = nullptr;
}

QWidget* HistoryMessageDialog::getWidget() {
  return dialog_;
}

QWidget* HistoryMessageDialog::getContainer() {
  return dialog_ ? dialog_->parentWidget() : nullptr;
}

void HistoryMessageDialog::create(VariantPtr args) {
  if (dialog_)
    return;
  dialog_ = new HistoryMessageDialogUI(nullptr);
  dialog_->createQt(std::weak_ptr<View>(shared_from_this()), args);
  ViewModelPtr view_model = ViewModeFactory::Instance().createObject(kViewModel);
  if (!view_model) {
    LOG(ERROR) << "HistoryMessageDialog::create: no " << kViewModel;
    return;
  }
  bind(view_model);
  activate();
}

void HistoryMessageDialog::dispose() {
  // The QPointer turns null by itself here, so getWidget() then answers null and a later create()
  // builds a new window.
  delete dialog_.data();
}

void HistoryMessageDialog::hide() {
  if (dialog_)
    dialog_->hide();
  if (!callback_)
    return;
  // The callback leaves the member before it runs. One that opens the dialog again stores its
  // successor in callback_, and that one stays held; a nested hide() finds nothing to answer
  // twice.
  AlertCallback callback = std::move(callback_);
  callback_ = nullptr;
  callback(VariantPtr());
}

void HistoryMessageDialog::notify(int event, VariantPtr value) {
  switch (event) {
    case base_event::kViewEventCloseWindow:
      hide();
      break;
    case history_message_dialog::kViewEventSwitchConversation:
      // The view-model gets the pick before hide() answers the opener.
      if (ViewModelPtr model = viewModel())
        model->action(history_message_dialog_view_mode::kActionSwitchConversation, value);
      hide();
      break;
    default:
      break;
  }
}

void HistoryMessageDialog::doModal(VariantPtr args, AlertCallback callback) {
  open(args, Qt::ApplicationModal, std::move(callback));
}

void HistoryMessageDialog::showDialog(VariantPtr args, AlertCallback callback) {
  open(args, Qt::NonModal, std::move(callback));
}

void HistoryMessageDialog::open(VariantPtr args, Qt::WindowModality modality, AlertCallback callback) {
  callback_ = std::move(callback);
  if (!dialog_)
    return;
  dialog_->resize(HistoryMessageDialogUI::kWidth, HistoryMessageDialogUI::kHeight);
  CentreOnDesktop(dialog_);
  // Modality takes effect on the next show only.
  if (dialog_->windowModality() != modality) {
    // This is the widget's own hide(), not the view's, so the callback stored a few lines above
    // stays held while the modality changes.
    dialog_->hide();
    dialog_->setWindowModality(modality);
  }
  dialog_->setWindowState(Qt::WindowActive);
  dialog_->showNormal();
  dialog_->raise();
  dialog_->setTitle(page_args::Text(args, "window_title"));
  dialog_->navigatge(page_args::Text(args, "url"));
}

}  // namespace client_zell
