#include "cleaner/cache_cleaner.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "base/logging.h"
#include "utility/ini_file.h"
#include "utility/path_helper.h"
#include "utility/process_descriptors.h"
#include "utility/process_seam.h"
#include "utility/single_instance_lock.h"

namespace cleaner {

namespace {

namespace fs = std::filesystem;

const char kCleanCacheSwitch[] = "--clean-cache";
const char kRestartSwitch[] = "--restart";
const char kDirPrefix[] = "--dir=";
const char kDataDirPrefix[] = "com.";
const char kDefaultPackageName[] = "vonmirgov";
const char kTempDir[] = "temp";
const char kUserDataDir[] = "userdata";
// The pages' picture previews too (utility/page_picture.h): made again from the pictures when asked.
// The pictures that killed a picture decoder (utility/fatal_pictures.h) too: a clear gives each another chance.
const char* const kUserCacheDirs[] = {"avater", "audio", "gif_emotion", "page_previews", "fatal_pictures"};
const char kLogName[] = "corvel_cleaner.log";

// A folder of its own: a link, even to a folder, is not one.
bool IsRealDirectory(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::directory;
}

fs::path Normal(const std::string& path) {
  fs::path normal = fs::path(path).lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path())
    normal = normal.parent_path();
  return normal;
}

// `inner` is `outer` or lies below it, compared component by component.
bool IsWithin(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o)
      return false;
  }
  return true;
}

std::vector<fs::path> CacheFolders(const fs::path& data_dir) {
  std::vector<fs::path> folders;
  if (IsRealDirectory(data_dir / kTempDir))
    folders.push_back(data_dir / kTempDir);
  const fs::path users = data_dir / kUserDataDir;
  if (!IsRealDirectory(users))
    return folders;
  std::error_code error;
  for (fs::directory_iterator it(users, error), end; !error && it != end; it.increment(error)) {
    if (!IsRealDirectory(it->path()))
      continue;
    for (const char* name : kUserCacheDirs) {
      if (IsRealDirectory(it->path() / name))
        folders.push_back(it->path() / name);
    }
  }
  return folders;
}

// Each folder from the data folder down to `target` is a folder of its own, so that removing below it stays
// inside the data folder. False also when something on the way is missing.
bool ReachableWithoutLinks(const fs::path& data_dir, const fs::path& target) {
  fs::path at = data_dir;
  if (!IsRealDirectory(at))
    return false;
  auto t = target.begin();
  for (auto d = data_dir.begin(); d != data_dir.end(); ++d)
    ++t;
  for (; t != target.end(); ++t) {
    at /= *t;
    if (!IsRealDirectory(at))
      return false;
  }
  return true;
}

std::string ConfiguredPackageName() {
  utility::IniFile ini;
  const std::string config = utility::PathHelper::GetExePath() + "resources/general.ini";
  if (ini.OpenFile(config.c_str(), "r") != utility::INI_SUCCESS)
    return kDefaultPackageName;
  return ini.GetString("com", "packageName", kDefaultPackageName);
}

void StartLog(const std::string& data_dir) {
  if (data_dir.empty())
    return;
  const fs::path log_dir = fs::path(data_dir) / "log";
  if (!IsRealDirectory(log_dir))
    return;
  const std::string file = (log_dir / kLogName).string();
  logging::LoggingSettings settings;
  settings.logging_dest = logging::LOG_TO_FILE | logging::LOG_TO_STDERR;
  settings.log_file = file.c_str();
  logging::InitLogging(settings);
}

}  // namespace

Switches ParseSwitches(int argc, char** argv) {
  Switches switches;
  const size_t dir_prefix = strlen(kDirPrefix);
  for (int i = 1; i < argc; ++i) {
    if (!argv[i])
      continue;
    const std::string arg = argv[i];
    if (arg == kCleanCacheSwitch) {
      switches.clean_cache = true;
    } else if (arg == kRestartSwitch) {
      switches.restart = true;
    } else if (arg.compare(0, dir_prefix, kDirPrefix) == 0) {
      switches.has_dir = true;
      switches.dir = arg.substr(dir_prefix);
    }
  }
  return switches;
}

std::string ClientDataDir(const std::string& home, const std::string& package_name) {
  if (home.empty() || home[0] != '/')
    return std::string();
  if (package_name.empty() || package_name.find('/') != std::string::npos)
    return std::string();
  return (Normal(home) / (kDataDirPrefix + package_name)).string();
}

CleanOutcome CleanCache(const std::string& data_dir, const std::string& package_name, const std::string& dir,
                        std::vector<std::string>* removed) {
  if (data_dir.empty()) {
    LOG(ERROR) << "CleanCache refused: the client has no data folder (no absolute home directory)";
    return CleanOutcome::kRefused;
  }
  const fs::path data = Normal(data_dir);
  fs::path target;
  if (!package_name.empty() && dir == package_name) {
    target = data;
  } else if (!dir.empty() && dir[0] == '/') {
    for (const fs::path& part : fs::path(dir)) {
      if (part == "..") {
        LOG(ERROR) << "CleanCache refused: " << dir << " climbs out with \"..\"";
        return CleanOutcome::kRefused;
      }
    }
    target = Normal(dir);
    if (!IsWithin(target, data)) {
      LOG(ERROR) << "CleanCache refused: " << dir << " is not inside the client's data folder " << data.string();
      return CleanOutcome::kRefused;
    }
  } else {
    LOG(ERROR) << "CleanCache refused: \"" << dir << "\" names neither the client's package nor a folder of its data";
    return CleanOutcome::kRefused;
  }

  if (!fs::exists(fs::symlink_status(data))) {
    LOG(INFO) << "CleanCache: no data folder yet, nothing to clear";
    return CleanOutcome::kCleaned;
  }
  if (!ReachableWithoutLinks(data, target)) {
    LOG(ERROR) << "CleanCache refused: " << target.string() << " is missing or reached through a link";
    return CleanOutcome::kRefused;
  }

  std::vector<fs::path> folders;
  for (const fs::path& folder : CacheFolders(data)) {
    if (IsWithin(folder, target))
      folders.push_back(folder);
    else if (IsWithin(target, folder))
      folders = {target};  // a folder inside one cache folder: only that one goes
  }
  for (const fs::path& folder : folders) {
    std::error_code error;
    // remove_all takes links away without following them.
    fs::remove_all(folder, error);
    if (error) {
      LOG(ERROR) << "CleanCache: " << folder.string() << " not removed: " << error.message();
      continue;
    }
    if (removed)
      removed->push_back(folder.string());
  }
  LOG(INFO) << "CleanCache: removed " << folders.size() << " cache folders under " << target.string();
  return CleanOutcome::kCleaned;
}

int RunCleaner(int argc, char** argv, const char* version) {
  const Switches switches = ParseSwitches(argc, argv);
  const char* home = getenv("HOME");
  const std::string package_name = ConfiguredPackageName();
  const std::string data_dir = ClientDataDir(home ? home : "", package_name);
  StartLog(data_dir);
  LOG(INFO) << "cleaner " << (version ? version : "") << ": clean cache " << switches.clean_cache << ", restart "
            << switches.restart;

  // Holding the client's own lock: no client uses the cache while it goes, and the old one has ended.
  const std::string lock_path = utility::SingleInstanceLockPath();
  const int lock = lock_path.empty() ? -1 : utility::TakeSingleInstanceLock(lock_path, kClientEndTimeout);
  if (lock < 0) {
    LOG(ERROR) << "cleaner: the running client did not end, nothing cleared or started: " << strerror(errno);
    return 1;
  }
  bool done = true;
  if (switches.clean_cache) {
    if (!switches.has_dir) {
      LOG(ERROR) << "CleanCache refused: no --dir";
      done = false;
    } else {
      done = CleanCache(data_dir, package_name, switches.dir, nullptr) == CleanOutcome::kCleaned;
    }
  }
  close(lock);
  if (!switches.restart)
    return done ? 0 : 1;

  // The launcher again with no switch: the client, which opens at its login window.
  const std::string launcher = utility::CurrentProcessSeam().ExecutablePath();
  if (launcher.empty()) {
    LOG(ERROR) << "cleaner: the launcher's path cannot be read, the client is not started again";
    return 1;
  }
  LOG(INFO) << "cleaner: starting the client again";
  // The client starts with the standard three descriptors, none of the cleaner's (its log stays open for a
  // failed exec).
  utility::MarkCloseOnExecFrom(STDERR_FILENO + 1);
  char* const restart_argv[] = {const_cast<char*>(launcher.c_str()), nullptr};
  execv(launcher.c_str(), restart_argv);
  LOG(ERROR) << "cleaner: the client could not be started again: " << strerror(errno);
  return 1;
}

}  // namespace cleaner
