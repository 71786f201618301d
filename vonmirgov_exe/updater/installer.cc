/*
 * Carries out an update on a downloaded package. Install validates its input before touching
 * anything, then ends the running client, waits for the distribution's installer and last launches
 * the package's script without waiting for it. The client is known only as the holder of the
 * single-instance lock: EndRunningClient signals that process, and LetGo polls the same lock to
 * see it gone.
 */
#include "vonmirgov_exe/updater/installer.h"

#include <errno.h>
#include <signal.h>
#include <string.h>

#include <thread>
#include <utility>

#include "base/logging.h"
#include "utility/os_shell.h"
#include "utility/process_runner.h"
#include "utility/single_instance_lock.h"

namespace client_updater {

namespace {

const std::chrono::milliseconds kEndPollInterval{50};

// Whether the lock has no holder, or another than `pid`, before `timeout` has passed.
bool LetGo(const std::string& lock, pid_t pid, std::chrono::milliseconds timeout) {
  // The steady clock keeps the wait unaffected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (utility::SingleInstanceLockHolder(lock) != pid)
      return true;
    // The lock is looked at before the deadline, so even a zero timeout gets one look; the wait
    // can overrun by about one poll interval.
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(kEndPollInterval);
  }
}

}  // namespace

Installer::Installer(std::string os_release_file, std::string apps_root, std::chrono::milliseconds client_end_timeout)
    : os_release_file_(std::move(os_release_file)),
      apps_root_(std::move(apps_root)),
      client_end_timeout_(client_end_timeout) {}

bool Installer::EndRunningClient() const {
  const std::string lock = utility::SingleInstanceLockPath();
  const pid_t client = lock.empty() ? 0 : utility::SingleInstanceLockHolder(lock);
  // This also protects the kill calls below: process id 0 would signal the updater's own process
  // group, and -1 every process it may signal.
  if (client <= 0) {
    LOG(INFO) << "Update: no client is running";
    return true;
  }
  // SIGTERM lets it close its stores; SIGKILL only when it does not end in time.
  LOG(INFO) << "Update: ending the running client, process " << client;
  // When SIGTERM cannot be sent, the wait is skipped and SIGKILL follows at once.
  if (kill(client, SIGTERM) == 0 && LetGo(lock, client, client_end_timeout_))
    return true;
  // The holder is asked again because the client may have ended since the last look, and its id
  // must not be signalled then. A failed kill is only logged; the wait below decides the result.
  if (utility::SingleInstanceLockHolder(lock) == client && kill(client, SIGKILL) != 0)
    LOG(ERROR) << "Update: the running client cannot be ended: " << strerror(errno);
  if (LetGo(lock, client, client_end_timeout_))
    return true;
  LOG(ERROR) << "Update: the running client did not end, nothing is installed";
  return false;
}

// Without a slash among the allowed characters the name stays a single path component, and the
// all-dots test refuses "." and "..", while "a..b" passes.
bool Installer::IsPlainPackageName(const std::string& name) {
  // It becomes a folder under the apps root and an installer's argument: no option, no path.
  if (name.empty() || name[0] == '-' || name.find_first_not_of('.') == std::string::npos)
    return false;
  // Explicit ranges keep the test independent of the locale; bytes of non-ASCII UTF-8 characters
  // fall outside them.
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
  // The empty name is how Check recognises an unsupported system.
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
  // Checking first means a refused package never costs the user a running client.
  const InstallResult checked = Check(dest_path, package_name);
  if (checked != InstallResult::kStarted)
    return checked;
  LOG(INFO) << "Update Killall :" << package_name;
  if (!EndRunningClient())
    return InstallResult::kClientRunning;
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
  // A script that did not start is logged but does not change the result, since the package is
  // already installed.
  return InstallResult::kStarted;
}

}  // namespace client_updater
