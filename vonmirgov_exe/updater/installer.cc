#include "vonmirgov_exe/updater/installer.h"

#include <utility>

#include "base/logging.h"
#include "utility/os_shell.h"
#include "utility/process_runner.h"

namespace client_updater {

Installer::Installer(std::string os_release_file, std::string apps_root)
    : os_release_file_(std::move(os_release_file)), apps_root_(std::move(apps_root)) {}

bool Installer::IsPlainPackageName(const std::string& name) {
  // It becomes a process name for killall and a folder under the apps root: no option, no path.
  if (name.empty() || name[0] == '-' || name.find_first_not_of('.') == std::string::npos)
    return false;
  for (char c : name) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!plain)
      return false;
  }
  return true;
}

std::string Installer::InstallerProgram() const {
  const std::string os_name = utility::OsShell::GetOsNameFromFile(os_release_file_);
  if (os_name == "uos")
    return "deepin-deb-installer";
  if (os_name == "kylin")
    return "kylin-installer";
  return std::string();
}

InstallResult Installer::Check(const std::string& dest_path, const std::string& package_name) const {
  if (dest_path.find(".deb") == std::string::npos)
    return InstallResult::kNotAPackage;
  if (!IsPlainPackageName(package_name))
    return InstallResult::kBadPackageName;
  if (InstallerProgram().empty())
    return InstallResult::kUnsupportedOs;
  return InstallResult::kStarted;
}

InstallResult Installer::Install(const std::string& dest_path, const std::string& package_name) const {
  const InstallResult checked = Check(dest_path, package_name);
  if (checked != InstallResult::kStarted)
    return checked;
  LOG(INFO) << "Update Killall :" << package_name;
  utility::RunProcess({"killall", "-9", package_name});
  utility::ProcessOutcome installed = utility::RunProcess({InstallerProgram(), dest_path});
  if (!installed.Succeeded()) {
    LOG(ERROR) << "Install failed: " << (installed.started ? "the installer reported a failure" : "no installer");
    return InstallResult::kInstallerFailed;
  }
  utility::ProcessOptions detached;
  detached.wait = false;
  const std::string script = apps_root_ + "/" + package_name + "/files/Elevator.sh";
  if (!utility::RunProcess({script}, detached).started)
    LOG(ERROR) << "Install: the package's script did not start";
  return InstallResult::kStarted;
}

}  // namespace client_updater
