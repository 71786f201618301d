// Collects the log lines written while it lives, as "<severity> <message>", and keeps them from every other
// destination.
#ifndef CEF_JSAPI_TESTS_LOG_CAPTURE_H_
#define CEF_JSAPI_TESTS_LOG_CAPTURE_H_

#include <mutex>
#include <string>
#include <vector>

#include "base/logging.h"

namespace jsapi_testing {

class LogCapture {
 public:
  LogCapture() {
    Take();
    logging::SetLogMessageHandler(&Capture);
  }
  ~LogCapture() { logging::SetLogMessageHandler(nullptr); }

  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex());
    std::vector<std::string> taken;
    taken.swap(lines());
    return taken;
  }

 private:
  static bool Capture(int severity, const char* file, int line, size_t message_start, const std::string& str) {
    std::lock_guard<std::mutex> lock(mutex());
    lines().push_back(std::to_string(severity) + " " + str.substr(message_start));
    return true;
  }
  static std::mutex& mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> lines;
    return lines;
  }
};

}  // namespace jsapi_testing

#endif  // CEF_JSAPI_TESTS_LOG_CAPTURE_H_
