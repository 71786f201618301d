/*
 * Turns the configuration centre's answer into an offer on screen, and a click on the button into
 * a running updater. CheckNewVersion sends the request, and its callback passes the text to
 * UpdateCheckVersionByJsonCfgFile, which fills update_config_ and last_check_outcome_. An accepted
 * offer goes on to updateLogDetail, which is what enables the button. startUpdater later reads the
 * same update_config_, so what it launches is whatever the latest parse left there. The version
 * and machine name pass through replaceable sources, so tests can drive the comparison.
 */
#include "vonmir_ui/ui/update_dialog.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include <QDebug>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/error_result.h"
#include "biz/scheme/open_service/config_centre_manager.h"
#include "utility/json_helper.h"
#include "utility/json_parse.h"
#include "utility/os_shell.h"
#include "utility/package_url.h"
#include "utility/path_helper.h"
#include "utility/process_seam.h"
#include "utility/sem_ver.h"
#include "vonmir_ui/ui/toolkit_resources.h"
#include "vonmir_ui/ui_base/localized.h"

namespace {

using client_zell::Localized;

const char kUpdaterName[] = "corvel_updater";
const char kDialogStyle[] = "background-color:white;";
const char kLogDetailStyle[] = "border:1px solid gray; color: gray; border-radius:2px;";
constexpr int kDialogWidth = 400;
constexpr int kDialogHeight = 330;
constexpr int kButtonHeight = 30;
constexpr int kSideMargins = 40;
constexpr int kLogDetailHeight = 240;

// The function-local static is built on first use, and the returned reference lets
// SetVersionSourcesForTesting assign to it.
std::function<std::string()>& InstalledVersionSource() {
  static std::function<std::string()> source;
  return source;
}

std::function<std::string()>& MachineSource() {
  static std::function<std::string()> source;
  return source;
}

std::string InstalledVersion() {
  return InstalledVersionSource() ? InstalledVersionSource()() : utility::PathHelper::GetCurrentVersion();
}

std::string MachineName() {
  return MachineSource() ? MachineSource()() : utility::OsShell::GetCurrentMachineCode();
}

// "<os>_update", taken once per process.
const std::string& ConfigKey() {
  // When the name cannot be read, os_name stays empty and the key is "_update" until the process
  // ends, because the lambda runs just once.
  static const std::string key = [] {
    std::string os_name;
    try {
      os_name = utility::OsShell::GetCurrentOsName();
    } catch (const std::runtime_error& error) {
      LOG(ERROR) << "Update: the system's name cannot be read: " << error.what();
    }
    return os_name + "_update";
  }();
  return key;
}

// The button's sheet as one text: a white box with a grey frame, blue under the pointer.
QString UpdateButtonStyle() {
  // The 32 blanks only separate the two rules; a style sheet ignores them.
  return QString("QToolButton{font-size: 16px; border:1px solid gray; border-radius:2px; background-color:white;}") +
         QString(32, ' ') + "QToolButton:hover{background-color:#3296fa;}";
}

// The part after the URL's last "/", that "/" included; the whole URL when it has none.
std::string LastSegment(const std::string& url) {
  const size_t slash = url.rfind('/');
  return slash == std::string::npos ? url : url.substr(slash);
}

}  // namespace

// The order matters: setupLayout places the widgets that setupUi makes and disables the button
// through its pointer.
UpdateDialog::UpdateDialog(QWidget* parent) : QDialog(parent) {
  setupUi();
  setupLayout();
  hide();
  // Lets Qt count this dialog among the windows whose closing, when it is the last one, ends the
  // application.
  setAttribute(Qt::WA_QuitOnClose, true);
}

UpdateDialog::~UpdateDialog() = default;

void UpdateDialog::SetVersionSourcesForTesting(std::function<std::string()> installed_version,
                                               std::function<std::string()> machine) {
  InstalledVersionSource() = std::move(installed_version);
  MachineSource() = std::move(machine);
}

void UpdateDialog::setupUi() {
  client_zell::EnsureToolkitResources();
  setWindowTitle(Localized("pc_upgrade_title"));
  setWindowIcon(QIcon(":/images/logo.png"));

  label_log_detail = new QLabel(this);
  label_log_detail->setObjectName("label_log_detail");
  label_log_detail->setWordWrap(true);
  label_log_detail->setAlignment(Qt::AlignTop);
  // The change log comes from the server: plain text, never markup.
  label_log_detail->setTextFormat(Qt::PlainText);
  label_log_detail->setStyleSheet(kLogDetailStyle);

  // Made without a parent: the dialog takes it over when setupLayout adds it to the dialog's
  // layout. It shows no text and serves as the row that holds the button.
  label_buttons = new QLabel();
  label_buttons->setObjectName("label_buttons");
  button_update = new QToolButton(label_buttons);
  button_update->setObjectName("button_update");
  button_update->setText(Localized("pc_upgrade_immediately"));
  button_update->setFixedHeight(kButtonHeight);
  button_update->setStyleSheet(UpdateButtonStyle());

  setStyleSheet(kDialogStyle);
  connect(button_update, &QToolButton::clicked, this, &UpdateDialog::startUpdater);
}

void UpdateDialog::setupLayout() {
  setFixedSize(kDialogWidth, kDialogHeight);
  auto* buttons = new QHBoxLayout(label_buttons);
  buttons->addStretch();
  buttons->addWidget(button_update, 0, Qt::AlignRight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 0);
  layout->addWidget(label_log_detail, 0, Qt::AlignHCenter);
  layout->addWidget(label_buttons, 0, Qt::AlignHCenter);
  layout->addSpacing(10);
  // The button stays disabled until updateLogDetail has an offer, so a click cannot start the
  // updater with an empty package URL.
  setUpdateEnabled(false);
  label_buttons->adjustSize();
}

// At the fixed dialog width of 400, both labels become 360 wide. The log box keeps its height of
// 240 however long the text is.
void UpdateDialog::resizeEvent(QResizeEvent* event) {
  const int width = event->size().width();
  label_log_detail->setFixedSize(width - kSideMargins, kLogDetailHeight);
  label_buttons->setFixedWidth(width - kSideMargins);
}

void UpdateDialog::setUpdateEnabled(bool enabled) {
  button_update->setEnabled(enabled);
}

bool UpdateDialog::CheckNewVersion(bool) {
  qDebug() << "Update:: CheckNewVersion";
  const std::string& key = ConfigKey();
  LOG(INFO) << "Update os_key " << key;
  // The answer comes on the UI thread, perhaps after an owner deleted this dialog.
  QPointer<UpdateDialog> self(this);
  biz::ConfigCentreManager::Instance().GetTenantConfigurationByKey(
      key,
      [self](int code, const std::string& data) {
        LOG(INFO) << "[base_update] GetTenantConfigurationByKey.code " << code << ", data:" << data;
        // QPointer turns null when the dialog is destroyed, so a late answer ends here without
        // touching it.
        if (!self)
          return;
        if (code == 0)
          self->UpdateCheckVersionByJsonCfgFile(data, false);
        // A non-zero code reports kCheckFailed without changing last_check_outcome_, which still
        // describes the last text parsed. For an offer with a change log, checkVersionResult has
        // already been emitted by this point.
        emit self->checkVersionFinished(code == 0 ? self->last_check_outcome_ : kCheckFailed);
      },
      [self](const biz::ErrorResult& error) {
        qDebug().nospace() << "Update:: GetTenantConfigurationByKey Failed " << error.code();
        LOG(ERROR) << error.debugString();
        if (self)
          emit self->checkVersionFinished(kCheckFailed);
      },
      true);
  biz::ConfigCentreManager::Instance().CheckOldCrashReportConfig();
  return false;
}

bool UpdateDialog::UpdateCheckVersionByJsonCfgFile(std::string data, bool check_only) {
  // Failure is the starting value, so each early return below reports it unless the branch has set
  // another outcome first.
  last_check_outcome_ = kCheckFailed;
  if (data.empty()) {
    LOG(ERROR) << "Updater UpdateCheckVersionByJsonCfgFile Data Empty";
    return false;
  }
  rapidjson::Document doc;
  if (utility::ParseJson(data, doc) != utility::JsonParseResult::kOk) {
    LOG(ERROR) << "Updater UpdateCheckVersionByJsonCfgFile Failed" << data;
    return false;
  }
  const std::string machine = MachineName();
  LOG(INFO) << "os_machine " << machine;
  if (!doc.IsObject())
    return false;
  // The "package" object gives the values common to all machines, and the machine's own member,
  // read further down, overrides them. With "version" 2.1.0 here and 2.1.3 there, 2.1.3 is the one
  // compared.
  if (doc.HasMember("package") && doc["package"].IsObject()) {
    rapidjson::Value& package = doc["package"];
    utility::JsonHelper::ParseString(package, "version", update_config_.version);
    // A package without a description clears the text, so the change log of an earlier check is
    // not shown for this release.
    update_config_.install_description =
        package.HasMember("description") ? GetDescription(package["description"]) : std::string();
  }
  // A release without this machine's member has nothing for it: this machine's version is the latest.
  if (!doc.HasMember(machine.c_str())) {
    last_check_outcome_ = kCheckUpToDate;
    return false;
  }
  if (!doc[machine.c_str()].IsObject())
    return false;
  rapidjson::Value& arch = doc[machine.c_str()];
  utility::JsonHelper::ParseString(arch, "version", update_config_.version);
  // When the member exists it replaces the package's text, even with an empty one if it is not an
  // array.
  if (arch.HasMember("description"))
    update_config_.install_description = GetDescription(arch["description"]);
  utility::JsonHelper::ParseString(arch, "url", update_config_.package_url);
  utility::JsonHelper::ParseString(arch, "md5", update_config_.package_md5);

  const std::string installed = InstalledVersion();
  LOG(INFO) << "CheckNewVersion [" << installed << "] -> [" << update_config_.version << "]";
  // An equal version counts as up to date: 2.1.0 installed against 2.1.0 offered stops here,
  // before the URL and MD5 are looked at.
  if (CSemVer::CompareVersion(installed, update_config_.version) >= 0) {
    last_check_outcome_ = kCheckUpToDate;
    return false;
  }
  // Both reach the updater, and the URL's last segment names a file in the data directory.
  if (!utility::IsPackageUrl(update_config_.package_url) || !utility::IsPackageMd5(update_config_.package_md5)) {
    LOG(ERROR) << "CheckNewVersion refused: the package URL or MD5 is not of the expected form";
    return false;
  }
  LOG(INFO) << "CheckNewVersion NeedUpdate, check_only " << (check_only ? 1 : 0);
  update_config_.dest_package_path =
      biz::AppContext::Instance().app_data_path().AsUTF8Unsafe() + "/package" + LastSegment(update_config_.package_url);
  new_version_package_file = update_config_.dest_package_path;
  // A newer version without a change log is not offered, and is not the latest either.
  if (!update_config_.install_description.empty())
    last_check_outcome_ = kCheckOffered;
  // check_only holds back just the display and the signal; update_config_ and the outcome are
  // already changed.
  if (!check_only)
    updateLogDetail();
  // True means newer with an acceptable package. Without a change log the result is still true,
  // while the outcome stays kCheckFailed and nothing is displayed.
  return true;
}

std::string UpdateDialog::GetDescription(rapidjson::Value& desc) {
  if (!desc.IsArray() || desc.Empty())
    return std::string();
  std::string text;
  for (rapidjson::SizeType i = 0; i < desc.Size(); ++i) {
    if (i > 0)
      text += "\n";
    // The number comes from the position, so an entry that is not a string keeps its number with
    // no text: ["a", 5] gives "1. a", then "2. ".
    text += std::to_string(i + 1) + ". ";
    if (desc[i].IsString())
      text.append(desc[i].GetString(), desc[i].GetStringLength());
  }
  return text;
}

void UpdateDialog::updateLogDetail() {
  if (update_config_.install_description.empty())
    return;
  // The text and the button are ready before the signal goes out, so a slot that shows the dialog
  // finds it filled.
  label_log_detail->setText(Localized("pc_upgrade_log_content_header") + "\n" +
                            QString::fromStdString(update_config_.install_description));
  setUpdateEnabled(true);
  // An earlier startUpdater may have hidden the row; a new offer brings it back.
  label_buttons->show();
  emit checkVersionResult(true);
}

void UpdateDialog::startUpdater() {
  // The row goes whether or not the updater starts: the client does not hear from it again.
  label_buttons->hide();
  utility::ProcessSeam& seam = utility::CurrentProcessSeam();
  const std::string exe = seam.ExecutablePath();
  if (exe.empty()) {
    LOG(ERROR) << "Exec failed: the executable's path cannot be read";
    return;
  }
  // "/opt/app/client" gives "/opt/app/corvel_updater". Without a slash, rfind returns npos, and
  // adding 1 wraps to 0, so the bare updater name is left.
  const std::string updater = exe.substr(0, exe.rfind('/') + 1) + kUpdaterName;
  // Each value is an element of its own, so a path with blanks stays one argument. The flag names
  // and their order are the contract with the updater program.
  const std::vector<std::string> argv = {updater,
                                         "-package_url",
                                         update_config_.package_url,
                                         "-package_md5",
                                         update_config_.package_md5,
                                         "-dest_path",
                                         update_config_.dest_package_path,
                                         "-log_dir",
                                         biz::AppContext::Instance().log_app_path().AsUTF8Unsafe()};
  // The joined line is for the log only; the process is started from argv.
  std::string line;
  for (const std::string& arg : argv)
    line += (line.empty() ? "" : " ") + arg;
  LOG(INFO) << "Exec " << line;
  if (!seam.StartDetached(argv))
    LOG(ERROR) << "Exec failed: the updater could not be started";
}
