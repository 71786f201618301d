// The main of every test program: what the code under test writes on standard error (its log lines above all)
// is held back and shown only when a test fails or the program dies, so a passing run prints nothing there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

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

void OnFatalSignal(int signal_number) {
  ShowHeld();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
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
  if (testing::GTEST_FLAG(internal_run_death_test).empty() && !testing::GTEST_FLAG(list_tests))
    HoldStandardError();
  const int status = RUN_ALL_TESTS();
  std::fflush(stderr);
  if (status != 0)
    ShowHeld();
  return status;
}
