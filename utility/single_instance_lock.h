// Where the client's one-instance-per-user lock lives and who holds it. The client takes the lock at start;
// the cache cleaner and the updater, which run beside it, find the running client through the same file.
#ifndef UTILITY_SINGLE_INSTANCE_LOCK_H_
#define UTILITY_SINGLE_INSTANCE_LOCK_H_

#include <sys/types.h>

#include <chrono>
#include <string>

namespace utility {

// The user's private directory for the lock file and the client's socket: $XDG_RUNTIME_DIR when it is an
// absolute path to a directory of ours that is no link and closed to others, else /tmp/vonmirgov-<uid>, made
// 0700 (and closed again when an older run left it open). The user's own runtime directory is never changed.
// Empty, with errno set, when neither can be had.
std::string SingleInstanceRuntimeDir();

// The lock file in the runtime directory; empty when there is none.
std::string SingleInstanceLockPath();

// The process that holds the lock on `path`; 0 when nobody does or there is no such file. A process never
// sees its own lock here (record locks belong to the process).
pid_t SingleInstanceLockHolder(const std::string& path);

// Takes the lock on `path` once its holder has let go, asking again until `timeout` has passed. The open
// descriptor holding the lock (closing it releases the lock), or -1 with errno set.
int TakeSingleInstanceLock(const std::string& path, std::chrono::milliseconds timeout);

}  // namespace utility

#endif  // UTILITY_SINGLE_INSTANCE_LOCK_H_
