#include "utility/process_descriptors.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace utility {

namespace {

constexpr unsigned kCloseRangeCloseOnExec = 1U << 2;  // CLOSE_RANGE_CLOEXEC, Linux 5.11
constexpr unsigned kLastDescriptor = ~0U;

// close_range(2) straight through the system call: the C library may lack the wrapper, and it must stay
// async-signal-safe.
bool CloseRange(unsigned first, unsigned last, unsigned flags) {
  if (first > last)
    return true;
#ifdef SYS_close_range
  return syscall(SYS_close_range, first, last, flags) == 0;
#else
  (void)flags;
  errno = ENOSYS;
  return false;
#endif
}

// Where a kernel without close_range stops the one-by-one walk: descriptors at or above the soft limit cannot
// have been opened under it.
int WalkEnd() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > (1U << 20))
    return 1 << 20;
  return static_cast<int>(limit.rlim_cur);
}

}  // namespace

void CloseDescriptorsFrom(int lowest, int kept) {
  if (lowest < 0)
    lowest = 0;
  if (kept < lowest) {
    if (CloseRange(lowest, kLastDescriptor, 0))
      return;
  } else if (CloseRange(lowest, kept - 1, 0) && CloseRange(kept + 1, kLastDescriptor, 0)) {
    return;
  }
  const int end = WalkEnd();
  for (int fd = lowest; fd < end; ++fd) {
    if (fd != kept)
      close(fd);
  }
}

void MarkCloseOnExecFrom(int lowest) {
  if (lowest < 0)
    lowest = 0;
  if (CloseRange(lowest, kLastDescriptor, kCloseRangeCloseOnExec))
    return;
  const int end = WalkEnd();
  for (int fd = lowest; fd < end; ++fd) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC))
      fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace utility
