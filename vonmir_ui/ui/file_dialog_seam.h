// Every file dialog the client shows runs modally through this one seam, so that tests can look at the
// configured dialog and answer it as a user would, without a nested loop waiting for a person. Main thread.
#ifndef VONMIR_UI_UI_FILE_DIALOG_SEAM_H_
#define VONMIR_UI_UI_FILE_DIALOG_SEAM_H_

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QFileDialog;
class QWidget;

namespace client_zell {

// Runs the dialog and answers its result (QDialog::Accepted or QDialog::Rejected).
using FileDialogRunner = std::function<int(QFileDialog& dialog)>;

// What the user chose; nothing when the dialog was cancelled or went with its parent.
struct FileDialogAnswer {
  bool accepted = false;
  QStringList files;
  QString name_filter;
};

// Makes the dialog QFileDialog(parent, caption, directory, filter) would make, its sizes and times written in the
// client's locale (QLocale's default) in columns wide enough for them, lets `setup` set its modes, runs it through the
// seam and deletes it. It lives on the heap and is watched: should a nested loop end its parent while it runs, it goes
// with the parent and counts as cancelled.
FileDialogAnswer RunFileDialog(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                               const std::function<void(QFileDialog&)>& setup);

// A page's "show_choose_file_dialog": one file or several ("multiSelection") of any kind (open type 1), pictures
// (2) or without a filter, from the home folder's "Documents" (else the home folder). No empty path; one at the
// most without `several`; empty when cancelled.
QStringList ChoosePageFiles(QWidget* parent, bool several, int64_t open_type);

// The name filter of every file under `label`: "Files (*.* *)" for "Files", files without an extension included.
QString EveryFileFilter(const QString& label);

// Installs `runner` (empty: exec() again) and returns the one it replaces. Tests only.
FileDialogRunner SetFileDialogRunnerForTesting(FileDialogRunner runner);

}  // namespace client_zell

#endif  // VONMIR_UI_UI_FILE_DIALOG_SEAM_H_
