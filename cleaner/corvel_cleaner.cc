// The library's entry, as the launcher looks it up.
#include "cleaner/cache_cleaner.h"

extern "C" __attribute__((visibility("default"))) int RunMain(int argc, char** argv, const char* version) {
  return cleaner::RunCleaner(argc, argv, version);
}
