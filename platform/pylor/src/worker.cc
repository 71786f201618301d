#include "worker.h"

namespace sorrin {
namespace internal {

void Worker::Post(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.push_back(std::move(task));
  if (!started_) {
    started_ = true;
    // The worker belongs to the SDK object, which lives as long as the process.
    std::thread([this] { Run(); }).detach();
  }
  wake_.notify_one();
}

void Worker::SetHeld(bool held) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ = held;
  wake_.notify_one();
}

void Worker::Run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return !held_ && !tasks_.empty(); });
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace internal
}  // namespace sorrin
