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

// The crash handler: SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS and SIGTRAP on an alternate stack. It writes
// the dump file (0600), prints "Dump path: " and the file's path on standard output, restores the default
// action and raises the signal again, so the process still dies by it. One at a time; main thread.
class CrashHandler {
 public:
  // The dump file's name is fixed here: the process id and the start time, in `dump_dir`.
  explicit CrashHandler(const std::string& dump_dir);
  // Puts back the handlers and the alternate stack that were there before.
  ~CrashHandler();
  CrashHandler(const CrashHandler&) = delete;
  CrashHandler& operator=(const CrashHandler&) = delete;

  const std::string& dump_file() const { return dump_file_; }

 private:
  std::string dump_file_;
};

// Writes "Received termination signal: " and the number to standard error and hands the signal's number,
// one byte, to the descriptor InstallTerminationSignalHandlers returned, where the main loop ends the client
// in order; the process goes on. A second signal is not handed over: it ends the process as by default.
void TerminationSignalHandler(int signal);
// TerminationSignalHandler for SIGINT and SIGTERM. The descriptor to read the signals from (non-blocking),
// the same on every call; -1 when it could not be made.
int InstallTerminationSignalHandlers();

#endif  // VONMIRGOV_DLL_VONMIRGOV_DLL_LINUX_CRASH_H_
