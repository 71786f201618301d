#include "base/path_service.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/files/file_util.h"

namespace base {
namespace {

bool GetExecutableFile(FilePath* path) {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0)
      return false;
    if (static_cast<size_t>(n) < buffer.size()) {
      *path = FilePath(std::string(buffer.data(), static_cast<size_t>(n)));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

FilePath GetHomeDir() {
  const char* home = getenv("HOME");
  if (home && *home)
    return FilePath(home);
  struct passwd entry;
  struct passwd* result = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir &&
      *result->pw_dir)
    return FilePath(result->pw_dir);
  FilePath tmp;
  GetTempDir(&tmp);
  return tmp;
}

// XDG_DESKTOP_DIR from user-dirs.dirs (a shell-style line such as XDG_DESKTOP_DIR="$HOME/Desktop"),
// else ~/Desktop.
FilePath GetUserDesktopDir() {
  FilePath home = GetHomeDir();
  const char* config_home = getenv("XDG_CONFIG_HOME");
  FilePath config = config_home && *config_home ? FilePath(config_home) : home.Append(".config");
  std::string content;
  if (ReadFileToString(config.Append("user-dirs.dirs"), &content)) {
    const std::string key = "XDG_DESKTOP_DIR=\"";
    size_t line_start = 0;
    while (line_start < content.size()) {
      size_t line_end = content.find('\n', line_start);
      if (line_end == std::string::npos)
        line_end = content.size();
      std::string line = content.substr(line_start, line_end - line_start);
      line_start = line_end + 1;
      if (line.compare(0, key.size(), key) != 0 || line.size() < key.size() + 1 || line.back() != '"')
        continue;
      std::string value = line.substr(key.size(), line.size() - key.size() - 1);
      if (value.compare(0, 6, "$HOME/") == 0)
        return home.Append(value.substr(6));
      if (value == "$HOME")
        return home;
      if (!value.empty() && value[0] == '/')
        return FilePath(value);
    }
  }
  return home.Append("Desktop");
}

struct Overrides {
  std::mutex mutex;
  std::map<int, FilePath> paths;
};

Overrides& GetOverrides() {
  static Overrides* overrides = new Overrides;  // never destroyed: static destructors may still ask
  return *overrides;
}

}  // namespace

bool PathService::Override(int key, const FilePath& path) {
  if (key <= PATH_START || key >= PATH_END)
    return false;
  Overrides& overrides = GetOverrides();
  std::lock_guard<std::mutex> lock(overrides.mutex);
  overrides.paths[key] = path;
  return true;
}

void PathService::RemoveOverride(int key) {
  Overrides& overrides = GetOverrides();
  std::lock_guard<std::mutex> lock(overrides.mutex);
  overrides.paths.erase(key);
}

bool PathService::Get(int key, FilePath* path) {
  {
    Overrides& overrides = GetOverrides();
    std::lock_guard<std::mutex> lock(overrides.mutex);
    auto found = overrides.paths.find(key);
    if (found != overrides.paths.end()) {
      *path = found->second;
      return true;
    }
  }
  FilePath result;
  switch (key) {
    case DIR_CURRENT:
      if (!GetCurrentDirectory(&result))
        return false;
      break;
    case FILE_EXE:
    case FILE_MODULE:
      if (!GetExecutableFile(&result))
        return false;
      break;
    case DIR_EXE:
    case DIR_MODULE:
    case DIR_ASSETS:
      if (!GetExecutableFile(&result))
        return false;
      result = result.DirName();
      break;
    case DIR_TEMP:
      if (!GetTempDir(&result))
        return false;
      break;
    case DIR_HOME:
      result = GetHomeDir();
      break;
    case DIR_USER_DESKTOP:
      result = GetUserDesktopDir();
      break;
    default:
      return false;
  }
  *path = result;
  return true;
}

}  // namespace base
