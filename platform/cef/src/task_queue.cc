/*
 * Keeps one thread's tasks: ready_ in the order they will run and delayed_ sorted by due time.
 * Looking for work first moves due tasks to the tail of ready_, so no separate timer is needed.
 * Waiters sleep on changed_ until a post, a stop or the next due time, then check everything
 * again, which also covers spurious wake-ups. Once stopped, a queue stays stopped.
 */
#include "task_queue.h"

#include <utility>

namespace cef_internal {

bool TaskQueue::Post(CefRefPtr<CefTask> task, int64_t delay_ms) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_)
      return false;
    if (delay_ms <= 0)
      ready_.push_back(std::move(task));
    else
      delayed_.emplace(Clock::now() + std::chrono::milliseconds(delay_ms), std::move(task));
  }
  // Needed for a delayed task too: a waiter may be sleeping toward a later due time and must work
  // out its wait anew.
  changed_.notify_all();
  return true;
}

void TaskQueue::MoveDueTasksLocked(Clock::time_point now) {
  // Takes the earliest first, so tasks that came due since the last look join ready_ in due order.
  while (!delayed_.empty() && delayed_.begin()->first <= now) {
    ready_.push_back(std::move(delayed_.begin()->second));
    delayed_.erase(delayed_.begin());
  }
}

CefRefPtr<CefTask> TaskQueue::WaitForTask() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stopped_)
      return nullptr;
    MoveDueTasksLocked(Clock::now());
    if (!ready_.empty()) {
      CefRefPtr<CefTask> task = std::move(ready_.front());
      ready_.pop_front();
      return task;
    }
    if (delayed_.empty()) {
      changed_.wait(lock);
    } else {
      // A copy: wait_until reads the time again after waking, and Stop frees the entry meanwhile.
      const Clock::time_point due = delayed_.begin()->first;
      changed_.wait_until(lock, due);
    }
  }
}

CefRefPtr<CefTask> TaskQueue::TakeReadyTask() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_)
    return nullptr;
  MoveDueTasksLocked(Clock::now());
  if (ready_.empty())
    return nullptr;
  CefRefPtr<CefTask> task = std::move(ready_.front());
  ready_.pop_front();
  return task;
}

size_t TaskQueue::ReadyCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  MoveDueTasksLocked(Clock::now());
  return ready_.size();
}

int64_t TaskQueue::MillisecondsUntilNextTask() {
  std::lock_guard<std::mutex> lock(mutex_);
  const Clock::time_point now = Clock::now();
  MoveDueTasksLocked(now);
  if (!ready_.empty())
    return 0;
  if (delayed_.empty())
    return -1;
  const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(delayed_.begin()->first - now);
  // Rounds up so that a caller doesn't come back too early: 1500 microseconds give 2 ms, and 2000
  // also give 2.
  return (wait.count() + 999) / 1000;
}

bool TaskQueue::WaitUntilReady(Clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stopped_)
      return false;
    Clock::time_point now = Clock::now();
    MoveDueTasksLocked(now);
    if (!ready_.empty())
      return true;
    if (now >= deadline)
      return false;
    Clock::time_point wake = deadline;
    // A delayed task due before the deadline shortens the sleep, and the next turn makes it
    // runnable.
    if (!delayed_.empty() && delayed_.begin()->first < wake)
      wake = delayed_.begin()->first;
    changed_.wait_until(lock, wake);
  }
}

std::vector<CefRefPtr<CefTask>> TaskQueue::Stop() {
  // Declared outside the lock's block, so that no task is destroyed while mutex_ is held.
  std::vector<CefRefPtr<CefTask>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    for (auto& task : ready_)
      dropped.push_back(std::move(task));
    for (auto& entry : delayed_)
      dropped.push_back(std::move(entry.second));
    ready_.clear();
    delayed_.clear();
  }
  changed_.notify_all();
  return dropped;
}

bool TaskQueue::stopped() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}

}  // namespace cef_internal
