// Every file dialog the web views show runs modally through this one seam, so that tests can look at the
// configured dialog and answer it as a user would, without a nested loop waiting for a person. Main thread.
#ifndef VONMIR_UI_UI_FILE_DIALOG_SEAM_H_
#define VONMIR_UI_UI_FILE_DIALOG_SEAM_H_

#include <functional>

class QFileDialog;

namespace client_zell {

// Runs the dialog and answers its result (QDialog::Accepted or QDialog::Rejected).
using FileDialogRunner = std::function<int(QFileDialog& dialog)>;

// The dialog's own exec() unless a test installed another runner.
int RunFileDialog(QFileDialog& dialog);
// Installs `runner` (empty: exec() again) and returns the one it replaces. Tests only.
FileDialogRunner SetFileDialogRunnerForTesting(FileDialogRunner runner);

}  // namespace client_zell

#endif  // VONMIR_UI_UI_FILE_DIALOG_SEAM_H_
