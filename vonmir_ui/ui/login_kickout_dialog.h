// The modal notice of a remote sign-out: a title, the server's message and one confirm button, which starts
// the client again through the launcher and ends this process. A plain dialog: no view-model, no view path.
// UI thread only.
#ifndef VONMIR_UI_UI_LOGIN_KICKOUT_DIALOG_H_
#define VONMIR_UI_UI_LOGIN_KICKOUT_DIALOG_H_

#include <QDialog>

#include "vonmir_mvvm/ui_base/base_variant.h"

class QLabel;
class QPaintEvent;
class QToolButton;

namespace client_zell {

class LoginKickoutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit LoginKickoutDialog(QWidget* parent);
  ~LoginKickoutDialog() override;

  // {"title": a localisation key, "content": the message as it is}; an entry that is missing or not a string
  // leaves its line unchanged.
  void setTitleContent(VariantPtr value);

  QLabel* titleLabel() const { return label_app_name; }
  QLabel* messageLabel() const { return label_kickout_tip; }
  QToolButton* confirmButton() const { return confirm_button; }

 public slots:
  // Hides the notice, starts the restart, hides the main window and ends the process.
  void quit();

 protected:
  virtual void setupUi(VariantPtr value);
  virtual void setupLayout(VariantPtr value);
  void paintEvent(QPaintEvent* event) override;

 private:
  int fix_width = 380;
  int fix_height = 180;
  QToolButton* confirm_button = nullptr;
  QLabel* label_app_name = nullptr;
  // Kept hidden: the notice offers no way out but the restart.
  QToolButton* quit_button = nullptr;
  QLabel* label_kickout_tip = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_LOGIN_KICKOUT_DIALOG_H_
