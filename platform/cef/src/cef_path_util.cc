/*
 * Resolves well-known folders and files from the process itself and its environment. Each case
 * fills a local string, and an empty one means failure, which leaves the caller's path untouched.
 */
#include "include/cef_path_util.h"

#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

std::string Executable() {
  char buffer[PATH_MAX];
  // readlink writes no terminating NUL, so the string is built from the returned length.
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

std::string Folder(const std::string& file) {
  size_t slash = file.rfind('/');
  // Keeps the slash for a file in the root: "/app" gives "/", while "/opt/x/app" gives "/opt/x".
  return slash == std::string::npos ? std::string() : file.substr(0, slash == 0 ? 1 : slash);
}

std::string Home() {
  const char* home = getenv("HOME");
  // An empty HOME counts as unset and falls through to the user database.
  if (home && *home)
    return home;
  struct passwd* entry = getpwuid(getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

}  // namespace

bool CefGetPath(cef_path_key_t key, CefString& path) {
  std::string result;
  switch (key) {
    case PK_DIR_CURRENT: {
      char buffer[PATH_MAX];
      if (getcwd(buffer, sizeof buffer))
        result = buffer;
      break;
    }
    case PK_DIR_EXE:
    case PK_DIR_MODULE:
    case PK_DIR_RESOURCES:
      result = Folder(Executable());
      break;
    case PK_FILE_EXE:
    case PK_FILE_MODULE:
      result = Executable();
      break;
    case PK_DIR_TEMP: {
      const char* temp = getenv("TMPDIR");
      result = temp && *temp ? temp : "/tmp";
      break;
    }
    case PK_LOCAL_APP_DATA:
    case PK_USER_DATA: {
      const char* config = getenv("XDG_CONFIG_HOME");
      std::string home = Home();
      result = config && *config ? config : (home.empty() ? "" : home + "/.config");
      break;
    }
  }
  if (result.empty())
    return false;
  path = result;
  return true;
}
