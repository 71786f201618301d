// The client's one message box, the dialog "MsgBoxDialog": a title, a text, up to two buttons, and optionally a
// text field (prompt) or a list of choices (action sheet). Callers fill a map and call doModal or showDialog
// with a callback, which receives the answer map, or an empty value when the box is closed or hidden without
// a button. Callers share the one box, so a style or choice list the input leaves out carries over. UI thread
// only.
#ifndef VONMIR_UI_UI_MSG_BOX_DIALOG_H_
#define VONMIR_UI_UI_MSG_BOX_DIALOG_H_

#include <cstdint>
#include <functional>
#include <string>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/ui/dialog.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace client_zell {

namespace msg_box_dialog {
enum view_event {
  // The widget hands its answer to the view.
  kViewEventSetResult = base_dialog::kViewEventDialogEnd,
};
}  // namespace msg_box_dialog

// Asks `content` under `title` in the one message box, with 确定 and 取消; `confirmed` runs only after 确定.
// The answer comes later: `confirmed` must hold what it reaches weakly.
void AskToConfirm(const std::string& title, const std::string& content, std::function<void()> confirmed);

class MsgBoxDialogUI : public DialogUI {
  Q_OBJECT

 public:
  explicit MsgBoxDialogUI(QWidget* parent);
  ~MsgBoxDialogUI() override;

  void setupUi(VariantPtr args) override;
  void setupLayout(VariantPtr args) override;

  // "normal", "prompt", "actionsheet", "tips", or any other value.
  void setStylePattern(const std::string& style);
  // The choices of "other_buttons", none chosen.
  void setActionSheets(VariantPtr input);
  void setContent(VariantPtr input);
  void clearPrompt();

 public slots:
  void leftButtonClick();
  void rightButtonClick();

 protected:
  // However the box is hidden, the view delivers the answer (empty without a button).
  void hideEvent(QHideEvent* event) override;
  // Enter answers with the left button, as a click on it does; Esc closes the box without an answer.
  QList<QAbstractButton*> defaultButtons() const override;

 private:
  void answer(int64_t button_index);

  QLabel* label_content = nullptr;
  QLineEdit* edit_prompt = nullptr;
  QScrollArea* scroll_area = nullptr;
  QToolButton* button_left = nullptr;
  QToolButton* button_right = nullptr;
  int32_t radio_index = -1;
  std::string pattern_;
};

class MsgBoxDialog : public BaseQtDialogView {
 public:
  MsgBoxDialog();
  ~MsgBoxDialog() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  void bind(ViewModelPtr view_model) override;
  // The first call builds the box on the main window's widget; later calls do nothing.
  void create(VariantPtr args) override;
  // Hides the box and delivers the answer, empty when no button set one.
  void hide() override;
  void notify(int event, VariantPtr args) override;
  // Both return at once; the answer comes through `callback`, which replaces one still pending.
  void doModal(VariantPtr input, AlertCallback callback) override;
  void showDialog(VariantPtr input, AlertCallback callback) override;

 private:
  void showBox(VariantPtr input, AlertCallback callback, bool modal);

  AlertCallback callback_;
  VariantPtr result_;
  MsgBoxDialogUI* dialog_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_MSG_BOX_DIALOG_H_
