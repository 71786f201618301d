// The updater's start-up steps: paths, configuration, logging and localisation. They share their names with
// the client's start-up steps but are the updater's own: its user data directory lies under the XDG
// configuration folder, not under the home directory.
#ifndef VONMIRGOV_EXE_UPDATER_UPDATER_STARTUP_H_
#define VONMIRGOV_EXE_UPDATER_UPDATER_STARTUP_H_

#include <string>

namespace base {
class FilePath;
}

namespace client_updater {

// Executable, module, resources, web content, data and log paths; the configuration; the user directories.
bool InitAppPaths();
// Environment, debug flag and server information from resources/general.ini; the CA bundle it names.
bool InitServerInformation();
// VONMIRGOV_CONFIG_HOME (when valid UTF-8), else XDG_CONFIG_HOME, else ~/.config, each only when absolute;
// then the package name. False when none of them is.
bool GetDefaultUserDataDirectory(base::FilePath* path);
// File logging into `log_dir`, or the context's log path when it is empty.
bool InitLogging(std::string log_dir);
bool InitI18N();

// "corvel_updater_YYYY_MM_DD.log" for the local day now.
std::string LogFileName();

}  // namespace client_updater

#endif  // VONMIRGOV_EXE_UPDATER_UPDATER_STARTUP_H_
