// Crash dumps of the browser process and the termination-signal handler.
//
// A crash writes a text dump (the signal and the crashing thread's frames) into the dump directory; the
// configuration centre reports the newest dump at the next start. Inside a signal only async-signal-safe calls
// are made: no allocation, no lock, no log line.
#ifndef VONMIRGOV_DLL_VONMIRGOV_DLL_LINUX_CRASH_H_
#define VONMIRGOV_DLL_VONMIRGOV_DLL_LINUX_CRASH_H_

#include <string>

namespace base {
class FilePath;
}

// The application data directory: the home directory joined with the package name of general.ini. False
// when there is no home directory.
bool get_app_data_dir(base::FilePath* out);

// The application context's dump directory (or, before start-up has set it, "dump" in the application data
// directory), created 0700 when missing and closed to others when an older run left it open. "." when it cannot
// be had.
std::string getDumpPath();

// The crash handler: SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS and SIGTRAP on the crashing thread's alternate
// stack. It writes the dump file (0600), prints "Dump path: " and the file's path on standard output, restores
// the default action and raises the signal again, so the process still dies by it. One at a time; made and
// removed on one thread, the main thread.
//
// An alternate stack belongs to one thread. The handler's own thread gets one, and so does every thread that
// calls EnsureCrashSignalStack (the process shell's threads and, through
// EnsureCrashSignalStacksOnRuntimeThreads, the runtime's workers). A thread without one still gets its dump for
// any crash but a stack overflow, which it cannot handle on the stack that overflowed.
class CrashHandler {
 public:
  // The dump file's name is fixed here: the process id and the start time, in `dump_dir`.
  explicit CrashHandler(const std::string& dump_dir);
  // Puts back the handlers, and takes back the alternate stack it gave its thread.
  ~CrashHandler();
  CrashHandler(const CrashHandler&) = delete;
  CrashHandler& operator=(const CrashHandler&) = delete;

  const std::string& dump_file() const { return dump_file_; }

 private:
  std::string dump_file_;
  bool gave_stack_ = false;
};

// Gives the calling thread an alternate signal stack, unless it has one; the stack is freed when the thread
// ends. False when none could be set.
bool EnsureCrashSignalStack();
// Posts EnsureCrashSignalStack to the runtime's worker threads (file, IO, renderer); returns at once.
void EnsureCrashSignalStacksOnRuntimeThreads();

// Writes "Received termination signal: " and the number to standard error and hands the signal's number,
// one byte, to the descriptor InstallTerminationSignalHandlers returned, where the main loop ends the client
// in order; the process goes on. A second signal is not handed over: it ends the process as by default.
void TerminationSignalHandler(int signal);
// TerminationSignalHandler for SIGINT and SIGTERM. The descriptor to read the signals from (non-blocking),
// the same on every call; -1 when it could not be made. A watchdog thread, which needs no other thread, ends
// the process as by default, saying why on standard error, when the first signal's byte is not read within
// 5 s (a stuck UI thread) or the process has not ended 60 s after it was read.
int InstallTerminationSignalHandlers();

#endif  // VONMIRGOV_DLL_VONMIRGOV_DLL_LINUX_CRASH_H_
