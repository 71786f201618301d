/*
 * Turns a request map into one run of a modal chooser and hands the outcome to the caller's
 * callback. doModal keeps the callback, which also marks the dialog as busy, and picks saving or
 * opening by the mode; either way finish frees the dialog and then answers. The choosers are
 * reached through FileChooser::Get, so a chooser installed with Set takes the place of the
 * standard one, which runs through RunFileDialog.
 */
#include "vonmir_ui/ui/file_dialog.h"

#include <cctype>
#include <memory>
#include <utility>

#include <QDir>
#include <QFileDialog>

#include "vonmir_ui/ui/file_dialog_seam.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {
namespace {

// Not owned: whoever installs a chooser keeps it alive until it is replaced.
FileChooser* g_chooser = nullptr;

// The first of the home folder's sub-folders that exists, else the home folder.
QString StartFolder(const char* first, const char* second) {
  const QString home = QDir::homePath();
  for (const char* name : {first, second}) {
    const QString folder = home + "/" + QString::fromUtf8(name) + "/";
    if (QDir(folder).exists())
      return folder;
  }
  return home;
}

}  // namespace

FileChooser::~FileChooser() = default;

// Without a parent window; through the one seam of every file dialog.
QString FileChooser::saveFileName(const QString& caption, const QString& proposed, const QString& filter) {
  // value(0) of an empty list is a null QString, which is how a cancel reaches save.
  return RunFileDialog(nullptr, caption, proposed, filter,
                       [](QFileDialog& dialog) {
                         dialog.setAcceptMode(QFileDialog::AcceptSave);
                         // AnyFile accepts a name that does not exist yet.
                         dialog.setFileMode(QFileDialog::AnyFile);
                       })
      .files.value(0);
}

QStringList FileChooser::openFileNames(const QString& caption, const QString& folder, const QString& filter) {
  return RunFileDialog(nullptr, caption, folder, filter,
                       [](QFileDialog& dialog) {
                         dialog.setAcceptMode(QFileDialog::AcceptOpen);
                         dialog.setFileMode(QFileDialog::ExistingFiles);
                       })
      .files;
}

QString FileChooser::existingDirectory(const QString& caption, const QString& folder) {
  return RunFileDialog(nullptr, caption, folder, QString(),
                       [](QFileDialog& dialog) {
                         dialog.setFileMode(QFileDialog::Directory);
                         // Works only together with the Directory mode set above.
                         dialog.setOption(QFileDialog::ShowDirsOnly, true);
                       })
      .files.value(0);
}

FileChooser* FileChooser::Set(FileChooser* chooser) {
  return std::exchange(g_chooser, chooser);
}

FileChooser& FileChooser::Get() {
  static FileChooser standard;
  return g_chooser ? *g_chooser : standard;
}

namespace file_dialog {

std::string ProposedName(const std::string& file_name) {
  // "a/b/report.pdf" gives "report.pdf"; "a/b/" leaves nothing after the slash and gives
  // "unknown".
  const size_t slash = file_name.find_last_of('/');
  std::string name = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
  if (name.empty() || name == "." || name == "..")
    return "unknown";
  return name;
}

std::string Suffix(const std::string& name) {
  // Only the last dot counts: "archive.tar.gz" gives ".gz".
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos)
    return ".*";
  const std::string suffix = name.substr(dot);
  // The sizes include the dot, so "name." (1) is refused and ten characters after the dot (11)
  // still pass.
  if (suffix.size() < 2 || suffix.size() > 11)
    return ".*";
  for (size_t i = 1; i < suffix.size(); ++i) {
    // The cast matters: isalnum is undefined for the negative values that bytes of UTF-8 text can
    // have as plain char.
    if (!std::isalnum(static_cast<unsigned char>(suffix[i])))
      return ".*";
  }
  return suffix;
}

QString ProposedSavePath(const QString& file_name) {
  // filePath joins with a single slash, whether StartFolder returns a sub-folder with its trailing
  // slash or the bare home folder.
  return QDir(StartFolder("Downloads", "下载")).filePath(file_name);
}

QString ExtensionFilter(const QString& file_name) {
  const int dot = file_name.lastIndexOf('.');
  if (dot < 0)
    return EveryFileFilter("All");
  // One arg fills both places: "photo.png" gives "png (*.png)".
  return QStringLiteral("%1 (*.%1)").arg(file_name.mid(dot + 1));
}

}  // namespace file_dialog

FileDialog::FileDialog() = default;

FileDialog::~FileDialog() = default;

QWidget* FileDialog::getWidget() {
  return nullptr;
}

QWidget* FileDialog::getContainer() {
  return nullptr;
}

void FileDialog::bind(ViewModelPtr view_model) {
  View::bind(view_model);
}

void FileDialog::create(VariantPtr) {}

void FileDialog::hide() {}

void FileDialog::notify(int, VariantPtr) {}

void FileDialog::showDialog(VariantPtr, AlertCallback) {}

void FileDialog::doModal(VariantPtr args, AlertCallback callback) {
  // A request turned away here gets no answer, and the pending one keeps its callback.
  if (callback_ || !args || !args->isMap())
    return;
  callback_ = std::move(callback);
  // A mode that is not text is an unknown one, not a fault.
  std::string mode = "save";
  if (args->has("open_mode"))
    mode = args->at("open_mode").isString() ? args->at("open_mode").asConstString() : std::string();
  // An unknown mode drops the callback uncalled, but has to clear it, or every later request would
  // be turned away as busy.
  if (mode == "save")
    save(args);
  else if (mode == "open")
    open(args);
  else
    callback_ = nullptr;
}

void FileDialog::save(VariantPtr args) {
  const std::string name = file_dialog::ProposedName(
      args->has("file_name") && args->at("file_name").isString() ? args->at("file_name").asConstString() : "");
  const std::string suffix = file_dialog::Suffix(name);
  const QString proposed = file_dialog::ProposedSavePath(QString::fromStdString(name));
  // "report.pdf" gives "Files (*.pdf)".
  const QString filter =
      suffix == ".*" ? EveryFileFilter("Files") : QString("Files (*%1)").arg(QString::fromStdString(suffix));
  QString path = FileChooser::Get().saveFileName(Localized("pc_conv_toolbar_dialog_save_file"), proposed, filter);
  if (path.isNull()) {
    finish(nullptr);
    return;
  }
  // Without an extension there is nothing to complete: ".*" would become part of the name.
  std::string chosen = path.toStdString();
  // With ".pdf" proposed, "report" becomes "report.pdf" and "report.txt" becomes "report.txt.pdf".
  // The size test comes first because the subtraction would wrap for a shorter path.
  if (suffix != ".*" &&
      (chosen.size() < suffix.size() || chosen.compare(chosen.size() - suffix.size(), suffix.size(), suffix) != 0))
    chosen += suffix;
  (*args)["save_path"] = Variant(chosen);
  // The answer is the request map itself, so the caller gets its own fields back beside
  // "save_path".
  finish(args);
}

void FileDialog::open(VariantPtr args) {
  const QString folder = StartFolder("Documents", "文档");
  const QString caption = Localized("pc_conv_toolbar_dialog_send_file");
  QStringList chosen;
  if (args->has("folder_only") && args->at("folder_only").isBool() && args->at("folder_only").asBool()) {
    const QString dir = FileChooser::Get().existingDirectory(caption, folder);
    // A cancel answers like a cancelled file choice: "/" alone would read as the root chosen.
    if (!dir.isEmpty())
      chosen << (dir.endsWith('/') ? dir : dir + "/");
  } else {
    chosen = FileChooser::Get().openFileNames(caption, folder, "Files (*)");
  }
  // Stays empty after a cancel, so opening answers an empty list where saving answers null.
  Variant::Array paths;
  for (const QString& path : chosen)
    paths.push_back(Variant(path.toStdString()));
  finish(std::make_shared<Variant>(Variant::Map{{"result", Variant(paths)}}));
}

void FileDialog::finish(VariantPtr answer) {
  // The member is emptied before the call, so the callback may start the next request from inside.
  // A moved-from function need not be empty, hence the explicit null.
  AlertCallback callback = std::move(callback_);
  callback_ = nullptr;
  if (callback)
    callback(answer);
}

}  // namespace client_zell
