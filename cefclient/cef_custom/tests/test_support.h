// Shared by the custom-scheme tests: a scratch folder, shell commands, captured log lines and a handler's body.
#ifndef CEFCLIENT_CEF_CUSTOM_TESTS_TEST_SUPPORT_H_
#define CEFCLIENT_CEF_CUSTOM_TESTS_TEST_SUPPORT_H_

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "include/cef_callback.h"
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
  cef_errorcode_t error = ERR_NONE;
  bool cut_off = false;  // the body ended by a failed read
};

// The answer of a handler that opens later, from whichever thread it goes on from.
class OpenCallback : public CefCallback {
 public:
  void Continue() override { Answer(true); }
  void Cancel() override { Answer(false); }
  // Whether the handler went on, once it answered; a limit far above a loaded machine's decode.
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return answered_.wait_for(lock, std::chrono::minutes(5), [this] { return state_ != kNone; }) && state_ == kGoOn;
  }
  std::thread::id thread() {
    std::lock_guard<std::mutex> lock(mutex_);
    return thread_;
  }

 private:
  enum State { kNone, kGoOn, kStop };
  void Answer(bool go_on) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != kNone)
      return;
    state_ = go_on ? kGoOn : kStop;
    thread_ = std::this_thread::get_id();
    answered_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable answered_;
  State state_ = kNone;
  std::thread::id thread_;
  IMPLEMENT_REFCOUNTING(OpenCallback);
};

// Opens a handler as the runtime does, waiting when it opens later; whether it goes on.
inline bool Open(CefRefPtr<CefResourceHandler> handler) {
  bool handle = false;
  CefRefPtr<OpenCallback> opened = new OpenCallback;
  return !handler->Open(nullptr, handle, opened) || handle || opened->Wait();
}

// What an opened handler serves, as the runtime reads it: its headers, its body.
inline Served ReadOpened(CefRefPtr<CefResourceHandler> handler) {
  Served served;
  CefRefPtr<CefResponse> response = CefResponse::Create();
  int64_t length = 0;
  CefString redirect;
  handler->GetResponseHeaders(response, length, redirect);
  served.mime = response->GetMimeType().ToString();
  served.error = response->GetError();
  char buffer[4096];
  int read = 0;
  while (handler->Read(buffer, sizeof(buffer), read, nullptr) && read > 0)
    served.body.append(buffer, static_cast<size_t>(read));
  served.cut_off = read < 0;
  return served;
}

// What a handler serves, as the runtime reads it: opened (waiting when it opens later), its headers, its body.
inline Served Serve(CefRefPtr<CefResourceHandler> handler) {
  if (!Open(handler)) {
    Served served;
    served.error = ERR_ABORTED;
    return served;
  }
  return ReadOpened(handler);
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
