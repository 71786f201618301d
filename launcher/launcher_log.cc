/*
 * Every line goes through the string overload of log_to_file: the stream overload drains its
 * buffer into a string for it, and LogStartTrace calls the two in turn. One reading of the local
 * clock serves both the file name and the line's stamp, so the two agree. The file is opened and
 * closed again for each line, so no handle or other state is kept between calls.
 */
#include "launcher/launcher_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#ifndef VONMIR_LAUNCHER_TRACE_DIR
#define VONMIR_LAUNCHER_TRACE_DIR ""
#endif

namespace launcher_log {

// The directory is joined as it stands, so it must end in a slash.
std::string FilePath(const std::string& directory, const std::tm& when) {
  char name[64];
  snprintf(name, sizeof(name), "cef_debug_%04d_%02d_%02d.log", when.tm_year + 1900, when.tm_mon + 1, when.tm_mday);
  return directory + name;
}

std::string Line(long pid, const std::tm& when, const std::string& text) {
  std::ostringstream line;
  line << "[" << pid << " " << when.tm_hour << ":" << when.tm_min << ":" << when.tm_sec << "] " << text << "\n";
  return line.str();
}

}  // namespace launcher_log

void log_to_file(const std::string& text) {
  const std::string directory = VONMIR_LAUNCHER_TRACE_DIR;
  if (directory.empty())
    return;
  const time_t now = time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  // Created private: the trace holds every command line, in-app links included.
  const mode_t previous = umask(077);
  // The mask shapes only a file this call creates; "e" closes the descriptor on exec.
  FILE* file = fopen(launcher_log::FilePath(directory, local).c_str(), "ae");
  umask(previous);
  if (!file)
    return;
  const std::string line = launcher_log::Line(static_cast<long>(getpid()), local, text);
  fputs(line.c_str(), file);
  fclose(file);
  fputs(line.c_str(), stdout);
}

void log_to_file(std::ostream& stream) {
  std::ostringstream text;
  text << stream.rdbuf();
  log_to_file(text.str());
}

void LogStartTrace(int argc, char** argv) {
  log_to_file(std::string(33, '='));
  {
    std::stringstream line;
    log_to_file(line << "argc = " << argc);
  }
  for (int i = 0; i < argc; ++i) {
    std::stringstream line;
    log_to_file(line << " argc[" << i << "] = " << argv[i]);
  }
  if (argc > 1) {
    const std::string first = argv[1];
    const int times = first == "--type=renderer" ? 2 : 1;
    for (int i = 0; i < times; ++i) {
      std::stringstream line;
      log_to_file(line << " s = " << first);
    }
  }
  log_to_file(" " + std::string(33, '-'));
}
