// Shared by the login tests: waiting for the one answer of an asynchronous call.
#ifndef BIZ_LOGIN_TESTS_LOGIN_TEST_SUPPORT_H_
#define BIZ_LOGIN_TESTS_LOGIN_TEST_SUPPORT_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "biz/biz_others/error_result.h"
#include "include/cef_task.h"

namespace biz {
namespace login_test {

// The success value or the failure of one call, how many answers came, and the thread of the last.
template <typename T>
class Answer {
 public:
  std::function<void(const T&)> OnSuccess() {
    return [this](const T& value) {
      std::lock_guard<std::mutex> lock(mutex_);
      value_ = value;
      succeeded_ = true;
      Count();
    };
  }
  std::function<void(const ErrorResult&)> OnFailure() {
    return [this](const ErrorResult& error) {
      std::lock_guard<std::mutex> lock(mutex_);
      error_ = error;
      Count();
    };
  }
  bool Wait(std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return answers_ > 0; });
  }
  int answers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_;
  }
  bool succeeded() const { return succeeded_; }
  const T& value() const { return value_; }
  const ErrorResult& error() const { return error_; }
  std::thread::id thread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return thread_;
  }
  bool on_file_thread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return on_file_thread_;
  }

 private:
  void Count() {
    thread_ = std::this_thread::get_id();
    on_file_thread_ = CefCurrentlyOn(TID_FILE);
    ++answers_;
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int answers_ = 0;
  std::thread::id thread_;
  bool on_file_thread_ = false;
  bool succeeded_ = false;
  T value_{};
  ErrorResult error_;
};

// For calls whose success carries nothing.
struct Done {};

inline std::function<void()> OnDone(Answer<Done>& answer) {
  auto success = answer.OnSuccess();
  return [success] { success(Done()); };
}

}  // namespace login_test
}  // namespace biz

#endif  // BIZ_LOGIN_TESTS_LOGIN_TEST_SUPPORT_H_
