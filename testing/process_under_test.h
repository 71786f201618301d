// A program run beside a test with pipes to its standard input and output, and how it ended.
#ifndef TESTING_PROCESS_UNDER_TEST_H_
#define TESTING_PROCESS_UNDER_TEST_H_

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace shell_testing {

class ProcessUnderTest {
 public:
  // `env_changes` are set in the child only.
  ProcessUnderTest(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env_changes) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
      return;
    std::vector<char*> args;
    for (const std::string& arg : argv)
      args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      for (const auto& change : env_changes)
        setenv(change.first.c_str(), change.second.c_str(), 1);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~ProcessUnderTest() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      Wait();
    }
    CloseInput();
    if (out_ >= 0)
      close(out_);
  }

  bool started() const { return pid_ > 0; }

  // The next line of standard output without its line end; empty at the end of the output.
  std::string ReadLine() {
    std::string line;
    char c;
    while (read(out_, &c, 1) == 1 && c != '\n')
      line += c;
    return line;
  }
  // Everything still to come on standard output, up to its end.
  std::string ReadRest() {
    std::string rest;
    char buffer[512];
    ssize_t got;
    while ((got = read(out_, buffer, sizeof(buffer))) > 0)
      rest.append(buffer, static_cast<size_t>(got));
    return rest;
  }
  void CloseInput() {
    if (in_ >= 0)
      close(in_);
    in_ = -1;
  }
  // The wait status.
  int Wait() {
    if (!waited_ && waitpid(pid_, &status_, 0) == pid_)
      waited_ = true;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool waited_ = false;
  int status_ = 0;
};

}  // namespace shell_testing

#endif  // TESTING_PROCESS_UNDER_TEST_H_
