// Reading the client's log file in tests, while other threads may still be writing it.
#ifndef BIZ_TESTING_LOG_FILE_H_
#define BIZ_TESTING_LOG_FILE_H_

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/logging.h"
#include "biz/testing/wait.h"

namespace biz_testing {

inline std::string ReadLogFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Polls the file, letting the file-background thread run its posted work, until it holds `part`; false after
// ten seconds.
inline bool LogFileEventuallyHas(const std::string& path, const std::string& part) {
  return WaitUntil(
      [&] {
        if (ReadLogFile(path).find(part) != std::string::npos)
          return true;
        FlushFileThread();
        return false;
      },
      std::chrono::seconds(10));
}

// While it lives, log lines go only to a file of its own, as to the client's information log; then back to
// standard error, and the file is removed.
class ScopedLogFile {
 public:
  ScopedLogFile() {
    char dir[] = "/tmp/log_file_XXXXXX";
    if (!mkdtemp(dir))
      return;
    dir_ = dir;
    path_ = dir_ + "/client.log";
    logging::LoggingSettings settings;
    settings.logging_dest = logging::LOG_TO_FILE;
    settings.log_file = path_.c_str();
    opened_ = logging::InitLogging(settings);
  }
  ~ScopedLogFile() {
    logging::LoggingSettings back;
    back.logging_dest = logging::LOG_TO_STDERR;
    logging::InitLogging(back);
    std::error_code ignored;
    if (!dir_.empty())
      std::filesystem::remove_all(dir_, ignored);
  }
  ScopedLogFile(const ScopedLogFile&) = delete;
  ScopedLogFile& operator=(const ScopedLogFile&) = delete;

  bool opened() const { return opened_; }
  std::string Read() const { return ReadLogFile(path_); }

 private:
  std::string dir_;
  std::string path_;
  bool opened_ = false;
};

}  // namespace biz_testing

#endif  // BIZ_TESTING_LOG_FILE_H_
