// The client library's one exported function, unmangled: the launcher finds it with dlsym.
#include "vonmirgov_dll/vonmirgov_dll_linux.h"

extern "C" __attribute__((visibility("default"))) int RunMain(int argc, char* argv[], const char* version) {
  return RunVonmirgov(argc, argv, version);
}
