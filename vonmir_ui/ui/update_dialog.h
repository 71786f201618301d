// The client's side of self-update: on request it asks the configuration centre for this system's release
// entry ("<os>_update"), takes the member of this machine's architecture, and when the offered version is
// newer and has a change log, fills the dialog and signals checkVersionResult(true). Its owners decide when to
// check and show it. The update button starts the updater beside the executable, by argument vector, with the
// package URL, its MD5, the download destination and the log directory. UI thread only.
#ifndef VONMIR_UI_UI_UPDATE_DIALOG_H_
#define VONMIR_UI_UI_UPDATE_DIALOG_H_

#include <functional>
#include <string>

#include <QDialog>

#include "rapidjson/document.h"

class QLabel;
class QResizeEvent;
class QToolButton;

// The offer as read from the configuration; a check overwrites only the fields its value has.
struct UpdateConfig {
  std::string version;
  std::string package_url;
  std::string package_md5;
  std::string install_description;  // numbered change log
  std::string dest_package_path;
};

class UpdateDialog : public QDialog {
  Q_OBJECT

 public:
  // How a check ended: an offer was made, the installed version is the latest for this machine, or the check
  // could not tell (no answer, no release entry, an entry that cannot be read or offers an unusable package).
  enum CheckOutcome { kCheckOffered = 0, kCheckUpToDate = 1, kCheckFailed = 2 };

  // Built hidden, the update button disabled.
  explicit UpdateDialog(QWidget* parent);
  ~UpdateDialog() override;

  // Starts an asynchronous check (the flag is not read) and the crash-report switch's update; always false.
  // Its end is signalled by checkVersionFinished, on the UI thread.
  bool CheckNewVersion(bool);
  // True when `data` offers a newer version for this machine with a package the updater may fetch
  // (utility::IsPackageUrl and IsPackageMd5: https only). Unless `check_only`, publishes the offer.
  bool UpdateCheckVersionByJsonCfgFile(std::string data, bool check_only);
  // "1. first\n2. second" for an array of texts; empty for anything else or an empty array.
  std::string GetDescription(rapidjson::Value& desc);
  // With a change log: shows it, enables the button and emits checkVersionResult(true).
  void updateLogDetail();
  void setUpdateEnabled(bool enabled);

  const UpdateConfig& update_config() const { return update_config_; }
  // The outcome of the last UpdateCheckVersionByJsonCfgFile.
  CheckOutcome last_check_outcome() const { return last_check_outcome_; }

  // Tests give the installed version and the machine name; an empty function restores the system's.
  static void SetVersionSourcesForTesting(std::function<std::string()> installed_version,
                                          std::function<std::string()> machine);

 signals:
  void checkVersionResult(bool offered);
  // After every check CheckNewVersion started, offered or not, with a CheckOutcome.
  void checkVersionFinished(int outcome);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setupUi();
  void setupLayout();
  // The update button: hides its row and starts the updater detached.
  void startUpdater();

  std::string new_version_package_file;
  QLabel* label_log_detail = nullptr;
  QLabel* label_buttons = nullptr;
  QToolButton* button_update = nullptr;
  UpdateConfig update_config_;
  CheckOutcome last_check_outcome_ = kCheckFailed;
};

#endif  // VONMIR_UI_UI_UPDATE_DIALOG_H_
