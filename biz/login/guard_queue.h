// A blocking first-in-first-out queue for one consumer thread that can be told to stop waiting.
#ifndef BIZ_LOGIN_GUARD_QUEUE_H_
#define BIZ_LOGIN_GUARD_QUEUE_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

namespace biz {

template <typename T>
class GuardQueue {
 public:
  GuardQueue() = default;
  GuardQueue(const GuardQueue&) = delete;
  GuardQueue& operator=(const GuardQueue&) = delete;
  // Items still queued are released without being run.
  ~GuardQueue() { break_out(); }

  void push(T item) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(item));
      ++size_;
    }
    cv_.notify_one();
  }

  // Waits for the next item; false once break_out() was called.
  bool pick(T& item) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return !queue_.empty() || break_out_; });
    if (break_out_)
      return false;
    item = std::move(queue_.front());
    queue_.pop_front();
    --size_;
    return true;
  }

  void break_out() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      break_out_ = true;
    }
    cv_.notify_all();
  }

  int32_t size() const { return size_; }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<T> queue_;
  bool break_out_ = false;
  std::atomic<int32_t> size_{0};
};

}  // namespace biz

#endif  // BIZ_LOGIN_GUARD_QUEUE_H_
