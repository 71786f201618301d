// Shared by the custom-scheme tests: a scratch folder, shell commands, captured log lines and a handler's body.
#ifndef CEFCLIENT_CEF_CUSTOM_TESTS_TEST_SUPPORT_H_
#define CEFCLIENT_CEF_CUSTOM_TESTS_TEST_SUPPORT_H_

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging.h"
#include "include/cef_resource_handler.h"
#include "include/cef_response.h"
#include "include/cef_stream.h"

namespace cef_custom_test {

inline std::string MakeScratchDir() {
  char pattern[] = "/tmp/cef_custom_XXXXXX";
  return mkdtemp(pattern);
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  system(("mkdir -p \"$(dirname '" + path + "')\"").c_str());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Standard output of a shell command.
inline std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    out.append(buffer, n);
  pclose(pipe);
  return out;
}

inline std::string ReadAll(CefRefPtr<CefStreamReader> reader) {
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = reader->Read(buffer, 1, sizeof(buffer))) > 0)
    out.append(buffer, n);
  return out;
}

struct Served {
  std::string mime;
  std::string body;
};

inline Served Serve(CefRefPtr<CefResourceHandler> handler) {
  Served served;
  bool handle = false;
  handler->Open(nullptr, handle, nullptr);
  CefRefPtr<CefResponse> response = CefResponse::Create();
  int64_t length = 0;
  CefString redirect;
  handler->GetResponseHeaders(response, length, redirect);
  served.mime = response->GetMimeType().ToString();
  char buffer[4096];
  int read = 0;
  while (handler->Read(buffer, sizeof(buffer), read, nullptr) && read > 0)
    served.body.append(buffer, static_cast<size_t>(read));
  return served;
}

// Log lines of the test, kept from stderr.
class LogCapture {
 public:
  LogCapture() { logging::SetLogMessageHandler(&Handle); }
  ~LogCapture() { logging::SetLogMessageHandler(nullptr); }
  static std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(Mutex());
    std::vector<std::string> lines;
    lines.swap(Lines());
    return lines;
  }

 private:
  static bool Handle(int, const char*, int, size_t start, const std::string& line) {
    std::lock_guard<std::mutex> lock(Mutex());
    std::string message = line.substr(start);
    while (!message.empty() && message.back() == '\n')
      message.pop_back();
    Lines().push_back(message);
    return true;
  }
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
};

}  // namespace cef_custom_test

#endif  // CEFCLIENT_CEF_CUSTOM_TESTS_TEST_SUPPORT_H_
