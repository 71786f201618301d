// The install step: ends the running client, runs the distribution's package installer on the downloaded
// file and starts the installed package's own script. Every program runs from an argument vector.
#ifndef VONMIRGOV_EXE_UPDATER_INSTALLER_H_
#define VONMIRGOV_EXE_UPDATER_INSTALLER_H_

#include <chrono>
#include <string>

namespace client_updater {

enum class InstallResult {
  kNotAPackage,      // the destination does not name a .deb: nothing happens
  kBadPackageName,   // empty or not a plain name: nothing is ended or started
  kUnsupportedOs,    // neither "uos" nor "kylin": nothing is ended or started
  kClientRunning,    // the running client did not end: nothing is installed or started
  kInstallerFailed,  // the client was ended, the installer did not succeed; the script is not started
  kStarted,          // installed, and the package's script started
};

class Installer {
 public:
  // How long the running client has to end after SIGTERM, and again after SIGKILL.
  static constexpr std::chrono::seconds kClientEndTimeout{10};

  explicit Installer(std::string os_release_file = "/etc/os-release", std::string apps_root = "/opt/apps",
                     std::chrono::milliseconds client_end_timeout = kClientEndTimeout);

  // What Install would do without doing it: kStarted when it would go ahead.
  InstallResult Check(const std::string& dest_path, const std::string& package_name) const;
  // Ends the running client (the process holding its single-instance lock: it runs as the launcher, under
  // no package name), first with SIGTERM, then with SIGKILL, and goes on only once it has ended. Blocks
  // until the installer has ended; the script runs on by itself.
  InstallResult Install(const std::string& dest_path, const std::string& package_name) const;

  static bool IsPlainPackageName(const std::string& name);

 private:
  std::string InstallerProgram() const;
  bool EndRunningClient() const;

  std::string os_release_file_;
  std::string apps_root_;
  std::chrono::milliseconds client_end_timeout_;
};

}  // namespace client_updater

#endif  // VONMIRGOV_EXE_UPDATER_INSTALLER_H_
