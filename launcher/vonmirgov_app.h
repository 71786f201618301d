// The program every start of the product goes through: it loads the client library (or the outside cache
// cleaner) from its own directory and hands it the command line and the product version.
#ifndef LAUNCHER_VONMIRGOV_APP_H_
#define LAUNCHER_VONMIRGOV_APP_H_

#include <string>

// The library's entry, with C linkage.
using RunMainFunction = int (*)(int argc, char** argv, const char* version);

class VonmirGovApp {
 public:
  // Loads, calls and unloads the library. 0 once its RunMain has returned; 1 when the library does not load
  // (after the loader's message on standard output) or has no RunMain (silently).
  int RunMain(int argc, char** argv);

  // "corvel_cleaner.so" when one argument is exactly "--type=cleaner", else "vonmircore.so". A longer
  // argument that merely contains the switch (an in-app link, say) does not swap the client for the cleaner.
  static std::string LibraryName(int argc, char** argv);
};

#endif  // LAUNCHER_VONMIRGOV_APP_H_
