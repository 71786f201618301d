/*
 * Chooses a directory that belongs to the user alone, names the lock file in it, and takes or
 * queries a record lock on that file. The kernel's lock marks the running instance, not the file's
 * existence, so a file left behind by an ended process blocks nobody. The descriptor returned by
 * TakeSingleInstanceLock must stay open as long as the lock is wanted.
 */
#include "utility/single_instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace utility {

namespace {

const char kLockName[] = "vonmirgov";
const std::chrono::milliseconds kLockPollInterval{50};

// A directory of ours that is no link. Only a folder of our own making may be closed to others here.
bool IsPrivateDirectory(const std::string& path, bool may_close) {
  struct stat info;
  // lstat does not follow a link, so a link to a directory fails the S_ISDIR test below.
  if (lstat(path.c_str(), &info) != 0)
    return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
    errno = EACCES;
    return false;
  }
  // The mask covers the group's and others' bits: 0755 leaves 055, so such a folder is refused or,
  // with may_close, set to 0700.
  if ((info.st_mode & 077) == 0)
    return true;
  if (!may_close) {
    errno = EACCES;
    return false;
  }
  return chmod(path.c_str(), info.st_mode & 0700) == 0;
}

struct flock WholeFile(short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  // A length of zero reaches to the end of the file however long it grows, so an empty file can be
  // locked too.
  lock.l_len = 0;
  return lock;
}

}  // namespace

std::string SingleInstanceRuntimeDir() {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && IsPrivateDirectory(runtime, false))
    return runtime;
  const std::string own = "/tmp/vonmirgov-" + std::to_string(geteuid());
  if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST)
    return std::string();
  // Someone else may have made the name first: then it is not ours and is not used.
  return IsPrivateDirectory(own, true) ? own : std::string();
}

std::string SingleInstanceLockPath() {
  const std::string dir = SingleInstanceRuntimeDir();
  return dir.empty() ? std::string() : dir + "/" + kLockName;
}

pid_t SingleInstanceLockHolder(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return 0;
  // F_GETLK takes no lock: it overwrites this request with a lock that stands in its way, or sets
  // the type to F_UNLCK when there is none.
  struct flock lock = WholeFile(F_WRLCK);
  const bool asked = fcntl(fd, F_GETLK, &lock) == 0;
  // Closing any descriptor of a file drops the process's own record locks on it, so the lock's
  // holder must not call this on its own path.
  close(fd);
  return asked && lock.l_type != F_UNLCK ? lock.l_pid : 0;
}

int TakeSingleInstanceLock(const std::string& path, std::chrono::milliseconds timeout) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return -1;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    struct flock lock = WholeFile(F_WRLCK);
    if (fcntl(fd, F_SETLK, &lock) == 0)
      return fd;
    // Kept because the calls below may change errno. EACCES and EAGAIN both mean that another
    // process holds the lock; any other error ends the wait at once. The deadline is checked after
    // the attempt, so a zero timeout still tries once.
    const int error = errno;
    if ((error != EACCES && error != EAGAIN) || std::chrono::steady_clock::now() >= deadline) {
      close(fd);
      errno = error;
      return -1;
    }
    std::this_thread::sleep_for(kLockPollInterval);
  }
}

}  // namespace utility
