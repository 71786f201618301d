/*
 * Runs the update window from download to install. The constructor parses the arguments, fills the
 * generated form and schedules the download, which begins once the event loop runs. The
 * downloader's callbacks write to a shared progress object and never touch widgets; a timer on the
 * dialog's thread polls that object and turns to the confirm page at 100 percent. The confirm
 * button then checks the file and starts the installer, after which the dialog either closes or
 * comes back with an error text.
 */
#include "vonmirgov_exe/updater/update_dialog.h"

#include <QDebug>
#include <QTimer>

#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/application/general_config.h"
#include "biz/biz_others/i18n_manager.h"
#include "utility/url_for_log.h"
#include "vonmirgov_exe/updater/icon_font.h"
#include "vonmirgov_exe/updater/ui_update_dialog.h"

namespace client_updater {

namespace {

const int kProgressIntervalMs = 2000;
const int kDownloadDelayMs = 10;

}  // namespace

UpdateDialog::UpdateDialog(const std::vector<std::string>& args, QWidget* parent)
    : QDialog(parent), ui(new Ui::UpdateDialog) {
  LoadFontFamilyFromFiles(
      biz::AppContext::Instance().app_resources_path().Append("fonts").Append("iconfont.ttf").value());
  // Has to come before setEventHandlers(), which looks at the parsed package_url to decide whether
  // to schedule a download.
  parseCmds(args);
  ui->setupUi(this);

  ui->button_minimize->setText(IconFontText("&#xe6ef;"));
  ui->button_minimize->setStyleSheet("background-color:#ffba30; color:white");
  ui->button_close->setText(IconFontText("&#xe6F2;"));
  ui->button_close->setStyleSheet("background-color:#ff3030; color:white");
  ui->label_section->setText(Text("pc_upgrade_processing"));
  ui->label_status->setText(Text("pc_upgrade_package_downloading"));
  // The placeholder is filled after the lookup, so a translation can put the product name anywhere
  // in its sentence; a text without "{app_name}" stays unchanged.
  ui->label_confirm_tip->setText(Text("pc_upgrade_install_tip").replace("{app_name}", Text("pc_env_app_name")));
  ui->button_confirm->setText(Text("pc_upgrade_install_now"));
  ui->button_confirm->setStyleSheet("background-color:#30acff; color:white;");
  // Texts from the localisation table are shown as they are, never as markup.
  for (QLabel* label : {ui->label_section, ui->label_status, ui->label_confirm_tip})
    label->setTextFormat(Qt::PlainText);

  // Closing destroys the object, so the dialog must be created with new and not be used by its
  // creator after it closes.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::FramelessWindowHint);
  setWindowTitle(Text("pc_upgrade_dialog"));
  setStyleSheet("border:none; border-radius: 5px;");
  setEventHandlers();
}

UpdateDialog::~UpdateDialog() {
  delete ui;
}

QString UpdateDialog::Text(const char* key) {
  return QString::fromUtf8(biz::I18NManager::Instance().GetLocalizedString(key).c_str());
}

void UpdateDialog::parseCmds(const std::vector<std::string>& args) {
  // The command line as one text, each argument after a blank.
  QString joined;
  for (const std::string& arg : args)
    joined += ' ' + QString::fromStdString(arg);
  qDebug().noquote().nospace() << "parseCmds " << joined;
  update_config_ = ParseUpdateConfig(args);
}

void UpdateDialog::setEventHandlers() {
  connect(ui->button_minimize, &QToolButton::clicked, this, &QDialog::showMinimized);
  connect(ui->button_close, &QToolButton::clicked, this, &QDialog::close);
  ui->stack_widget_status->setCurrentWidget(ui->page_processing);
  ui->progress_bar_percent->setValue(0);

  // Created here but started in downloadPackage(), so set_progress_interval() has a timer to
  // change as soon as the constructor is done.
  timer_update_ = new QTimer(this);
  timer_update_->setInterval(kProgressIntervalMs);
  connect(timer_update_, &QTimer::timeout, this, &UpdateDialog::showProgress);
  connect(ui->button_confirm, &QToolButton::clicked, this, &UpdateDialog::install);
  // Passing `this` as context drops the call if the dialog is destroyed first. Without a package
  // URL nothing is scheduled and the window stays on the processing page at 0.
  if (!update_config_.package_url.empty())
    QTimer::singleShot(kDownloadDelayMs, this, &UpdateDialog::downloadPackage);
}

void UpdateDialog::set_progress_interval(std::chrono::milliseconds interval) {
  timer_update_->setInterval(static_cast<int>(interval.count()));
}

void UpdateDialog::downloadPackage() {
  qDebug().noquote().nospace() << "StartDownloadPackage " << utility::UrlForLog(update_config_.package_url).c_str()
                               << " " << QString::fromStdString(update_config_.dest_path);
  timer_update_->start();
  // The callbacks capture this local copy instead of `this`, so they hold their own reference to
  // the progress object and don't depend on the dialog's lifetime.
  std::shared_ptr<Progress> progress = progress_;
  downloader_.DownloadPackage(
      update_config_.package_url, update_config_.dest_path, update_config_.package_md5,
      [progress](int percent) {
        qDebug().nospace() << "updateProgress percent " << percent;
        progress->percent.store(percent);
      },
      [progress]() { progress->failed.store(true); });
}

void UpdateDialog::showProgress() {
  const int percent = progress_->percent.load();
  ui->label_progress_percent->setText(QString("%1%").arg(percent));
  ui->progress_bar_percent->setValue(percent);
  // A failed download only stays where it got to: the downloader has logged it.
  if (percent == 100) {
    // Stopping the timer makes the page change happen once; later ticks would have nothing new to
    // show.
    timer_update_->stop();
    ui->stack_widget_status->setCurrentWidget(ui->page_confirm);
  }
}

bool UpdateDialog::download_failed() const {
  return progress_->failed.load();
}

// Replaces the tip on the confirm page and disables the button, which nothing in this class
// enables again, so the problem shown is final for this window.
void UpdateDialog::showInstallProblem(const char* key) {
  ui->label_confirm_tip->setText(Text(key));
  ui->button_confirm->setEnabled(false);
}

// Check() runs while the window is still visible, so a bad name or an unsupported system is
// reported without hiding it. Results not named in the switch go on to Install().
void UpdateDialog::install() {
  const std::string dest_path = update_config_.dest_path;
  const std::string& package_name = biz::GeneralConfig::Instance().package_name();
  switch (installer_.Check(dest_path, package_name)) {
    // Leaves the page and the button as they were, so the user can click again.
    case InstallResult::kNotAPackage:
      return;
    case InstallResult::kBadPackageName:
      LOG(ERROR) << "Install: the configured package name is not a plain name";
      showInstallProblem("pc_upgrade_install_failed");
      return;
    case InstallResult::kUnsupportedOs:
      LOG(ERROR) << "Install: no package installer for this system";
      showInstallProblem("pc_upgrade_os_unsupported");
      return;
    default:
      break;
  }
  hide();
  // close() also schedules the deletion of the dialog through WA_DeleteOnClose, so return at once
  // and leave the widgets alone.
  if (installer_.Install(dest_path, package_name) == InstallResult::kStarted) {
    close();
    return;
  }
  showInstallProblem("pc_upgrade_install_failed");
  show();
}

}  // namespace client_updater
