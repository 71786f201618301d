// The cache cleaner the launcher runs with "--type=cleaner": the client starts it on its way out (sign-out,
// a kick-out, a password change in the login window, clearing the cache) and ends itself. The cleaner waits
// for that client to end, with "--clean-cache" removes the cache folders of the client's data folder that
// "--dir" names, and with "--restart" starts the client again, which opens at its login window.
#ifndef CLEANER_CACHE_CLEANER_H_
#define CLEANER_CACHE_CLEANER_H_

#include <chrono>
#include <string>
#include <vector>

namespace cleaner {

struct Switches {
  bool clean_cache = false;
  bool restart = false;
  bool has_dir = false;
  std::string dir;  // the value of "--dir=", as given
};

// Whole arguments only; anything else on the line (the program, "--type=cleaner") is passed over.
Switches ParseSwitches(int argc, char** argv);

// The client's own data folder: the home directory, "/com." and the package name. Empty when the home is
// not an absolute path.
std::string ClientDataDir(const std::string& home, const std::string& package_name);

enum class CleanOutcome { kCleaned, kRefused };

// Removes the cache folders under `dir` inside `data_dir`: the temporary files ("temp") and each user's
// pictures, sounds and animated emoticons ("userdata/<id>/avater", "audio", "gif_emotion"). Databases, logs,
// the device's files and received files stay. `dir` is the package name the client hands over (the whole
// data folder) or an absolute path inside the data folder; anything else is refused and logged, and so is
// a data folder reached through a link. The removed folders go to `removed` (may be null).
CleanOutcome CleanCache(const std::string& data_dir, const std::string& package_name, const std::string& dir,
                        std::vector<std::string>* removed);

// How long the cleaner waits for the old client to let go of its single-instance lock.
constexpr std::chrono::seconds kClientEndTimeout{30};

// The whole run inside the launcher: log, wait for the old client, clean, and exec the launcher again
// without switches when asked to restart (it does not come back then). 0 when everything asked for was
// done, else 1.
int RunCleaner(int argc, char** argv, const char* version);

}  // namespace cleaner

#endif  // CLEANER_CACHE_CLEANER_H_
