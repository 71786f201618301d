/*
 * Shows a web page in a dialog and answers the opener with the data the page sends back. doModal
 * and showDialog both lead to open, which stores the callback, places the window and navigates.
 * The page's "set_browser_data" event passes through the view's notify to hide, which gives
 * browser_data_ to the callback; a close event takes the same path with null. create has to run
 * first, and the dialog and its page widget are then reused from one opening to the next.
 */
#include "vonmir_ui/ui/select_contacts_dialog.h"

#include <memory>
#include <utility>

#include <QApplication>
#include <QDesktopWidget>
#include <QLayout>

#include "base/logging.h"
#include "utility/string_helper.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_ui/ui/cef_view.h"
#include "vonmir_ui/ui/page_popup_support.h"
#include "vonmir_ui/ui/toast.h"

namespace client_zell {

namespace {

constexpr char kBlankPage[] = "about:blank";
constexpr char kMainView[] = "MainView";
constexpr char kViewModel[] = "SelectContactsViewModel";
constexpr char kSetBrowserData[] = "set_browser_data";
constexpr char kShowViewToast[] = "show_view_toast";

}  // namespace

SelectContactsDialogUI::SelectContactsDialogUI(QWidget* parent) : DialogUI(parent) {
  view_toast = new ToastUI(this);
}

SelectContactsDialogUI::~SelectContactsDialogUI() {
  ReleasePageWidget(cef_widget_, token());
}

void SelectContactsDialogUI::setupUi(VariantPtr args) {
  DialogUI::setupUi(args);
  setupLayout(VariantPtr());
  resize(kWidth, kHeight);
  setEnableResize(false);
  setEnableGoback(false);
  setEnableMinimize(false);
  setEnableMaxmize(false);
}

void SelectContactsDialogUI::setupLayout(VariantPtr args) {
  DialogUI::setupLayout(args);
}

void SelectContactsDialogUI::navigatge(const std::string& url) {
  // The page widget is made on the first call only; later calls, including the one from hide with
  // the blank page, just change its address.
  if (cef_widget_) {
    cef_widget_->Navigate(utility::UTF8ToWide(url));
    return;
  }
  cef_widget_ = MakePopupPage(frame_content_, url);
  BindPageEvents(cef_widget_.get(), this, &SelectContactsDialogUI::cefHandlerEvent);
  // frame_content_ must already have its layout here, so the first navigation has to come after
  // setupUi.
  frame_content_->layout()->addWidget(cef_widget_.get());
  frame_content_->layout()->update();
  update();
}

void SelectContactsDialogUI::showToast(VariantPtr toast) {
  view_toast->showToast(toast);
}

void SelectContactsDialogUI::hideToast() {
  view_toast->hide();
}

void SelectContactsDialogUI::cefHandlerEvent(const std::string& name, VariantPtr value) {
  if (name == kSetBrowserData) {
    if (View* view = getView())
      view->notify(select_contacts_dialog::kViewEventSetBrowserData, value);
    return;
  }
  if (name == kShowViewToast) {
    // Missing or odd keys read as 0 and "": nothing may throw out of the page host's dispatch.
    Variant::Map toast;
    // The page's keys are renamed for the toast: {"type": 1, "text": "Full"} becomes
    // {"messageType": 1, "message": "Full"}.
    toast["messageType"] = Variant(static_cast<long>(page_args::Int(value, "type")));
    toast["message"] = Variant(page_args::Text(value, "text"));
    showToast(std::make_shared<Variant>(toast));
  }
}

SelectContactsDialog::SelectContactsDialog() = default;

SelectContactsDialog::~SelectContactsDialog() {
  callback_ = nullptr;
}

QWidget* SelectContactsDialog::getWidget() {
  return dialog_;
}

QWidget* SelectContactsDialog::getContainer() {
  return dialog_ ? dialog_->parentWidget() : nullptr;
}

void SelectContactsDialog::create(VariantPtr args) {
  if (dialog_)
    return;
  // With no Qt parent to delete it, the dialog lives until dispose.
  dialog_ = new SelectContactsDialogUI(nullptr);
  dialog_->createQt(std::weak_ptr<View>(shared_from_this()), args);
  ViewModelPtr view_model = ViewModeFactory::Instance().createObject(kViewModel);
  if (!view_model) {
    LOG(ERROR) << "SelectContactsDialog::create: no " << kViewModel;
    // The dialog stays built without a view-model, and open still works, since it tests only
    // dialog_.
    return;
  }
  bind(view_model);
}

void SelectContactsDialog::dispose() {
  delete dialog_.data();
}

void SelectContactsDialog::hide() {
  if (dialog_) {
    dialog_->hide();
    // Unloads the finished content but keeps the page widget for the next opening.
    dialog_->navigatge(kBlankPage);
  }
  if (!callback_)
    return;
  // Taken out and cleared before the call, because the callback may open the dialog again, and
  // open would then answer the same opener a second time with null. The explicit null is needed as
  // a moved-from function need not be empty. A second hide finds no callback and answers nobody.
  AlertCallback callback = std::move(callback_);
  callback_ = nullptr;
  callback(browser_data_);
}

void SelectContactsDialog::notify(int event, VariantPtr value) {
  switch (event) {
    case base_event::kViewEventCloseWindow:
      // Cleared before hide, which passes this value on, so a close never delivers an earlier
      // selection.
      browser_data_ = nullptr;
      hide();
      break;
    case select_contacts_dialog::kViewEventSetBrowserData:
      browser_data_ = std::move(value);
      hide();
      break;
    default:
      break;
  }
}

void SelectContactsDialog::doModal(VariantPtr args, AlertCallback callback) {
  open(args, true, std::move(callback));
}

void SelectContactsDialog::showDialog(VariantPtr args, AlertCallback callback) {
  open(args, false, std::move(callback));
}

void SelectContactsDialog::open(VariantPtr args, bool modal, AlertCallback callback) {
  // Every opener is answered once: the one this opening replaces gets null, as for a close.
  if (callback_) {
    AlertCallback replaced = std::move(callback_);
    callback_ = nullptr;
    replaced(VariantPtr());
  }
  callback_ = std::move(callback);
  if (modal)
    browser_data_ = nullptr;
  if (!dialog_)
    return;
  const Qt::WindowModality modality = modal ? Qt::ApplicationModal : Qt::NonModal;
  // Modality takes effect on the next show only.
  if (dialog_->windowModality() != modality) {
    // Only the widget may be hidden here: the view's own hide would answer the callback that was
    // stored just above.
    dialog_->QWidget::hide();
    dialog_->setWindowModality(modality);
  }
  // Comes before the placement, which computes from the dialog's current size.
  dialog_->resize(SelectContactsDialogUI::kWidth, SelectContactsDialogUI::kHeight);
  if (modal) {
    View* main = View::getViewFromPath(kMainView);
    dialog_->move(DialogUI::getProperPos(main ? main->getWidget() : nullptr, dialog_.data()).topLeft());
  } else {
    const QRect desktop = QApplication::desktop()->geometry();
    // Centres on the whole desktop: at 1920 x 1080, a dialog of 600 x 500 would go to (660, 290).
    dialog_->move((desktop.width() - dialog_->width()) / 2, (desktop.height() - dialog_->height()) / 2);
  }
  dialog_->setWindowState(Qt::WindowActive);
  dialog_->showNormal();
  dialog_->raise();
  dialog_->setTitle(page_args::Text(args, "window_title"));
  // Needed at each opening, because hide leaves the page blank.
  dialog_->navigatge(page_args::Text(args, "url"));
}

}  // namespace client_zell
