// The processes a process started and still owns: its children, theirs, and so on (the page engine's zygotes
// and the renderers they fork). An exit that ends the client with SIGKILL ends them first: orphans would run
// on, reparented, with what they hold of the old session. Programs a detached start handed over are not among
// them: they have another parent.
#ifndef UTILITY_PROCESS_TREE_H_
#define UTILITY_PROCESS_TREE_H_

#include <sys/types.h>

#include <chrono>
#include <vector>

namespace utility {

// The descendants of `root`, parents before their children, as /proc shows them now.
std::vector<pid_t> DescendantsOf(pid_t root);

// Stops every descendant of this process (so that none forks another meanwhile), ends each with SIGKILL and
// waits until each has ended, up to `limit`. True when none is left running.
bool EndDescendants(std::chrono::milliseconds limit);

}  // namespace utility

#endif  // UTILITY_PROCESS_TREE_H_
