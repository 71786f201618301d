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

// The log's messages without each line's "[process:thread:time:LEVEL:file(line)] " head, whose numbers can hold
// any short number a test looks for.
inline std::string LogMessages(const std::string& log) {
  std::string messages;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    end = end == std::string::npos ? log.size() : end + 1;
    size_t from = start;
    if (log[start] == '[') {
      const size_t head_end = log.find(")] ", start);
      if (head_end != std::string::npos && head_end < end)
        from = head_end + 3;
    }
    messages.append(log, from, end - from);
    start = end;
  }
  return messages;
}

// The level ("ERROR", "INFO", ...) of the first log line that holds `part`; empty when no line does.
inline std::string LevelOfLineWith(const std::string& log, const std::string& part) {
  const size_t at = log.find(part);
  if (at == std::string::npos)
    return std::string();
  const size_t start = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
  const std::string head = log.substr(start, at - start);
  for (const char* level : {"VERBOSE", "INFO", "WARNING", "ERROR", "FATAL"}) {
    if (head.find(std::string(":") + level + ":") != std::string::npos)
      return level;
  }
  return std::string();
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
