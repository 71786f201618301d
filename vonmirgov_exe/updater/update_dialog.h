// The updater's window: downloads the package 10 ms after it is built, polls the progress every 2 s, offers
// the install once the file is complete and verified, and says so when the download or the install fails.
#ifndef VONMIRGOV_EXE_UPDATER_UPDATE_DIALOG_H_
#define VONMIRGOV_EXE_UPDATER_UPDATE_DIALOG_H_

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "vonmirgov_exe/updater/installer.h"
#include "vonmirgov_exe/updater/package_downloader.h"
#include "vonmirgov_exe/updater/update_config.h"

class QTimer;

namespace Ui {
class UpdateDialog;
}

namespace client_updater {

class UpdateDialog : public QDialog {
 public:
  // `args`: the command line after the program name. The dialog deletes itself when closed.
  explicit UpdateDialog(const std::vector<std::string>& args, QWidget* parent = nullptr);
  ~UpdateDialog() override;

  const UpdateConfig& update_config() const { return update_config_; }
  PackageDownloader& downloader() { return downloader_; }
  // How often the progress is shown (2 s); tests set it shorter before the download starts.
  void set_progress_interval(std::chrono::milliseconds interval);
  void set_installer(const Installer& installer) { installer_ = installer; }
  // Whether the download ended without a usable file (nothing shows it).
  bool download_failed() const;

 private:
  // Written on the downloader's thread, read by the timer; shared, so that a download still running when
  // the dialog goes has somewhere to write.
  struct Progress {
    std::atomic<int> percent{0};
    std::atomic<bool> failed{false};
  };

  void parseCmds(const std::vector<std::string>& args);
  void setEventHandlers();
  void downloadPackage();
  void showProgress();
  void install();
  void showInstallProblem(const char* key);
  static QString Text(const char* key);

  Ui::UpdateDialog* ui;
  QTimer* timer_update_ = nullptr;
  std::shared_ptr<Progress> progress_ = std::make_shared<Progress>();
  UpdateConfig update_config_;
  PackageDownloader downloader_;
  Installer installer_;
};

}  // namespace client_updater

#endif  // VONMIRGOV_EXE_UPDATER_UPDATE_DIALOG_H_
