// The dialog "FileDialog": asks the user for a path to save to, for files to open or for a folder through the
// desktop's standard modal chooser, and answers through the callback before doModal returns. One request at a
// time: requests that arrive while a chooser is open (its nested event loop runs page events) are dropped.
// UI thread only.
#ifndef VONMIR_UI_UI_FILE_DIALOG_H_
#define VONMIR_UI_UI_FILE_DIALOG_H_

#include <string>

#include <QString>
#include <QStringList>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

// The three standard choosers, replaceable so tests answer without a person. A null QString is a cancel.
class FileChooser {
 public:
  virtual ~FileChooser();
  virtual QString saveFileName(const QString& caption, const QString& proposed, const QString& filter);
  virtual QStringList openFileNames(const QString& caption, const QString& folder, const QString& filter);
  virtual QString existingDirectory(const QString& caption, const QString& folder);

  // The chooser every FileDialog uses; null puts the standard one back. Returns the previous one.
  static FileChooser* Set(FileChooser* chooser);
  static FileChooser& Get();
};

namespace file_dialog {
// The name proposed for saving: its last path component, "unknown" for an empty one, "." or "..", since names
// come from other people's files and URLs.
std::string ProposedName(const std::string& file_name);
// "." and 1-10 letters or digits after the last "."; ".*" for anything else.
std::string Suffix(const std::string& name);
// Where a save proposes to put `file_name`: in the home folder's "Downloads", else its "下载", else the home
// folder itself.
QString ProposedSavePath(const QString& file_name);
// The save dialog's filter of a page's file name: "ext (*.ext)" after its last ".", "All (*.* *)" without one.
QString ExtensionFilter(const QString& file_name);
}  // namespace file_dialog

class FileDialog : public BaseQtDialogView {
 public:
  FileDialog();
  ~FileDialog() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  void bind(ViewModelPtr view_model) override;
  void create(VariantPtr args) override;
  void hide() override;
  void notify(int event, VariantPtr args) override;
  // {"open_mode": "save" (default) | "open", "file_name", "folder_only"}. Save answers `args` with "save_path",
  // or null when cancelled; open answers {"result": [paths]}, empty when cancelled.
  void doModal(VariantPtr args, AlertCallback callback) override;
  void showDialog(VariantPtr args, AlertCallback callback) override;

 private:
  void save(VariantPtr args);
  void open(VariantPtr args);
  // Hands `answer` to the pending callback and frees the dialog for the next request.
  void finish(VariantPtr answer);

  AlertCallback callback_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_FILE_DIALOG_H_
