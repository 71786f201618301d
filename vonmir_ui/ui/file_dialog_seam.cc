#include "vonmir_ui/ui/file_dialog_seam.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QPointer>

#include <utility>

namespace client_zell {

namespace {

const char kFilesFilter[] = "Files (*.* *)";
const char kImagesFilter[] = "Images (*.png *.xpm *.jpg)";

// Qt's model of a folder writes sizes and times in the system's locale, which need not be the client's
// language: the dialog shows them in the client's (QLocale's default).
class ClientLocaleDetails : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    const int column = index.column();
    if (role != Qt::DisplayRole || !files || (column != kSizeColumn && column != kModifiedColumn))
      return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    if (column == kModifiedColumn)
      return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
    // A folder has no size to show.
    return files->isDir(source) ? QIdentityProxyModel::data(index, role)
                                : QLocale().formattedDataSize(files->size(source));
  }

 private:
  static constexpr int kSizeColumn = 1;
  static constexpr int kModifiedColumn = 3;
};

FileDialogRunner& Runner() {
  static FileDialogRunner runner;
  return runner;
}

}  // namespace

FileDialogAnswer RunFileDialog(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                               const std::function<void(QFileDialog&)>& setup) {
  QPointer<QFileDialog> dialog = new QFileDialog(parent, caption, directory, filter);
  dialog->setProxyModel(new ClientLocaleDetails(dialog));
  if (setup)
    setup(*dialog);
  // A copy: the runner may replace itself while the dialog runs.
  FileDialogRunner runner = Runner();
  const int result = runner ? runner(*dialog) : dialog->exec();
  FileDialogAnswer answer;
  if (dialog && result == QDialog::Accepted) {
    answer.accepted = true;
    answer.files = dialog->selectedFiles();
    answer.name_filter = dialog->selectedNameFilter();
  }
  delete dialog.data();
  return answer;
}

QStringList ChoosePageFiles(QWidget* parent, bool several, int64_t open_type) {
  const QString filter = open_type == 1 ? kFilesFilter : open_type == 2 ? kImagesFilter : QString();
  const QString documents = QDir::homePath() + "/Documents/";
  const QString folder = QFileInfo::exists(documents) ? documents : QDir::homePath();
  QStringList chosen =
      RunFileDialog(parent, several ? "Select one or more files" : "Select one file", folder, filter,
                    [several](QFileDialog& dialog) {
                      dialog.setAcceptMode(QFileDialog::AcceptOpen);
                      dialog.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
                    })
          .files;
  chosen.removeAll(QString());
  if (!several && chosen.size() > 1)
    chosen = chosen.mid(0, 1);
  return chosen;
}

FileDialogRunner SetFileDialogRunnerForTesting(FileDialogRunner runner) {
  return std::exchange(Runner(), std::move(runner));
}

}  // namespace client_zell
