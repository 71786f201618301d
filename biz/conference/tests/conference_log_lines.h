// The log lines the conference code writes while a capture lives, with their severity.
#ifndef BIZ_CONFERENCE_TESTS_CONFERENCE_LOG_LINES_H_
#define BIZ_CONFERENCE_TESTS_CONFERENCE_LOG_LINES_H_

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"

namespace biz {
namespace conference_test {

class LogLines {
 public:
  using Line = std::pair<int, std::string>;  // severity, message

  LogLines() { logging::SetLogMessageHandler(&Capture); }
  ~LogLines() {
    logging::SetLogMessageHandler(nullptr);
    Take();
  }
  // The lines of the conference sources so far; each capture starts empty.
  std::vector<Line> Take() {
    std::lock_guard<std::mutex> lock(mutex());
    std::vector<Line> taken;
    taken.swap(lines());
    return taken;
  }

 private:
  static bool Capture(int severity, const char* file, int, size_t message_start, const std::string& str) {
    const std::string path = file ? file : "";
    if (path.find("biz/conference/") == std::string::npos)
      return false;
    std::string message = str.substr(message_start);
    while (!message.empty() && message.back() == '\n')
      message.pop_back();
    std::lock_guard<std::mutex> lock(mutex());
    lines().emplace_back(severity, message);
    return true;
  }
  static std::mutex& mutex() {
    static std::mutex instance;
    return instance;
  }
  static std::vector<Line>& lines() {
    static std::vector<Line> instance;
    return instance;
  }
};

}  // namespace conference_test
}  // namespace biz

#endif  // BIZ_CONFERENCE_TESTS_CONFERENCE_LOG_LINES_H_
