// The two hosts of the change-password form, both over the view-model "ModifyPasswordViewModel" (1014 → action
// 1004, 1015 → action 1005; "reset_password_done", "verify_sms_code_done" and "error" bound to the form):
// - ModifyPasswordView, the login window's screen 1017 ("LoginView.ModifyPasswordView"): frameless in the
//   window's content area, untitled, in the mode the switch names; its cancel returns to the password screen
//   and keeps what was typed.
// - ModifyPasswordDialog, the dialog container's "ModifyPasswordDialog" over the main window: titled, always by
//   the old password; its cancel clears and hides.
// UI thread only.
#ifndef VONMIR_UI_UI_MODIFY_PASSWORD_VIEW_H_
#define VONMIR_UI_UI_MODIFY_PASSWORD_VIEW_H_

#include <memory>
#include <string>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/ui/modify_password_dialog_ui.h"

namespace client_zell {

class ModifyPasswordView : public BaseQtView {
 public:
  ~ModifyPasswordView() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  void bind(ViewModelPtr view_model) override;
  // Builds the form once; every call makes, binds and activates a view-model.
  void create(VariantPtr args) override;
  void show() override;
  void hide() override;
  void dispose() override;
  void notify(int event, VariantPtr args) override;
  // {"account", "modify_mode": "ByOldPassword" | "BySmsValidCode", "area_code", "mobile"}; another mode keeps
  // the mode the last such value named, in any instance.
  void show(VariantPtr args) override;
  View* getChild(std::string name) override;
  QWidget* getChildContainer(std::string name) override;
  QWidget* getChildWidget(std::string name) override;

 private:
  ModifyPasswordDialogUI* ui_ = nullptr;
};

class ModifyPasswordDialog : public BaseQtDialogView {
 public:
  // A new dialog, created with an empty value, as the dialog container keeps it.
  static std::shared_ptr<ModifyPasswordDialog> Make();

  ~ModifyPasswordDialog() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  void bind(ViewModelPtr view_model) override;
  // Builds the form once, as a child of the main window's widget; every call makes, binds and activates a
  // view-model.
  void create(VariantPtr args) override;
  void show() override;
  void hide() override;
  void dispose() override;
  void notify(int event, VariantPtr args) override;
  View* getChild(std::string name) override;
  // {"account"} (kept from the last opening when absent); always the old-password page; `done` is never called.
  void doModal(VariantPtr args, AlertCallback done) override;
  void showDialog(VariantPtr args, AlertCallback done) override;
  QWidget* getChildContainer(std::string name);
  QWidget* getChildWidget(std::string name);

  void SetModifyMode(ModifyPasswordDialogUI::ModifyMode mode);
  void SetTitleVisible(bool visible);

 private:
  void open(VariantPtr args, Qt::WindowModality modality);

  ModifyPasswordDialogUI* ui_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_MODIFY_PASSWORD_VIEW_H_
