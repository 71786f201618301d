#include "vonmir_ui/ui/file_dialog_seam.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QPointer>
#include <QTreeView>

#include <algorithm>
#include <utility>

namespace client_zell {

namespace {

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

// Room around a column's text: the view's margins and the header's sort mark.
const int kColumnPadding = 24;
// The dialog's side bar, frame and buttons' column beside the detail view, and the name column's least room.
const int kBesideTheView = 220;
const int kLeastNameCharacters = 24;

// The widest text among the values given, in `metrics`.
int WidestOf(const QFontMetrics& metrics, const QStringList& texts) {
  int widest = 0;
  for (const QString& text : texts)
    widest = std::max(widest, metrics.horizontalAdvance(text));
  return widest;
}

// Qt sizes the detail view's columns for its own short dates and sizes; the client's ("2026/12/28 下午10:58")
// are wider and showed cut. Size and date get the room their widest text needs, the name what is left.
void FitDetailColumns(QFileDialog& dialog) {
  auto* view = dialog.findChild<QTreeView*>("treeView");
  QHeaderView* header = view ? view->header() : nullptr;
  if (!header || header->count() < 4)
    return;
  const QFontMetrics metrics(view->font());
  const QLocale locale;
  const int size =
      kColumnPadding + WidestOf(metrics, {locale.formattedDataSize(999), locale.formattedDataSize(1023 * 1024 - 1),
                                          locale.formattedDataSize(1023LL * 1024 * 1024 - 1),
                                          locale.formattedDataSize(1023LL * 1024 * 1024 * 1024)});
  const int date =
      kColumnPadding +
      WidestOf(metrics, {locale.toString(QDateTime(QDate(2026, 12, 28), QTime(22, 58)), QLocale::ShortFormat),
                         locale.toString(QDateTime(QDate(2026, 12, 28), QTime(10, 58)), QLocale::ShortFormat)});
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  header->resizeSection(1, std::max(header->sectionSize(1), size));
  header->resizeSection(3, std::max(header->sectionSize(3), date));
  const int least_name = metrics.horizontalAdvance(QString(kLeastNameCharacters, QChar('x')));
  dialog.setMinimumWidth(kBesideTheView + least_name + header->sectionSize(1) + header->sectionSize(2) +
                         header->sectionSize(3));
}

// Qt makes the dialog's widgets, and puts back the column sizes it saved, as late as its first show.
class FitColumnsAtShow : public QObject {
 public:
  explicit FitColumnsAtShow(QFileDialog* dialog) : QObject(dialog) { dialog->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      FitDetailColumns(*static_cast<QFileDialog*>(watched));
    return false;
  }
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
  new FitColumnsAtShow(dialog);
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
  const QString filter = open_type == 1 ? EveryFileFilter("Files") : open_type == 2 ? kImagesFilter : QString();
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

QString EveryFileFilter(const QString& label) {
  // "*.*" alone hides the files without an extension.
  return label + " (*.* *)";
}

FileDialogRunner SetFileDialogRunnerForTesting(FileDialogRunner runner) {
  return std::exchange(Runner(), std::move(runner));
}

}  // namespace client_zell
