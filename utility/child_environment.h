// The environment of the programs the client starts. The process environment changes only at the start,
// before any thread runs: a setenv that moves the environment array under another thread's getenv can crash
// it. What the web runtime sets there at its process start for its own page engine stays the client's own: a
// program the client starts gets those variables as they were before, through its own environment.
#ifndef UTILITY_CHILD_ENVIRONMENT_H_
#define UTILITY_CHILD_ENVIRONMENT_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace utility {

// Main thread, before any other thread starts: made before the runtime's process start, kept after it.
class OwnEnvironmentChanges {
 public:
  OwnEnvironmentChanges();

  // Every variable set, changed or removed since construction is the process's own from now on.
  void Keep();

 private:
  std::map<std::string, std::string> before_;
};

// Any thread: the environment of a program the client starts, "NAME=value" each, with the process's own
// variables as they were before they became its own (absent if they were).
class ChildEnvironment {
 public:
  ChildEnvironment();
  ChildEnvironment(const ChildEnvironment&) = delete;
  ChildEnvironment& operator=(const ChildEnvironment&) = delete;

  // For exec: valid while this object lives, ends with a null pointer.
  char** envp() { return pointers_.data(); }
  const std::vector<std::string>& entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

}  // namespace utility

#endif  // UTILITY_CHILD_ENVIRONMENT_H_
