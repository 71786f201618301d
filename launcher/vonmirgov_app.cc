#include "launcher/vonmirgov_app.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "utility/path_helper.h"

namespace {

const char kCleanerSwitch[] = "--type=cleaner";
const char kClientLibrary[] = "vonmircore.so";
const char kCleanerLibrary[] = "corvel_cleaner.so";

void ReportLoaderError(const char* message) {
  fprintf(stdout, "%s\n", message ? message : "");
}

}  // namespace

std::string VonmirGovApp::LibraryName(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    if (argv[i] && strcmp(argv[i], kCleanerSwitch) == 0)
      return kCleanerLibrary;
  }
  return kClientLibrary;
}

int VonmirGovApp::RunMain(int argc, char** argv) {
  // The doubled slash of GetUsingPath stays: the loader does not mind it.
  const std::string path = utility::PathHelper::GetUsingPath() + LibraryName(argc, argv);
  void* handle = dlopen(path.c_str(), RTLD_NOW);
  const char* load_error = handle ? nullptr : dlerror();
  const std::string loader_message = load_error ? load_error : "";
  // Read in every case, so that a failed load still logs a missing version file.
  const std::string version = utility::PathHelper::GetCurrentVersion();
  if (!handle) {
    ReportLoaderError(loader_message.c_str());
    return 1;
  }

  auto run_main = reinterpret_cast<RunMainFunction>(dlsym(handle, "RunMain"));
  dlerror();
  // Nothing is reported; only the exit status tells that the client did not run.
  if (!run_main) {
    dlclose(handle);
    return 1;
  }
  run_main(argc, argv, version.c_str());
  dlclose(handle);
  return 0;
}
