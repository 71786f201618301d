// The answer of one asynchronous call, as the business layer's callbacks give it: its value or its failure,
// how many answers came, and the thread of the last.
#ifndef BIZ_TESTING_ANSWER_H_
#define BIZ_TESTING_ANSWER_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "biz/biz_others/error_result.h"
#include "include/cef_task.h"

namespace biz_testing {

// The callbacks share the answer's state: one that comes after the answer ended (a case that did not wait for
// it) lands in that state rather than on a later frame, and fails the program, naming itself.
template <typename T>
class Answer {
 public:
  Answer() = default;
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;
  ~Answer() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->ended = true;
  }

  std::function<void(const T&)> OnSuccess() {
    return [state = state_](const T& value) { state->Record(&value, nullptr); };
  }
  std::function<void(const biz::ErrorResult&)> OnFailure() {
    return [state = state_](const biz::ErrorResult& error) { state->Record(nullptr, &error); };
  }
  // True once at least one answer came.
  bool Wait(std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [this] { return state_->answers > 0; });
  }
  int answers() const { return Read(&State::answers); }
  bool succeeded() const { return Read(&State::succeeded); }
  bool failed() const { return Read(&State::failed); }
  T value() const { return Read(&State::value); }
  biz::ErrorResult error() const { return Read(&State::error); }
  std::thread::id thread() const { return Read(&State::thread); }
  bool on_file_thread() const { return Read(&State::on_file_thread); }

 private:
  struct State {
    void Record(const T* given, const biz::ErrorResult* given_error) {
      std::lock_guard<std::mutex> lock(mutex);
      if (ended) {
        ADD_FAILURE() << (given ? "a success" : "a failure")
                      << " came after its answer ended: the case that made the call did not wait for it";
        return;
      }
      if (given) {
        value = *given;
        succeeded = true;
      }
      if (given_error) {
        error = *given_error;
        failed = true;
      }
      thread = std::this_thread::get_id();
      on_file_thread = CefCurrentlyOn(TID_FILE_BACKGROUND);
      ++answers;
      changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    int answers = 0;
    bool succeeded = false;
    bool failed = false;
    std::thread::id thread;
    bool on_file_thread = false;
    T value{};
    biz::ErrorResult error;
  };

  template <typename F>
  F Read(F State::*field) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return (*state_).*field;
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// For calls whose success carries nothing.
struct Done {};

inline std::function<void()> OnDone(Answer<Done>& answer) {
  auto success = answer.OnSuccess();
  return [success] { success(Done()); };
}

}  // namespace biz_testing

#endif  // BIZ_TESTING_ANSWER_H_
