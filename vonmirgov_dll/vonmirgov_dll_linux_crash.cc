#include "vonmirgov_dll/vonmirgov_dll_linux_crash.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <thread>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "biz/application/app_context.h"
#include "biz/application/general_config.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace {

const int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS, SIGTRAP};
const int kSignalCount = static_cast<int>(std::size(kCrashSignals));
const int kMaxFrames = 40;
// Room for the handler's few frames and the library calls it makes, even on an overflowed stack.
const size_t kAltStackSize = 64 * 1024;

// What the signal handler reads, all prepared before a crash can happen.
char g_dump_file[PATH_MAX + 64];
struct sigaction g_previous[kSignalCount];
std::atomic<bool> g_crashing{false};
// The termination handler's only way out of the signal: one byte per signal for the main loop to read.
int g_termination_pipe[2] = {-1, -1};
std::atomic<int> g_termination_signals{0};
// Wakes the termination watchdog with the first signal's number: the ordered end needs the UI thread, the
// watchdog does not.
int g_watchdog_pipe[2] = {-1, -1};
// How long the UI thread has to take a termination signal, and then to end in order, before the watchdog ends
// the process at once: a UI thread stuck in a lock never reads the signal, and Ctrl+C must still end the client.
const int kTakeLimitSeconds = 5;
const int kOrderedEndLimitSeconds = 60;

// One thread's alternate stack, put back to none and freed when the thread ends.
class ThreadSignalStack {
 public:
  ThreadSignalStack() : memory_(new char[kAltStackSize]) {
    stack_t stack = {};
    stack.ss_sp = memory_;
    stack.ss_size = kAltStackSize;
    installed_ = sigaltstack(&stack, nullptr) == 0;
  }
  ~ThreadSignalStack() {
    stack_t current = {};
    if (installed_ && sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory_) {
      stack_t off = {};
      off.ss_flags = SS_DISABLE;
      // Never freed while the thread might still run on it.
      if (sigaltstack(&off, nullptr) != 0)
        return;
    }
    delete[] memory_;
  }
  ThreadSignalStack(const ThreadSignalStack&) = delete;
  ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

  bool installed() const { return installed_; }

 private:
  char* const memory_;
  bool installed_ = false;
};

thread_local std::unique_ptr<ThreadSignalStack> t_signal_stack;

bool HasSignalStack() {
  stack_t current = {};
  return sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE);
}

void WriteText(int fd, const char* text) {
  size_t left = strlen(text);
  while (left > 0) {
    const ssize_t written = write(fd, text, left);
    if (written <= 0)
      return;
    text += written;
    left -= static_cast<size_t>(written);
  }
}

// Decimal without the formatted-output functions, which are not safe inside a signal.
void WriteNumber(int fd, long value) {
  char digits[24];
  char* end = digits + sizeof(digits) - 1;
  *end = '\0';
  char* p = end;
  const bool negative = value < 0;
  unsigned long rest = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    *--p = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (negative)
    *--p = '-';
  WriteText(fd, p);
}

// The signal's default action: from its own handler it is pending until the handler returns; from elsewhere it
// comes at once.
void DefaultActionOf(int signal) {
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

void OnCrashSignal(int signal, siginfo_t*, void*) {
  // Only the first crashing thread writes; any other goes straight to the default action.
  if (!g_crashing.exchange(true)) {
    const int fd = open(g_dump_file, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      WriteText(fd, "signal ");
      WriteNumber(fd, signal);
      WriteText(fd, "\n");
      void* frames[kMaxFrames];
      const int count = backtrace(frames, kMaxFrames);
      backtrace_symbols_fd(frames, count, fd);
      close(fd);
      WriteText(STDOUT_FILENO, "Dump path: ");
      WriteText(STDOUT_FILENO, g_dump_file);
      WriteText(STDOUT_FILENO, "\n");
    }
  }
  // A fault of the instruction itself would recur there anyway.
  DefaultActionOf(signal);
}

}  // namespace

bool get_app_data_dir(base::FilePath* out) {
  return biz::GetDefaultUserDataDirectory(out);
}

std::string getDumpPath() {
  base::FilePath dir = biz::AppContext::Instance().app_dump_path();
  if (dir.empty()) {
    base::FilePath data;
    if (!get_app_data_dir(&data) || data.empty())
      return ".";
    dir = data.Append(biz::kDumpDirName);
  }
  // Dumps hold what the process held: tokens, keys, decrypted texts.
  if (!base::DirectoryExists(dir) && !base::CreateDirectory(dir))
    return ".";
  if (chmod(dir.value().c_str(), 0700) != 0)
    return ".";
  return dir.value();
}

CrashHandler::CrashHandler(const std::string& dump_dir) {
  dump_file_ = dump_dir + "/crash_" + std::to_string(static_cast<long long>(time(nullptr))) + "_" +
               std::to_string(getpid()) + ".dmp";
  const size_t length = std::min(dump_file_.size(), sizeof(g_dump_file) - 1);
  memcpy(g_dump_file, dump_file_.data(), length);
  g_dump_file[length] = '\0';
  g_crashing = false;

  // The first backtrace loads the unwinder, which allocates: better now than inside a crash.
  void* warm[1];
  backtrace(warm, 1);

  gave_stack_ = !HasSignalStack() && EnsureCrashSignalStack();

  struct sigaction action = {};
  action.sa_sigaction = OnCrashSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i)
    sigaction(kCrashSignals[i], &action, &g_previous[i]);
}

CrashHandler::~CrashHandler() {
  for (int i = 0; i < kSignalCount; ++i)
    sigaction(kCrashSignals[i], &g_previous[i], nullptr);
  if (gave_stack_)
    t_signal_stack.reset();
}

bool EnsureCrashSignalStack() {
  if (HasSignalStack())
    return true;
  t_signal_stack = std::make_unique<ThreadSignalStack>();
  if (t_signal_stack->installed())
    return true;
  t_signal_stack.reset();
  return false;
}

void EnsureCrashSignalStacksOnRuntimeThreads() {
  for (CefThreadId thread : {TID_FILE_BACKGROUND, TID_IO, TID_RENDERER})
    CefPostTask(thread, cef_base::Closure([] { EnsureCrashSignalStack(); }));
}

void TerminationSignalHandler(int signal) {
  const int saved_errno = errno;
  WriteText(STDERR_FILENO, "Received termination signal: ");
  WriteNumber(STDERR_FILENO, signal);
  WriteText(STDERR_FILENO, "\n");
  // A second signal means the ordered end is stuck or too slow for the user: the default action ends it.
  if (g_termination_signals.fetch_add(1) > 0) {
    DefaultActionOf(signal);
  } else if (g_termination_pipe[1] >= 0) {
    const unsigned char number = static_cast<unsigned char>(signal);
    ssize_t ignored = write(g_termination_pipe[1], &number, 1);
    if (g_watchdog_pipe[1] >= 0)
      ignored = write(g_watchdog_pipe[1], &number, 1);
    (void)ignored;
  }
  errno = saved_errno;
}

namespace {

// Whether the main loop has read the signal's byte off the termination pipe.
bool TerminationTaken() {
  int unread = 0;
  return ioctl(g_termination_pipe[0], FIONREAD, &unread) == 0 && unread == 0;
}

void EndAtOnce(int signal, const char* why) {
  WriteText(STDERR_FILENO, why);
  WriteText(STDERR_FILENO, ": ending at once on termination signal ");
  WriteNumber(STDERR_FILENO, signal);
  WriteText(STDERR_FILENO, "\n");
  DefaultActionOf(signal);
}

// Runs on a thread of its own for the life of the process; waits only for the first termination signal.
void WatchTermination() {
  unsigned char number = 0;
  while (read(g_watchdog_pipe[0], &number, 1) != 1) {
    if (errno != EINTR)
      return;
  }
  const auto waited = [](int limit_seconds, bool (*done)()) {
    for (int tenths = 0; tenths < limit_seconds * 10; ++tenths) {
      if (done())
        return true;
      usleep(100000);
    }
    return done();
  };
  if (!waited(kTakeLimitSeconds, TerminationTaken)) {
    EndAtOnce(number, "The UI thread does not answer");
    return;
  }
  // Taken: the ordered end runs, and the process ends with it before this limit.
  sleep(kOrderedEndLimitSeconds);
  EndAtOnce(number, "The ordered end is stuck");
}

}  // namespace

int InstallTerminationSignalHandlers() {
  if (g_termination_pipe[0] < 0 && pipe2(g_termination_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    g_termination_pipe[0] = g_termination_pipe[1] = -1;
  if (g_termination_pipe[0] >= 0 && g_watchdog_pipe[0] < 0) {
    if (pipe2(g_watchdog_pipe, O_CLOEXEC) == 0) {
      // Non-blocking on the handler's side only: a signal never waits in the handler.
      fcntl(g_watchdog_pipe[1], F_SETFL, O_NONBLOCK);
      std::thread(WatchTermination).detach();
    } else {
      g_watchdog_pipe[0] = g_watchdog_pipe[1] = -1;
    }
  }
  struct sigaction action = {};
  action.sa_handler = TerminationSignalHandler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  return g_termination_pipe[0];
}
