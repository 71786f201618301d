// Shared fixture of the SDK stand-in tests: a fresh SDK over a temporary base directory, and waiters for the
// asynchronous outcomes that arrive on the SDK's thread.
#ifndef PYLOR_TESTS_PYLOR_TEST_SUPPORT_H_
#define PYLOR_TESTS_PYLOR_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "pylor/pylor.h"
#include "pylor/pylor_testing.h"

namespace pylor_test {

// Outcome of one asynchronous request; its address is the request's handle.
struct Outcome {
  std::mutex mutex;
  std::condition_variable done;
  bool reported = false;
  int result = 1;
  std::thread::id thread;
  pid_t task = 0;  // the reporting thread's id in /proc/self/task

  void Report(int value) {
    std::lock_guard<std::mutex> lock(mutex);
    result = value;
    thread = std::this_thread::get_id();
    task = static_cast<pid_t>(syscall(SYS_gettid));
    reported = true;
    done.notify_all();
  }
  // The reported result, or 1 when nothing arrived in time.
  int Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait_for(lock, std::chrono::seconds(20), [this] { return reported; });
    return reported ? result : 1;
  }

  static int OnFlow(void* handle, int result, int) {
    static_cast<Outcome*>(handle)->Report(result);
    return 0;
  }
  static int OnFile(void* handle, const char*, const char*, int result, int) {
    static_cast<Outcome*>(handle)->Report(result);
    return 0;
  }
};

// Whether the thread with the id `task` has left /proc/self/task within a minute, far above a loaded machine: the
// kernel wakes a thread's joiner before it takes the thread's entry away.
inline bool TaskEnds(pid_t task) {
  const std::string entry = "/proc/self/task/" + std::to_string(task);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::filesystem::exists(entry)) {
    if (std::chrono::steady_clock::now() > limit)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

inline std::string Pattern(size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i)
    out[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
  return out;
}

class PylorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sorrin::testing::Reset();
    char tmpl[] = "/tmp/pylor_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }

  void TearDown() override {
    sorrin::testing::Reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  int InitSdk(sorrin::CallbackBlackBoxRead read = nullptr, sorrin::CallbackBlackBoxWrite write = nullptr,
              sorrin::CallbackCipherStateNotify notify = nullptr) {
    return sorrin::Pylor::getInstance()->Init(read, write, notify, dir_.c_str(), static_cast<int>(dir_.size()));
  }

  int SignIn(const std::string& tid, const std::string& uid, const std::string& ksid = "KSID-1") {
    const std::string token = "token-" + uid;
    return sorrin::Pylor::getInstance()->SetUserInfo(
        tid.data(), static_cast<int>(tid.size()), uid.data(), static_cast<int>(uid.size()), ksid.data(),
        static_cast<int>(ksid.size()), token.data(), static_cast<int>(token.size()));
  }

  int Negotiate() {
    Outcome outcome;
    const int rc = sorrin::Pylor::FlowRequest::Negotiation(&outcome, &Outcome::OnFlow);
    return rc != 0 ? rc : outcome.Wait();
  }

  // Created, signed in, activated and negotiated.
  void StartSession(const std::string& tid = "7", const std::string& uid = "1001") {
    ASSERT_EQ(InitSdk(), 0);
    ASSERT_EQ(SignIn(tid, uid), 0);
    ASSERT_EQ(sorrin::Pylor::FlowRequest::ResourceActive(nullptr, nullptr), 0);
    ASSERT_EQ(Negotiate(), 0);
  }

  std::string dir_;
};

}  // namespace pylor_test

#endif  // PYLOR_TESTS_PYLOR_TEST_SUPPORT_H_
