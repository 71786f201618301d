// The few process operations the shell's exits and restarts use: the running executable's path, a detached
// start, the own SIGKILL and a sleep. They sit behind one seam so that tests can see what would be started
// and that the process would end, without it ending.
#ifndef UTILITY_PROCESS_SEAM_H_
#define UTILITY_PROCESS_SEAM_H_

#include <chrono>
#include <string>
#include <vector>

namespace utility {

class ProcessSeam {
 public:
  virtual ~ProcessSeam() = default;

  // The target of /proc/self/exe, whole; empty when it cannot be read.
  virtual std::string ExecutablePath() = 0;
  // Starts argv[0] with exactly these arguments, no shell in between, in a session of its own and not
  // waited for (it outlives the caller and leaves no zombie), with the standard descriptors and no other of the
  // caller's. False when the program could not be started, with errno saying why.
  virtual bool StartDetached(const std::vector<std::string>& argv) = 0;
  // Ends the processes this one started and still owns (the page engine's), waiting for them, then the own
  // process with SIGKILL; returns only from a test's seam.
  virtual void KillSelf() = 0;
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

// The seam in use at each call: the real one unless a test installed its own.
ProcessSeam& CurrentProcessSeam();
// Installs `seam` (nullptr: the real one again) and returns the one it replaces, once every call through that one
// has returned: no thread calls it after, and the test may destroy it. Tests only; not from within a seam's call.
ProcessSeam* SetProcessSeamForTesting(ProcessSeam* seam);

// The real operations, for a test's seam that passes some of them through.
ProcessSeam& RealProcessSeam();

}  // namespace utility

#endif  // UTILITY_PROCESS_SEAM_H_
