// The answer of one asynchronous call, as the business layer's callbacks give it: its value or its failure,
// how many answers came, and the thread of the last.
#ifndef BIZ_TESTING_ANSWER_H_
#define BIZ_TESTING_ANSWER_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "biz/biz_others/error_result.h"
#include "include/cef_task.h"

namespace biz_testing {

// The callbacks hold the answer by address: it must outlive every answer the call can still give.
template <typename T>
class Answer {
 public:
  std::function<void(const T&)> OnSuccess() {
    return [this](const T& value) { Record(&value, nullptr); };
  }
  std::function<void(const biz::ErrorResult&)> OnFailure() {
    return [this](const biz::ErrorResult& error) { Record(nullptr, &error); };
  }
  // True once at least one answer came.
  bool Wait(std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return answers_ > 0; });
  }
  int answers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_;
  }
  bool succeeded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return succeeded_;
  }
  bool failed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
  }
  T value() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }
  biz::ErrorResult error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }
  std::thread::id thread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return thread_;
  }
  bool on_file_thread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return on_file_thread_;
  }

 private:
  void Record(const T* value, const biz::ErrorResult* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (value) {
      value_ = *value;
      succeeded_ = true;
    }
    if (error) {
      error_ = *error;
      failed_ = true;
    }
    thread_ = std::this_thread::get_id();
    on_file_thread_ = CefCurrentlyOn(TID_FILE_BACKGROUND);
    ++answers_;
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int answers_ = 0;
  bool succeeded_ = false;
  bool failed_ = false;
  std::thread::id thread_;
  bool on_file_thread_ = false;
  T value_{};
  biz::ErrorResult error_;
};

// For calls whose success carries nothing.
struct Done {};

inline std::function<void()> OnDone(Answer<Done>& answer) {
  auto success = answer.OnSuccess();
  return [success] { success(Done()); };
}

}  // namespace biz_testing

#endif  // BIZ_TESTING_ANSWER_H_
