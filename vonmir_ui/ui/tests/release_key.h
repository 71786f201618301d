// For update tests: the configuration key of this machine's release entry, read without the client's code.
#ifndef VONMIR_UI_UI_TESTS_RELEASE_KEY_H_
#define VONMIR_UI_UI_TESTS_RELEASE_KEY_H_

#include <fstream>
#include <string>

namespace ui_testing {

// "<ID of /etc/os-release>_update"; empty when the file names no ID.
inline std::string ReleaseKeyOfThisMachine() {
  std::ifstream release("/etc/os-release");
  for (std::string line; std::getline(release, line);)
    if (line.rfind("ID=", 0) == 0)
      return line.substr(3) + "_update";
  return std::string();
}

}  // namespace ui_testing

#endif  // VONMIR_UI_UI_TESTS_RELEASE_KEY_H_
