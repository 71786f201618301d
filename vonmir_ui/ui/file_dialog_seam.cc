#include "vonmir_ui/ui/file_dialog_seam.h"

#include <QFileDialog>

#include <utility>

namespace client_zell {

namespace {

FileDialogRunner& Runner() {
  static FileDialogRunner runner;
  return runner;
}

}  // namespace

int RunFileDialog(QFileDialog& dialog) {
  // A copy: the runner may replace itself while the dialog runs.
  FileDialogRunner runner = Runner();
  return runner ? runner(dialog) : dialog.exec();
}

FileDialogRunner SetFileDialogRunnerForTesting(FileDialogRunner runner) {
  return std::exchange(Runner(), std::move(runner));
}

}  // namespace client_zell
