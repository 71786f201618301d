#ifndef UTILITY_OS_SHELL_H_
#define UTILITY_OS_SHELL_H_

#include <string>

namespace utility {

struct OsInfo {
  std::string name;          // "ID" of /etc/os-release, as written (uos, kylin, ...)
  std::string version;       // "VERSION_ID" without its double quotes
  std::string machine_code;  // package architecture (amd64, arm64, ...)
};

// The client's contacts with the desktop and the OS. Opening goes through the outside opener
// corvel_shell next to the executable, which gets the padded base64 of the path as its only argument.
// Every function blocks its caller until the program it starts has ended, but the two that start the opener.
class OsShell {
 public:
  // Always true: the opener's own result is not seen.
  static bool ShellOpenFile(const std::string& path);
  // Opens the folder holding path, or path itself when it ends with "/".
  static bool ShellOpenForder(const std::string& path);
  // As the two above, but return once the opener has started: it runs on in a session of its own, however long
  // the desktop takes. For threads that serve other callers. False when it could not be started.
  static bool ShellStartOpenFile(const std::string& path);
  static bool ShellStartOpenFolder(const std::string& path);
  // Starts the desktop's opener of addresses (xdg-open) with an http or https `url` as its one argument, as
  // the ones above start theirs: no shell, only the standard descriptors. False, starting nothing, for another
  // address or when no opener could be started.
  static bool ShellStartOpenUrl(const std::string& url);
  // True only when the source was read and the destination fully written. The copy is written beside the
  // destination and renamed into place once whole: a failure leaves the destination as it was, and no copy.
  static bool ShellCopyFile(const std::string& src_path, const std::string& dest_path);
  // True when the file was removed.
  static bool ShellDeleteFile(const std::string& dest_path);
  // Runs the current executable again and waits for it; always true.
  static bool StartMainExe();
  static std::string GetCurrentMachineCode();
  // Read from /etc/os-release directly, once: it does not change while the client runs.
  static std::string GetCurrentOsName();
  // The "ID" of an os-release file read directly; "" when it cannot be read.
  static std::string GetOsNameFromFile(const std::string& os_release_file);
  static bool GetOsInfo(OsInfo& info);
};

// Standard output of a shell command; throws std::runtime_error when the pipe cannot be opened.
std::string exec(const char* cmd);

// sText without leading and trailing runs of c.
std::string TrimLeftAndRight(const std::string& sText, char c);

}  // namespace utility

// system() with the default handling of SIGCHLD for the duration of the call, so that its wait
// status is not lost to a handler that reaps children.
extern "C" int pox_system(const char* cmd_line);

#endif  // UTILITY_OS_SHELL_H_
