// The updater's command line, as the client's update offer writes it.
#ifndef VONMIRGOV_EXE_UPDATER_UPDATE_CONFIG_H_
#define VONMIRGOV_EXE_UPDATER_UPDATE_CONFIG_H_

#include <string>
#include <vector>

namespace client_updater {

struct UpdateConfig {
  std::string version;
  std::string package_url;
  std::string package_md5;  // hexadecimal; the download must match it
  std::string dest_path;    // the file the download writes
};

// The arguments after the program name, taken whole: a value may hold blanks. An argument whose predecessor
// is exactly "-version", "-package_url", "-package_md5" or "-dest_path" fills that field; a later pair
// replaces an earlier one; a switch that comes last sets nothing.
UpdateConfig ParseUpdateConfig(const std::vector<std::string>& args);

// The argument after the last "-log_dir"; empty without one.
std::string LogDirFromArguments(const std::vector<std::string>& args);

}  // namespace client_updater

#endif  // VONMIRGOV_EXE_UPDATER_UPDATE_CONFIG_H_
