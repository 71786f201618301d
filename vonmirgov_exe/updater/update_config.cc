/*
 * Reads settings from the argument list by testing the predecessor of each argument, so both scans
 * begin at index 1.
 */
#include "vonmirgov_exe/updater/update_config.h"

namespace client_updater {

UpdateConfig ParseUpdateConfig(const std::vector<std::string>& args) {
  UpdateConfig config;
  const struct {
    const char* name;
    std::string UpdateConfig::*field;
  } kSwitches[] = {
      {"-version", &UpdateConfig::version},
      {"-package_url", &UpdateConfig::package_url},
      {"-package_md5", &UpdateConfig::package_md5},
      {"-dest_path", &UpdateConfig::dest_path},
  };
  for (size_t i = 1; i < args.size(); ++i) {
    for (const auto& known : kSwitches) {
      // The value is tested as a switch too: "-version", "-dest_path", "/a" gives version
      // "-dest_path" and dest_path "/a".
      if (args[i - 1] == known.name)
        config.*known.field = args[i];
    }
  }
  return config;
}

std::string LogDirFromArguments(const std::vector<std::string>& args) {
  std::string log_dir;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i - 1] == "-log_dir")
      log_dir = args[i];
  }
  return log_dir;
}

}  // namespace client_updater
