/*
 * Answers where the process's files are, from base's path service, the /proc/self/exe link and the
 * environment. FromPathService turns a failed lookup into an empty string for its callers.
 * GetExePath starts a separate chain: GetUsingPath, GetUpdaterModulePath and GetCurrentVersion
 * extend its result by plain concatenation, so a change to its trailing slash reaches them all.
 */
#include "utility/path_helper.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "base/base_paths.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/path_service.h"

namespace utility {

namespace {

// Constant-initialised, so that singleton constructors running at load may use these helpers.
constexpr char kPathSeparator[] = "/";
const char kDefaultVersion[] = "1.0.0.1";

std::string FromPathService(int key) {
  base::FilePath path;
  if (!base::PathService::Get(key, &path))
    return std::string();
  return path.AsUTF8Unsafe();
}

}  // namespace

std::string PathHelper::GetCurrentDirectory() {
  return FromPathService(base::DIR_CURRENT);
}

std::string PathHelper::GetExecutableDirectory() {
  return FromPathService(base::DIR_EXE);
}

std::string PathHelper::GetModuleDirectory() {
  return FromPathService(base::DIR_MODULE);
}

std::string PathHelper::GetAssetsDirectory() {
  return FromPathService(base::DIR_ASSETS);
}

std::string PathHelper::GetHomeDirectory() {
  return FromPathService(base::DIR_HOME);
}

std::string PathHelper::GetExecutablePath() {
  return FromPathService(base::FILE_EXE);
}

std::string PathHelper::GetModuleFile() {
  return FromPathService(base::FILE_MODULE);
}

std::string PathHelper::GetSourceRootDirectory() {
  return FromPathService(base::DIR_SOURCE_ROOT);
}

std::string PathHelper::GetUserDesktopDirectory() {
  return FromPathService(base::DIR_USER_DESKTOP);
}

std::string PathHelper::GetTestDataDirectory() {
  return FromPathService(base::DIR_TEST_DATA);
}

std::string PathHelper::GetExePath() {
  char buffer[256] = {0};
  // readlink writes no terminator, so the returned length alone marks where the text ends.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0)
    return std::string();
  std::string path(buffer, static_cast<size_t>(length));
  // The slash itself is kept: "/opt/app/bin/client" becomes "/opt/app/bin/".
  const size_t slash = path.rfind(kPathSeparator[0]);
  if (slash != std::string::npos)
    path.resize(slash + 1);
  return path;
}

std::string PathHelper::GetUsingPath() {
  return GetExePath() + kPathSeparator;
}

std::string PathHelper::GetUpdaterModulePath() {
  return GetUsingPath() + "libupdkit.so";
}

std::string PathHelper::GetTempDirectory() {
  // getenv gives null for an unset variable, which std::string must not be built from. A variable
  // set to nothing looks the same to callers as an unset one.
  const char* cache = std::getenv("XDG_CACHE_HOME");
  return cache ? std::string(cache) : std::string();
}

std::string PathHelper::GetAppCachePath() {
  const std::string cache = GetTempDirectory();
  LOG(INFO) << "GetAppCachePath Cache " << cache;
  return cache;
}

std::string PathHelper::GetCurrentVersion() {
  // From "/opt/app/bin/" this makes "/opt/app/bin//../version", which leads to "/opt/app/version".
  const std::string version_file = GetExePath() + kPathSeparator + "../version";
  std::string ver = kDefaultVersion;
  std::ifstream fs(version_file);
  if (!fs.is_open()) {
    LOG(ERROR) << "[error]: !fs.open(version_file.c_str()), file =\"" << version_file << "\", ver = " << ver;
  } else {
    // Reading stops at the first blank, so "2.3.4 beta" gives "2.3.4". From an empty file nothing
    // is extracted and ver keeps its default.
    fs >> ver;
    fs.close();
    if (!IsValidVersion(ver)) {
      LOG(ERROR) << "[error]: !IsValidVersion(ver) ver = " << ver;
      ver = kDefaultVersion;
    }
  }
  LOG(ERROR) << "ver = " << ver;
  return ver;
}

// Tests only for presence; the format is not parsed.
bool PathHelper::IsValidVersion(const std::string& version) {
  return !version.empty();
}

bool PathHelper::PathExists(const std::string& path) {
  return base::PathExists(base::FilePath(path));
}

std::string PathHelper::PathAppend(const std::string& path, const std::string& component) {
  // Append adds a separator only where one is lacking, so "/a" and "/a/" with "b" both give
  // "/a/b". The component has to be relative.
  return base::FilePath(path).Append(component).AsUTF8Unsafe();
}

bool PathHelper::ReadFileToString(const std::string& path, std::string* contents) {
  return base::ReadFileToString(base::FilePath(path), contents);
}

}  // namespace utility
