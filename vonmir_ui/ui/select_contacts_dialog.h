// The contact picker "SelectContactsDialog" of the dialog container: one frameless 780 x 640 window in the
// process showing a web picker page. Whoever opens it gets one answer per opening: the value the page resolved
// (the very object the page host made) or null when the user closed it or the page resolved with nothing.
// UI thread only.
#ifndef VONMIR_UI_UI_SELECT_CONTACTS_DIALOG_H_
#define VONMIR_UI_UI_SELECT_CONTACTS_DIALOG_H_

#include <cstdint>
#include <string>

#include <QPointer>

#include "include/internal/cef_ptr.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/ui/dialog.h"

namespace client_zell {

class ToastUI;
class ZVCefView;

namespace select_contacts_dialog {
enum view_event {
  kViewEventSetBrowserData = base_dialog::kViewEventDialogEnd,  // 1014 the page's selection, possibly null
};
}  // namespace select_contacts_dialog

class SelectContactsDialogUI : public DialogUI {
  Q_OBJECT

 public:
  static constexpr int kWidth = 780;
  static constexpr int kHeight = 640;

  explicit SelectContactsDialogUI(QWidget* parent);
  // Unbinds its page handler and lets the page go.
  ~SelectContactsDialogUI() override;

  void setupUi(VariantPtr args) override;
  void setupLayout(VariantPtr args) override;
  // Loads the UTF-8 `url`, making the page host on the first call (the name is the system's own).
  void navigatge(const std::string& url);
  // {"message", "messageType", optional "show_delay_ms", "hide_delay_ms"} inside the dialog.
  void showToast(VariantPtr toast);
  void hideToast();

  // Null until the first navigation.
  ZVCefView* page() const { return cef_widget_.get(); }
  ToastUI* toast() const { return view_toast; }

 private:
  void cefHandlerEvent(const std::string& name, VariantPtr value);
  uint64_t token() const { return reinterpret_cast<uint64_t>(this); }

  CefRefPtr<ZVCefView> cef_widget_;
  ToastUI* view_toast = nullptr;
};

class SelectContactsDialog : public BaseQtDialogView {
 public:
  SelectContactsDialog();
  // Drops a held callback uncalled. The window lives to the end of the process unless disposed of.
  ~SelectContactsDialog() override;

  QWidget* getWidget() override;
  // None: the dialog is a top-level window.
  QWidget* getContainer() override;
  // The window and the view-model "SelectContactsViewModel" once; later calls do nothing. The view must be
  // owned by a shared pointer.
  void create(VariantPtr args) override;
  // Hides the window, sends the page to "about:blank", then hands a held callback the kept selection once.
  void hide() override;
  // Deletes the window.
  void dispose() override;
  // 1001 forgets the selection and hides; 1014 keeps the value (the same object) and hides.
  void notify(int event, VariantPtr value) override;
  // Application-modal over "MainView", the selection forgotten, titled "window_title", loading "url". A
  // callback still held from an earlier opening is answered null first.
  void doModal(VariantPtr args, AlertCallback callback) override;
  // The same without modality, centred on the desktop, keeping the selection.
  void showDialog(VariantPtr args, AlertCallback callback) override;

  SelectContactsDialogUI* ui() const { return dialog_.data(); }

 private:
  void open(VariantPtr args, bool modal, AlertCallback callback);

  AlertCallback callback_;
  VariantPtr browser_data_;
  QPointer<SelectContactsDialogUI> dialog_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SELECT_CONTACTS_DIALOG_H_
