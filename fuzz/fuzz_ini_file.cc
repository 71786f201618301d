// INI files: the configuration the client reads at start-up (general.ini and the like).
#include <stdint.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "utility/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader takes a path only: one scratch file per process, rewritten for every input.
  static const std::string path = "/tmp/vonmir_fuzz_ini_" + std::to_string(getpid());
  FILE* file = fopen(path.c_str(), "wb");
  if (!file)
    return 0;
  fwrite(data, 1, size, file);
  fclose(file);

  utility::IniFile ini;
  if (ini.OpenFile(path.c_str(), "r") != utility::INI_SUCCESS)
    return 0;
  std::string value;
  ini.GetKey("general", "server", value);
  ini.GetString("", "", "default");
  ini.GetInt("general", "port", 443);
  ini.CloseFile();
  return 0;
}
