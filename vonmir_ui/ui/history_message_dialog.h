// The chat history dialog, "HistoryMessageDialog" of the dialog container: one 800 x 600 window in the process
// with the client's title bar and a page below it, the history page of a conversation. A message the user picks
// there ("active_conv") goes to the view-model "HistoryMessageDialogViewModel", which opens it in the main
// window; the dialog then closes. Every opening is answered once, with null, when the dialog hides while its
// callback is held. UI thread only.
#ifndef VONMIR_UI_UI_HISTORY_MESSAGE_DIALOG_H_
#define VONMIR_UI_UI_HISTORY_MESSAGE_DIALOG_H_

#include <cstdint>
#include <string>

#include <QPointer>

#include "include/internal/cef_ptr.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/ui/dialog.h"

namespace client_zell {

class ZVCefView;

namespace history_message_dialog {
enum view_event {
  kViewEventSwitchConversation = base_dialog::kViewEventDialogEnd,  // 1014 the page's "active_conv" payload
};
}  // namespace history_message_dialog

class HistoryMessageDialogUI : public DialogUI {
  Q_OBJECT

 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;

  explicit HistoryMessageDialogUI(QWidget* parent);
  // Unbinds its page handler and lets the page go.
  ~HistoryMessageDialogUI() override;

  void setupUi(VariantPtr args) override;
  void setupLayout(VariantPtr args) override;
  // Loads the UTF-8 `url` in the page (the name is the system's own).
  void navigatge(const std::string& url);

  ZVCefView* page() const { return cef_widget_.get(); }

 private:
  void cefHandlerEvent(const std::string& name, VariantPtr value);
  uint64_t token() const { return reinterpret_cast<uint64_t>(this); }

  CefRefPtr<ZVCefView> cef_widget_;
};

class HistoryMessageDialog : public BaseQtDialogView {
 public:
  HistoryMessageDialog();
  // Drops a held callback uncalled. The window lives to the end of the process unless disposed of: a container
  // let go during exit must not reach Qt.
  ~HistoryMessageDialog() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  // The window and the view-model once; later calls do nothing.
  void create(VariantPtr args) override;
  // Hides the window, then answers a held callback once with null.
  void hide() override;
  // Deletes the window.
  void dispose() override;
  // 1001 hides; 1014 hands the pick to the view-model, then hides.
  void notify(int event, VariantPtr value) override;
  // Both replace a held callback without calling it, show the window 800 x 600 centred on the desktop with the
  // title "window_title", and load "url".
  void doModal(VariantPtr args, AlertCallback callback) override;
  void showDialog(VariantPtr args, AlertCallback callback) override;

  HistoryMessageDialogUI* ui() const { return dialog_.data(); }

 private:
  void open(VariantPtr args, Qt::WindowModality modality, AlertCallback callback);

  AlertCallback callback_;
  QPointer<HistoryMessageDialogUI> dialog_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_HISTORY_MESSAGE_DIALOG_H_
