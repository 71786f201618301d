// Reading the client's log file in tests, while other threads may still be writing it.
#ifndef BIZ_TESTING_LOG_FILE_H_
#define BIZ_TESTING_LOG_FILE_H_

#include <fstream>
#include <iterator>
#include <string>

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

}  // namespace biz_testing

#endif  // BIZ_TESTING_LOG_FILE_H_
