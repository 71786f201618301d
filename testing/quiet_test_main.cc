// The main of every test program: what the code under test writes on standard error (its log lines above all)
// is held back and shown only when a test fails or the program dies, so a passing run prints nothing there.
// A program that dies of a signal also says in which case, with the dying thread's stack; under VONMIR_CRASH_DIR
// it leaves that in a file there too, for the test command to show at its end.
#include <execinfo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Under a sanitizer its own handler reports a crash, with the stack; the report goes to the held standard error,
// and the abort that ends it shows what was held.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VONMIR_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VONMIR_SANITIZED 1
#endif
#endif

namespace {

#ifdef VONMIR_SANITIZED
constexpr int kHeldUntil[] = {SIGABRT, SIGTERM};
#else
constexpr int kHeldUntil[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTERM};
#endif

int g_held = -1;      // the file standard error goes to meanwhile
int g_original = -1;  // standard error as the program got it
// What a report names, made ready outside the handler.
char g_program[256];
char g_case[512] = "(before the first case)";
char g_crash_file[1024];  // empty without VONMIR_CRASH_DIR
pid_t g_reporting = 0;    // the program's own process: a child forked from it (a death test's) reports nothing

// Async-signal-safe: also called from the fatal-signal handler.
void ShowHeld() {
  if (g_held < 0 || g_original < 0)
    return;
  char buffer[4096];
  ssize_t got;
  if (lseek(g_held, 0, SEEK_SET) < 0)
    return;
  while ((got = read(g_held, buffer, sizeof(buffer))) > 0) {
    for (ssize_t done = 0; done < got;) {
      const ssize_t wrote = write(g_original, buffer + done, got - done);
      if (wrote <= 0)
        return;
      done += wrote;
    }
  }
}

void Write(int fd, const char* text) {
  for (size_t done = 0, size = strlen(text); done < size;) {
    const ssize_t wrote = write(fd, text + done, size - done);
    if (wrote <= 0)
      return;
    done += static_cast<size_t>(wrote);
  }
}

// The signal, the case and the dying thread's frames (module and offset, for addr2line).
void Report(int fd, int signal_number) {
  char number[16];
  int at = static_cast<int>(sizeof(number)) - 1;
  number[at] = '\0';
  do {
    number[--at] = static_cast<char>('0' + signal_number % 10);
    signal_number /= 10;
  } while (signal_number > 0 && at > 0);
  Write(fd, "\n*** ");
  Write(fd, g_program);
  Write(fd, " died of signal ");
  Write(fd, number + at);
  Write(fd, " in ");
  Write(fd, g_case);
  Write(fd, "\n");
  void* frames[64];
  backtrace_symbols_fd(frames, backtrace(frames, 64), fd);
  Write(fd, "***\n");
}

void OnFatalSignal(int signal_number) {
  ShowHeld();
  // A program ended from outside, or a child its test forked, has nothing to report.
  if (signal_number != SIGTERM && getpid() == g_reporting) {
    if (g_original >= 0)
      Report(g_original, signal_number);
    const int fd = g_crash_file[0] ? open(g_crash_file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    if (fd >= 0) {
      Report(fd, signal_number);
      close(fd);
    }
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

class CaseUnderWay : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& info) override {
    snprintf(g_case, sizeof(g_case), "%s.%s", info.test_suite_name(), info.name());
  }
  void OnTestEnd(const testing::TestInfo& info) override {
    snprintf(g_case, sizeof(g_case), "(after %s.%s)", info.test_suite_name(), info.name());
  }
};

void PrepareReports(const char* argv0) {
  g_reporting = getpid();
  const char* slash = strrchr(argv0, '/');
  snprintf(g_program, sizeof(g_program), "%s", slash ? slash + 1 : argv0);
  const char* dir = getenv("VONMIR_CRASH_DIR");
  if (dir && *dir)
    snprintf(g_crash_file, sizeof(g_crash_file), "%s/%s.%d", dir, g_program, static_cast<int>(getpid()));
  // The first call loads the unwinder: done here, not in a signal handler.
  void* frame[1];
  (void)backtrace(frame, 1);
  testing::UnitTest::GetInstance()->listeners().Append(new CaseUnderWay);
}

void HoldStandardError() {
  std::FILE* held = std::tmpfile();
  if (!held)
    return;
  std::fflush(stderr);
  g_original = dup(STDERR_FILENO);
  if (g_original < 0 || dup2(fileno(held), STDERR_FILENO) < 0)
    return;
  g_held = fileno(held);
  for (int signal_number : kHeldUntil)
    std::signal(signal_number, OnFatalSignal);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // A death test's child writes to the pipe its parent reads; holding its output back would hide it.
  if (testing::GTEST_FLAG(internal_run_death_test).empty() && !testing::GTEST_FLAG(list_tests)) {
    PrepareReports(argv[0]);
    HoldStandardError();
  }
  const int status = RUN_ALL_TESTS();
  std::fflush(stderr);
  if (status != 0)
    ShowHeld();
  return status;
}
