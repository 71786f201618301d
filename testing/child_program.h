// Runs a program as a real child process for a test: the arguments as a vector, an environment of the
// test's choosing, standard output and standard error collected into texts.
#ifndef TESTING_CHILD_PROGRAM_H_
#define TESTING_CHILD_PROGRAM_H_

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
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

// `argv` as execv takes it: pointers into its strings, then a null one.
inline std::vector<char*> ExecArguments(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  return args;
}

// A new folder under $TMPDIR (/tmp when unset) whose name starts with `prefix`; empty when none could be made.
inline std::string MakeTempFolder(const std::string& prefix) {
  const char* tmpdir = getenv("TMPDIR");
  std::string path = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/" + prefix + "XXXXXX";
  return mkdtemp(&path[0]) ? path : std::string();
}

// Starts `argv` (its first item the program's path) in a child, after `prepare` (when given) returned true there;
// the child's process id once it runs the program, told by a pipe that its exec closes, else -1 (the child reaped).
// The caller ends and reaps it.
inline pid_t StartRunning(const std::vector<std::string>& argv, const std::function<bool()>& prepare = {}) {
  if (argv.empty())
    return -1;
  int started[2];
  if (pipe2(started, O_CLOEXEC) != 0)
    return -1;
  std::vector<char*> args = ExecArguments(argv);
  const pid_t pid = fork();
  if (pid == 0) {
    close(started[0]);
    if (!prepare || prepare())
      execv(args[0], args.data());
    const char failed = 1;
    (void)!write(started[1], &failed, 1);
    _exit(127);
  }
  close(started[1]);
  char failed = 0;
  ssize_t got;
  do {
    got = read(started[0], &failed, 1);
  } while (got < 0 && errno == EINTR);
  close(started[0]);
  if (pid > 0 && got != 0) {
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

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
  const std::string folder = MakeTempFolder("child_output_");
  if (folder.empty())
    return finished;
  const std::string out_path = folder + "/out";
  const std::string err_path = folder + "/err";
  const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out_fd < 0 || err_fd < 0) {
    if (out_fd >= 0)
      close(out_fd);
    unlink(out_path.c_str());
    rmdir(folder.c_str());
    return finished;
  }
  std::vector<char*> args = ExecArguments(argv);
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
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  rmdir(folder.c_str());
  return finished;
}

}  // namespace testing_child

#endif  // TESTING_CHILD_PROGRAM_H_
