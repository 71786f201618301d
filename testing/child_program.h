// Runs a program as a real child process for a test: the arguments as a vector, an environment of the
// test's choosing, standard output and standard error collected into texts.
#ifndef TESTING_CHILD_PROGRAM_H_
#define TESTING_CHILD_PROGRAM_H_

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace testing_child {

struct Finished {
  bool ran = false;
  pid_t pid = -1;
  int exit_code = -1;  // -1 when it did not end by exit
  int signal = 0;      // the signal that ended it, 0 when none did
  std::string out;
  std::string err;
};

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `argv` may be empty (a start with no arguments at all). `env_changes` are set (an empty value unsets).
// `work_dir`, when given, is the child's working directory.
inline Finished Run(const std::string& program, const std::vector<std::string>& argv,
                    const std::map<std::string, std::string>& env_changes = {},
                    const std::string& work_dir = std::string()) {
  Finished finished;
  char out_path[] = "/tmp/child_out_XXXXXX";
  char err_path[] = "/tmp/child_err_XXXXXX";
  const int out_fd = mkstemp(out_path);
  const int err_fd = mkstemp(err_path);
  if (out_fd < 0 || err_fd < 0)
    return finished;
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    for (const auto& change : env_changes) {
      if (change.second.empty())
        unsetenv(change.first.c_str());
      else
        setenv(change.first.c_str(), change.second.c_str(), 1);
    }
    if (!work_dir.empty() && chdir(work_dir.c_str()) != 0)
      _exit(126);
    execve(program.c_str(), args.data(), environ);
    _exit(127);
  }
  finished.pid = pid;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    finished.ran = true;
    if (WIFEXITED(status))
      finished.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      finished.signal = WTERMSIG(status);
  }
  close(out_fd);
  close(err_fd);
  finished.out = ReadWhole(out_path);
  finished.err = ReadWhole(err_path);
  unlink(out_path);
  unlink(err_path);
  return finished;
}

}  // namespace testing_child

#endif  // TESTING_CHILD_PROGRAM_H_
