// A library the launcher can load in place of the client library or the cleaner: its RunMain writes which
// library it is, the version and every argument, one per line, to the file named by LAUNCHER_RECORD.
#include <cstdio>
#include <cstdlib>

#ifndef RECORDING_LIBRARY_WITHOUT_ENTRY
extern "C" __attribute__((visibility("default"))) int RunMain(int argc, char** argv, const char* version) {
  const char* record = getenv("LAUNCHER_RECORD");
  if (!record)
    return 3;
  FILE* file = fopen(record, "w");
  if (!file)
    return 3;
  fprintf(file, "library=%s\nversion=%s\nargc=%d\n", RECORDING_LIBRARY, version, argc);
  for (int i = 0; i < argc; ++i)
    fprintf(file, "%s\n", argv[i]);
  fclose(file);
  return 5;  // not the launcher's exit code: the launcher ends with 0 once RunMain has returned
}
#else
extern "C" __attribute__((visibility("default"))) int NotTheEntry() {
  return 0;
}
#endif
