/*
 * Starts the desktop's openers, copies and deletes files, and reports the machine and distribution
 * names. A path is opened along one of two roads with the same arguments: RunAndWait blocks until
 * the opener ends, while StartOpener hands them to the process seam and returns. Both find the
 * opener through the seam's executable path; StartMainExe reads /proc/self/exe itself. The
 * distribution's fields are cut by OsReleaseValue from a text of /etc/os-release that is kept
 * after the first read.
 */
#include "utility/os_shell.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <limits.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "base/base64.h"
#include "base/logging.h"
#include "utility/os_shell_internal.h"
#include "utility/part_file.h"
#include "utility/process_seam.h"
#include "utility/process_runner.h"

namespace utility {

namespace os_shell_internal {

// readlink does not terminate the text, so its returned length sets the string's end. On failure
// `path` is left as it was.
bool ReadExecutablePath(std::string* path) {
  char buffer[PATH_MAX + 1] = {0};
  ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
  if (length <= 0)
    return false;
  path->assign(buffer, static_cast<size_t>(length));
  return true;
}

// "/opt/app/client" gives "/opt/app". "/client" gives "", which still leads to "/corvel_shell" in
// the root once the opener's name is added.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The status is the raw wait status, so a program that ran and exited with an error does not come
// back as -1.
int RunAndWait(const std::vector<std::string>& argv) {
  ProcessOutcome outcome = RunProcess(argv);
  if (!outcome.started) {
    errno = outcome.start_error;
    return -1;
  }
  if (!outcome.waited)
    return -1;
  return outcome.status;
}

namespace {

// An argument vector, not a command line: neither the install directory nor the path can change what runs.
std::vector<std::string> OpenerArguments(const std::string& opener_dir, const std::string& target) {
  return {opener_dir + "/corvel_shell", base::Base64Encode(target)};
}

}  // namespace

void RunOpener(const std::string& opener_dir, const std::string& target) {
  if (RunAndWait(OpenerArguments(opener_dir, target)) == -1)
    LOG(INFO) << "system errno:" << errno;
}

bool StartOpener(const std::string& opener_dir, const std::string& target) {
  if (CurrentProcessSeam().StartDetached(OpenerArguments(opener_dir, target)))
    return true;
  LOG(INFO) << "system errno:" << errno;
  return false;
}

// Keeps the slash, unlike DirectoryOf: "/a/b.txt" gives "/a/", and "/a/" stays as it is.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(0, slash + 1);
}

std::string MachineCodeFor(const std::string& machine) {
  if (machine == "x86_64")
    return "amd64";
  if (machine == "aarch64")
    return "arm64";
  if (machine == "mips64")
    return "mips64el";
  return machine;
}

// The key must stand at the start of a line, or "ID" would match inside "VERSION_ID=". In
// "NAME=x\nID=uos\n" the newline is found at 6, the value begins at 6 + 1 + 3 = 10 and ends before
// 13. Quotes are kept.
std::string OsReleaseValue(const std::string& text, const std::string& key) {
  std::string line_start = key + "=";
  size_t begin;
  if (text.compare(0, line_start.size(), line_start) == 0) {
    begin = line_start.size();
  } else {
    size_t found = text.find("\n" + line_start);
    if (found == std::string::npos)
      return std::string();
    begin = found + 1 + line_start.size();
  }
  size_t end = text.find('\n', begin);
  return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

}  // namespace os_shell_internal

namespace {

struct PipeCloser {
  // pclose also waits for the command, so leaving exec by an exception leaves no zombie behind.
  void operator()(FILE* pipe) const { pclose(pipe); }
};

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};

const char kOsReleaseFile[] = "/etc/os-release";
const char kUrlOpener[] = "xdg-open";

std::string WholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::string();
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// No program reads it for us: one started would get the caller's descriptors.
const std::string& OsRelease() {
  // Filled on the first call, with concurrent first callers waiting for it. A failed read is kept
  // too, as an empty text.
  static const std::string text = WholeFile(kOsReleaseFile);
  return text;
}

// Compares device and inode, so a symbolic or hard link to the source is recognised. A destination
// that does not exist fails stat and counts as different.
bool SameFile(FILE* opened, const std::string& other_path) {
  struct stat a;
  struct stat b;
  return fstat(fileno(opened), &a) == 0 && stat(other_path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace

bool OsShell::ShellOpenFile(const std::string& path) {
  // Through the process seam, so that a test can put its own opener beside a stand-in executable.
  const std::string exe = CurrentProcessSeam().ExecutablePath();
  if (exe.empty())
    return true;
  os_shell_internal::RunOpener(os_shell_internal::DirectoryOf(exe), path);
  return true;
}

bool OsShell::ShellOpenForder(const std::string& path) {
  return ShellOpenFile(os_shell_internal::FolderOf(path));
}

bool OsShell::ShellStartOpenFile(const std::string& path) {
  // An unknown executable path is a failure here, while ShellOpenFile returns true for it.
  const std::string exe = CurrentProcessSeam().ExecutablePath();
  return !exe.empty() && os_shell_internal::StartOpener(os_shell_internal::DirectoryOf(exe), path);
}

bool OsShell::ShellStartOpenFolder(const std::string& path) {
  return ShellStartOpenFile(os_shell_internal::FolderOf(path));
}

bool OsShell::ShellStartOpenUrl(const std::string& url) {
  // The prefix is matched at position 0 and in lower case only. It also keeps the argument from
  // starting with "-", which the opener could take for an option.
  const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
  if (!web)
    return false;
  if (CurrentProcessSeam().StartDetached({kUrlOpener, url}))
    return true;
  LOG(INFO) << "the address opener did not start, errno:" << errno;
  return false;
}

bool OsShell::ShellCopyFile(const std::string& src_path, const std::string& dest_path) {
  // The source opens first, so a missing source does not cost the destination its content.
  std::unique_ptr<FILE, FileCloser> src(fopen(src_path.c_str(), "rbe"));
  if (!src)
    return false;
  // Opening the destination for writing would empty the source itself.
  if (SameFile(src.get(), dest_path))
    return false;
  // Written aside and renamed into place: a reader of the destination (a page served it) never gets half a copy,
  // and a failed copy leaves it as it was. A device in its place is written as it is.
  std::string part;
  FILE* dest = nullptr;
  struct stat info;
  // lstat looks at a link itself, so a link takes the part-file road and the rename replaces the
  // link, not its target. A directory comes in here and fails to open for writing.
  if (lstat(dest_path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
    dest = fopen(dest_path.c_str(), "wbe");
  } else {
    const int fd = CreatePartBeside(dest_path, &part);
    dest = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    // fdopen takes over the descriptor only when it succeeds; otherwise it must be closed here and
    // the part removed.
    if (fd >= 0 && !dest) {
      close(fd);
      unlink(part.c_str());
    }
  }
  if (!dest)
    return false;

  bool ok = true;
  char block[1024];
  for (;;) {
    size_t read = fread(block, 1, sizeof(block), src.get());
    if (read > 0 && fwrite(block, 1, read, dest) != read) {
      ok = false;
      break;
    }
    // A short read means the end or an error, and ferror tells which. A source of exactly 2048
    // bytes ends on a third read of 0 bytes.
    if (read < sizeof(block)) {
      ok = !ferror(src.get());
      break;
    }
  }
  // Buffered writes fail only here on a full disk.
  if (fclose(dest) != 0)
    ok = false;
  // No part name means the destination was written directly, so there is nothing to rename or
  // remove.
  if (part.empty())
    return ok;
  if (ok && rename(part.c_str(), dest_path.c_str()) == 0)
    return true;
  unlink(part.c_str());
  return false;
}

bool OsShell::ShellDeleteFile(const std::string& dest_path) {
  // remove() also takes an empty directory, and removes a symbolic link rather than its target.
  return remove(dest_path.c_str()) == 0;
}

bool OsShell::StartMainExe() {
  std::string exe;
  if (os_shell_internal::ReadExecutablePath(&exe) && os_shell_internal::RunAndWait({exe}) == -1)
    LOG(INFO) << "system errno:" << errno;
  return true;
}

std::string OsShell::GetCurrentMachineCode() {
  struct utsname name;
  if (uname(&name) != 0) {
    LOG(ERROR) << "uname failed, errno:" << errno;
    return std::string();
  }
  return os_shell_internal::MachineCodeFor(name.machine);
}

std::string OsShell::GetCurrentOsName() {
  return os_shell_internal::OsReleaseValue(OsRelease(), "ID");
}

std::string OsShell::GetOsNameFromFile(const std::string& os_release_file) {
  return os_shell_internal::OsReleaseValue(WholeFile(os_release_file), "ID");
}

bool OsShell::GetOsInfo(OsInfo& info) {
  // Fields that cannot be found are left empty and the result is still true, so callers must check
  // the fields themselves.
  info.machine_code = GetCurrentMachineCode();
  const std::string& release = OsRelease();
  info.name = os_shell_internal::OsReleaseValue(release, "ID");
  info.version = TrimLeftAndRight(os_shell_internal::OsReleaseValue(release, "VERSION_ID"), '"');
  return true;
}

std::string exec(const char* cmd) {
  std::unique_ptr<FILE, PipeCloser> pipe(popen(cmd, "re"));
  if (!pipe)
    throw std::runtime_error("popen() failed!");
  std::string result;
  char buffer[128];
  // Each pass takes up to 127 characters, so a longer line arrives in pieces and is joined again.
  // The command's exit status is not reported.
  while (fgets(buffer, sizeof(buffer), pipe.get()) != nullptr)
    result += buffer;
  return result;
}

std::string TrimLeftAndRight(const std::string& sText, char c) {
  // For "20" in double quotes, begin is 1 and end is 2, which leaves the two digits. A text made
  // only of c has no begin and gives "".
  size_t begin = sText.find_first_not_of(c);
  if (begin == std::string::npos)
    return std::string();
  size_t end = sText.find_last_not_of(c);
  return sText.substr(begin, end - begin + 1);
}

}  // namespace utility

int pox_system(const char* cmd_line) {
  struct sigaction default_action = {};
  struct sigaction previous = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  // The handling of SIGCHLD belongs to the whole process, so it changes for other threads as well
  // until the previous action is put back below.
  sigaction(SIGCHLD, &default_action, &previous);
  int result = system(cmd_line);
  sigaction(SIGCHLD, &previous, nullptr);
  return result;
}
