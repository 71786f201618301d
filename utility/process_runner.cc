/*
 * Starts a program from an argument vector and, if asked, waits for it to end. RunProcess fills
 * the outcome as far as it gets: a failed start leaves start_error, a start sets started and pid,
 * and status has a meaning only once waited is true. Succeeded is therefore false for a program
 * not waited for.
 */
#include "utility/process_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "utility/child_environment.h"

namespace utility {

bool ProcessOutcome::Succeeded() const {
  return started && waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ProcessOutcome RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  ProcessOutcome outcome;
  if (argv.empty() || argv[0].empty()) {
    outcome.start_error = EINVAL;
    return outcome;
  }
  std::vector<char*> args;
  // The pointers borrow argv's strings, which outlive the spawn.
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.discard_output)
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The standard three only: what else the client holds (the page engine's sockets, stores' locks) stays its own.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t pid = 0;
  ChildEnvironment environment;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environment.envp());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    outcome.start_error = error;
    return outcome;
  }
  outcome.started = true;
  outcome.pid = pid;
  if (!options.wait)
    return outcome;
  // A signal only restarts the wait; any other failure returns with waited still false.
  while (waitpid(pid, &outcome.status, 0) < 0) {
    if (errno != EINTR)
      return outcome;
  }
  outcome.waited = true;
  return outcome;
}

}  // namespace utility
