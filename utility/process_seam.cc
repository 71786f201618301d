#include "utility/process_seam.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <shared_mutex>
#include <thread>

#include "utility/child_environment.h"
#include "utility/os_shell_internal.h"
#include "utility/process_descriptors.h"
#include "utility/process_tree.h"

namespace utility {

namespace {

// Far above what SIGKILLed processes take to end, even a loaded machine's page engine.
constexpr std::chrono::seconds kDescendantsEndLimit{5};

class RealSeam : public ProcessSeam {
 public:
  std::string ExecutablePath() override {
    std::string path;
    if (!os_shell_internal::ReadExecutablePath(&path))
      return std::string();
    return path;
  }

  bool StartDetached(const std::vector<std::string>& argv) override {
    if (argv.empty() || argv[0].empty())
      return false;
    // Everything the children touch is made before fork: after it only async-signal-safe calls follow.
    std::vector<char*> args;
    for (const std::string& arg : argv)
      args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ChildEnvironment environment;
    // The grandchild reports a failed exec through this pipe; a successful exec closes it unwritten.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
      return false;
    const pid_t middle = fork();
    if (middle < 0) {
      close(report[0]);
      close(report[1]);
      return false;
    }
    if (middle == 0) {
      // The middle child starts the program and ends at once, so the program is re-parented and never
      // becomes the caller's zombie.
      close(report[0]);
      setsid();
      const pid_t program = fork();
      if (program == 0) {
        // The program gets the standard three and nothing else of the caller's (the report pipe goes at exec).
        CloseDescriptorsFrom(STDERR_FILENO + 1, report[1]);
        execvpe(args[0], args.data(), environment.envp());
        const int error = errno;
        ssize_t ignored = write(report[1], &error, sizeof(error));
        (void)ignored;
        _exit(127);
      }
      _exit(program < 0 ? 1 : 0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    do {
      got = read(report[0], &error, sizeof(error));
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    const bool forked = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (got == static_cast<ssize_t>(sizeof(error))) {
      errno = error;
      return false;
    }
    if (!forked) {
      // The middle child could not fork the program.
      errno = EAGAIN;
      return false;
    }
    return got == 0;
  }

  void KillSelf() override {
    // Nothing of this process outlives it: the page engine's processes end first, and a follow-up process that
    // waits for this one to end finds them gone too.
    EndDescendants(kDescendantsEndLimit);
    kill(getpid(), SIGKILL);
  }

  void Sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

// A test's seam, and the lock each call through it holds: a seam swapped out is called by no thread once the swap
// has returned, so that a test may destroy it then, whatever another thread was doing with it.
std::shared_mutex g_seam_lock;
ProcessSeam* g_test_seam = nullptr;

// The seam in use at each call, held for the call.
class CurrentSeam : public ProcessSeam {
 public:
  std::string ExecutablePath() override {
    std::shared_lock<std::shared_mutex> hold(g_seam_lock);
    return InUse().ExecutablePath();
  }
  bool StartDetached(const std::vector<std::string>& argv) override {
    std::shared_lock<std::shared_mutex> hold(g_seam_lock);
    return InUse().StartDetached(argv);
  }
  void KillSelf() override {
    std::shared_lock<std::shared_mutex> hold(g_seam_lock);
    InUse().KillSelf();
  }
  void Sleep(std::chrono::milliseconds duration) override {
    std::shared_lock<std::shared_mutex> hold(g_seam_lock);
    InUse().Sleep(duration);
  }

 private:
  static ProcessSeam& InUse() { return g_test_seam ? *g_test_seam : RealProcessSeam(); }
};

}  // namespace

ProcessSeam& RealProcessSeam() {
  static RealSeam seam;
  return seam;
}

ProcessSeam& CurrentProcessSeam() {
  static CurrentSeam seam;
  return seam;
}

ProcessSeam* SetProcessSeamForTesting(ProcessSeam* seam) {
  std::unique_lock<std::shared_mutex> hold(g_seam_lock);
  ProcessSeam* previous = g_test_seam;
  g_test_seam = seam == &RealProcessSeam() ? nullptr : seam;
  return previous ? previous : &RealProcessSeam();
}

}  // namespace utility
