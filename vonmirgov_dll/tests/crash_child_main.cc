// A client process that crashes or is signalled, for the crash handler's tests: each case runs in a fresh
// process of its own, never in a fork of the test program, whose other threads (the runtime's workers, ZeroMQ's)
// a fork would leave half-copied and which a ThreadSanitizer build cannot follow into the child.
//   crash_child segfault|abort|overflow|overflow_on_new_thread|after_removed_handler DUMP_DIR
//   crash_child terminate|terminate_twice|terminate_stuck SIGNAL
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "vonmirgov_dll/vonmirgov_dll_linux_crash.h"

namespace {

// A real fault at a mapped but inaccessible page: a store through null would be reported (and ended) as
// undefined behaviour first by the sanitizer build.
void FaultingWrite() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED)
    _exit(3);
  *static_cast<volatile int*>(page) = 1;
}

volatile bool g_deeper = true;

// Recurses until the stack runs out.
int Overflow(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (g_deeper)
    return Overflow(depth + 1) + frame[0];
  return frame[0];
}

void WriteOut(const std::string& text) {
  ssize_t ignored = write(STDOUT_FILENO, text.data(), text.size());
  (void)ignored;
}

int Crash(const std::string& kind, const std::string& dump_dir) {
  if (kind == "after_removed_handler") {
    { CrashHandler handler(dump_dir); }
    FaultingWrite();
    return 0;
  }
  CrashHandler handler(dump_dir);
  if (kind == "segfault") {
    FaultingWrite();
  } else if (kind == "abort") {
    abort();
  } else if (kind == "overflow") {
    Overflow(0);
  } else if (kind == "overflow_on_new_thread") {
    std::thread([] {
      EnsureCrashSignalStack();
      Overflow(0);
    }).join();
  } else {
    return 2;
  }
  return 0;
}

int Terminate(const std::string& kind, int signal) {
  const int fd = InstallTerminationSignalHandlers();
  raise(signal);
  if (kind == "terminate_stuck") {
    // A UI thread that never gets back to its loop: nothing reads the signal here.
    for (;;)
      pause();
  }
  if (kind == "terminate_twice") {
    raise(signal);
    WriteOut("alive");
    return 0;
  }
  // The signal's number waits for the main loop, which ends the client in order.
  unsigned char number = 0;
  WriteOut("alive, handed " + (fd >= 0 && read(fd, &number, 1) == 1 ? std::to_string(number) : "nothing"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3)
    return 2;
  const std::string kind = argv[1];
  if (kind == "terminate" || kind == "terminate_twice" || kind == "terminate_stuck")
    return Terminate(kind, atoi(argv[2]));
  return Crash(kind, argv[2]);
}
