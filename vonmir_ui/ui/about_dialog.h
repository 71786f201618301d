// The about dialog "AboutDialog" over the view-model "AboutViewModel": the locale's artwork on a white canvas
// inside a one-pixel dark grey frame, the client's version, the copyright and the privacy and service links,
// and a button that runs the update dialog's check; a newer version hides this window and runs the update
// dialog in its place. UI thread only.
#ifndef VONMIR_UI_UI_ABOUT_DIALOG_H_
#define VONMIR_UI_UI_ABOUT_DIALOG_H_

#include <string>

#include <QString>
#include <QWidget>

#include "vonmir_mvvm/ui_base/base_router.h"

class QLabel;
class QResizeEvent;
class QToolButton;
class UpdateDialog;

namespace client_zell {

class EasyClickLabel;

namespace about_view {
enum view_event {
  kViewEventCheckVersion = base_dialog::kViewEventDialogEnd,  // 1014 → action 1004
};
}  // namespace about_view

class AboutDialogUI : public BaseQtUI<QWidget> {
  Q_OBJECT

 public:
  explicit AboutDialogUI(QWidget* parent);
  // Deletes the update dialog first.
  ~AboutDialogUI() override;

  void setupUi(VariantPtr args) override;
  void SetVersionText(const std::string& version);
  // A value: its "version" text on a disabled button (empty unless a string). Null: the default, enabled.
  void SetCheckVersionResult(VariantPtr vt_old, VariantPtr vt_new);
  // Centred on the main window's widget (on the desktop when there is none), then shown.
  void showProperly();

  QToolButton* checkButton() const { return check_button_; }
  QToolButton* closeButton() const { return close_button_; }
  QLabel* versionLabel() const { return version_label_right_; }
  QLabel* copyrightLabel() const { return label_copyright_; }
  QLabel* policyLabel() const;
  UpdateDialog* updateDialog() const { return ptr_update_dialog_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setupLayout();
  void composePolicy();
  void checkClicked();
  void closeClicked();
  void checkVersionResult(bool offered);
  // The button tells how the check ended: the latest version, or a check that failed; an offer shows itself.
  void checkVersionFinished(int outcome);

  QToolButton* check_button_ = nullptr;
  QToolButton* close_button_ = nullptr;
  QLabel* logo_label_ = nullptr;
  QLabel* logo_header_ = nullptr;
  QLabel* version_label_left_ = nullptr;
  QLabel* version_label_right_ = nullptr;
  UpdateDialog* ptr_update_dialog_ = nullptr;
  QString label_policy_agree_style_default;
  QLabel* label_copyright_ = nullptr;
  EasyClickLabel* label_policy_ = nullptr;
};

class AboutDialog : public BaseQtDialogView {
 public:
  ~AboutDialog() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  // Also binds "check_version" to the check button.
  void bind(ViewModelPtr view_model) override;
  // Builds the widget and binds a view-model once; later calls do nothing.
  void create(VariantPtr args) override;
  // Inactivates the view-model, resets the check button and hides the widget.
  void hide() override;
  void dispose() override;
  void notify(int event, VariantPtr args) override;
  // {"version": text}; both return once the window shows, the callback unused.
  void doModal(VariantPtr args, AlertCallback done) override;
  void showDialog(VariantPtr args, AlertCallback done) override;

  AboutDialogUI* dialog() const { return dialog_; }

 private:
  void privateShow(VariantPtr args);

  AboutDialogUI* dialog_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_ABOUT_DIALOG_H_
