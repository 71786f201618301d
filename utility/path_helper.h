#ifndef UTILITY_PATH_HELPER_H_
#define UTILITY_PATH_HELPER_H_

#include <string>

namespace utility {

// Directories and files of the process, as UTF-8 paths. Directories from GetExePath end with "/";
// those from the path service do not. Failures give empty texts, never errors.
class PathHelper {
 public:
  static std::string GetCurrentDirectory();
  static std::string GetExecutableDirectory();
  static std::string GetModuleDirectory();
  static std::string GetAssetsDirectory();
  static std::string GetHomeDirectory();
  static std::string GetExecutablePath();
  static std::string GetModuleFile();
  static std::string GetSourceRootDirectory();
  static std::string GetUserDesktopDirectory();
  static std::string GetTestDataDirectory();

  // Directory of the running executable, with its trailing "/", from "/proc/self/exe".
  static std::string GetExePath();
  // GetExePath() plus one more "/": the launcher loads the client library from here.
  static std::string GetUsingPath();
  static std::string GetUpdaterModulePath();

  // "XDG_CACHE_HOME", or empty when unset; there is no fallback under the home directory.
  static std::string GetTempDirectory();
  static std::string GetAppCachePath();

  // First word of the file "version" one level above the executable's directory; "1.0.0.1" when
  // it is missing or empty. Read on every call.
  static std::string GetCurrentVersion();
  static bool IsValidVersion(const std::string& version);

  static bool PathExists(const std::string& path);
  static std::string PathAppend(const std::string& path, const std::string& component);
  static bool ReadFileToString(const std::string& path, std::string* contents);
};

}  // namespace utility

#endif  // UTILITY_PATH_HELPER_H_
