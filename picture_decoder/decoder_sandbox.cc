#include "picture_decoder/decoder_sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "utility/sanitized_build.h"

namespace picture_decoder {

namespace {

class Filter {
 public:
  Filter() : context_(seccomp_init(SCMP_ACT_KILL_PROCESS)) {}
  ~Filter() {
    if (context_)
      seccomp_release(context_);
  }
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  void Allow(std::initializer_list<int> calls) {
    for (int call : calls)
      ok_ = ok_ && context_ && seccomp_rule_add(context_, SCMP_ACT_ALLOW, call, 0) == 0;
  }
  // `call` where its argument `index` is `value`.
  void AllowWhen(int call, unsigned index, scmp_datum_t value) {
    ok_ = ok_ && context_ &&
          seccomp_rule_add(context_, SCMP_ACT_ALLOW, call, 1, scmp_arg_cmp{index, SCMP_CMP_EQ, value, 0}) == 0;
  }
  // `call` where its argument `index` has none of the bits of `mask`.
  void AllowWithout(int call, unsigned index, scmp_datum_t mask) {
    ok_ = ok_ && context_ &&
          seccomp_rule_add(context_, SCMP_ACT_ALLOW, call, 1, scmp_arg_cmp{index, SCMP_CMP_MASKED_EQ, mask, 0}) == 0;
  }
  // `call` where its argument `index` has every bit of `bits`.
  void AllowWithAll(int call, unsigned index, scmp_datum_t bits) {
    ok_ = ok_ && context_ &&
          seccomp_rule_add(context_, SCMP_ACT_ALLOW, call, 1, scmp_arg_cmp{index, SCMP_CMP_MASKED_EQ, bits, bits}) == 0;
  }
  // Binds every thread of the process, and whatever it starts, for good.
  bool Load() {
    return ok_ && context_ && seccomp_attr_set(context_, SCMP_FLTATR_CTL_TSYNC, 1) == 0 && seccomp_load(context_) == 0;
  }

 private:
  scmp_filter_ctx context_;
  bool ok_ = true;
};

void AllowDecoding(Filter& filter) {
  // Descriptors it holds: a call on any other fails in the kernel.
  filter.Allow({SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(lseek),
                SCMP_SYS(fstat), SCMP_SYS(recvmsg), SCMP_SYS(sendmsg), SCMP_SYS(close)});
  // The size of a held file (glibc's fstat, Qt's statx); a path given with them could tell of a file, never open it.
  filter.AllowWithAll(SCMP_SYS(newfstatat), 3, AT_EMPTY_PATH);
  filter.AllowWithAll(SCMP_SYS(statx), 2, AT_EMPTY_PATH);
  // Memory, never executable: nothing is loaded once in the box.
  filter.AllowWithout(SCMP_SYS(mmap), 2, PROT_EXEC);
  filter.AllowWithout(SCMP_SYS(mprotect), 2, PROT_EXEC);
  filter.Allow({SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise), SCMP_SYS(brk)});
  // The answer's pixels: a memory file, sealed.
  filter.Allow({SCMP_SYS(memfd_create)});
  for (int command : {F_GETFD, F_SETFD, F_GETFL, F_ADD_SEALS, F_GET_SEALS})
    filter.AllowWhen(SCMP_SYS(fcntl), 1, static_cast<scmp_datum_t>(command));
  filter.Allow({SCMP_SYS(futex), SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday),
                SCMP_SYS(sched_yield), SCMP_SYS(exit), SCMP_SYS(exit_group), SCMP_SYS(rt_sigreturn),
                SCMP_SYS(restart_syscall)});
  // abort() ends the process by a signal to itself, and to nobody else.
  filter.Allow({SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(rt_sigprocmask)});
  filter.AllowWhen(SCMP_SYS(tgkill), 0, static_cast<scmp_datum_t>(getpid()));
}

#ifdef VONMIR_SANITIZED_BUILD
// What a sanitizer's runtime does to report: it reads its own maps and binaries (read-only) to name the frames,
// and the leak check at exit stops the threads from a helper it starts, which lists and traces them.
void AllowSanitizerReports(Filter& filter) {
  filter.AllowWithout(SCMP_SYS(openat), 2, O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND);
  filter.AllowWithout(SCMP_SYS(open), 1, O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND);
  filter.Allow({SCMP_SYS(getdents), SCMP_SYS(getdents64), SCMP_SYS(readlink), SCMP_SYS(readlinkat), SCMP_SYS(wait4),
                SCMP_SYS(prctl), SCMP_SYS(sigaltstack), SCMP_SYS(rt_sigaction), SCMP_SYS(getppid),
                SCMP_SYS(sched_getaffinity), SCMP_SYS(getrlimit), SCMP_SYS(prlimit64), SCMP_SYS(nanosleep),
                SCMP_SYS(clock_nanosleep), SCMP_SYS(uname), SCMP_SYS(ioctl)});
  // ThreadSanitizer looks at a file by its path before it reads it to name a frame.
  filter.Allow({SCMP_SYS(newfstatat), SCMP_SYS(stat), SCMP_SYS(lstat)});
  // The leak check's helper shares the process's memory and is never traced itself: a thread in all but name. It
  // traces the process's own threads, and nothing else.
  filter.AllowWhen(SCMP_SYS(clone), 0, CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_UNTRACED);
  if (DIR* threads = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(threads)) {
      if (entry->d_name[0] != '.')
        filter.AllowWhen(SCMP_SYS(ptrace), 1, static_cast<scmp_datum_t>(std::atoi(entry->d_name)));
    }
    closedir(threads);
  }
}
#endif

// The number above every descriptor the process holds.
int AboveHeldDescriptors() {
  int above = 0;
  if (DIR* held = opendir("/proc/self/fd")) {
    const int own = dirfd(held);
    while (const dirent* entry = readdir(held)) {
      const int fd = std::atoi(entry->d_name);
      if (entry->d_name[0] != '.' && fd != own)
        above = std::max(above, fd + 1);
    }
    closedir(held);
  }
  return above;
}

}  // namespace

bool EnterDecoderSandbox() {
  const int above = AboveHeldDescriptors();
  if (above <= 0)
    return false;
  const rlimit descriptors{static_cast<rlim_t>(above + kRequestDescriptors),
                           static_cast<rlim_t>(above + kRequestDescriptors)};
  if (setrlimit(RLIMIT_NOFILE, &descriptors) != 0 || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    return false;
  Filter filter;
  AllowDecoding(filter);
#ifdef VONMIR_SANITIZED_BUILD
  AllowSanitizerReports(filter);
#endif
  return filter.Load();
}

}  // namespace picture_decoder
