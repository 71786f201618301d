#include "worker.h"

namespace sorrin {
namespace internal {

void Worker::Post(std::function<void()> task) {
  std::unique_lock<std::mutex> lock(mutex_);
  tasks_.push_back(std::move(task));
  if (running_) {
    // A stopping thread runs it before it ends.
    wake_.notify_one();
    return;
  }
  lock.unlock();
  std::lock_guard<std::mutex> stop_lock(stop_mutex_);
  lock.lock();
  if (running_ || tasks_.empty())
    return;
  // The last thread has ended (or is about to return).
  if (thread_.joinable())
    thread_.join();
  Start();
}

void Worker::SetHeld(bool held) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ = held;
  wake_.notify_one();
}

void Worker::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_)
      stopping_ = true;
    wake_.notify_one();
    // A task of the worker's own: the thread ends by itself once the queue is empty.
    if (worker_id_ == std::this_thread::get_id())
      return;
  }
  std::lock_guard<std::mutex> stop_lock(stop_mutex_);
  if (thread_.joinable())
    thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  // Posted while the thread was ending.
  if (!running_ && !tasks_.empty())
    Start();
}

// Under `mutex_` and `stop_mutex_`, with no thread running.
void Worker::Start() {
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  worker_id_ = thread_.get_id();
}

void Worker::Run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || (!held_ && !tasks_.empty()); });
      if (tasks_.empty()) {
        // Stopped: a Post from now on starts another thread (after joining this one).
        running_ = false;
        stopping_ = false;
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace internal
}  // namespace sorrin
