// Starting other programs without a shell: an argument vector goes to the program as it is, so no path,
// name or value can turn into a command of its own.
#ifndef UTILITY_PROCESS_RUNNER_H_
#define UTILITY_PROCESS_RUNNER_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace utility {

struct ProcessOptions {
  // Wait for the program to end; otherwise it runs on beside the caller.
  bool wait = true;
  // The program's standard output goes to /dev/null; standard error stays the caller's.
  bool discard_output = false;
};

struct ProcessOutcome {
  bool started = false;
  int start_error = 0;  // errno of a start that failed (ENOENT: no such program)
  pid_t pid = -1;
  bool waited = false;
  int status = 0;  // wait status, when waited for

  // Started, waited for and ended with exit code 0.
  bool Succeeded() const;
};

// Runs argv[0] with exactly these arguments; a name without "/" is looked up on PATH. It gets the caller's
// standard descriptors and no other.
ProcessOutcome RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = ProcessOptions());

}  // namespace utility

#endif  // UTILITY_PROCESS_RUNNER_H_
