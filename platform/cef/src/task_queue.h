// One thread's queue: runnable tasks in posting order, and delayed tasks that join its tail when due.
#ifndef CEF_SRC_TASK_QUEUE_H_
#define CEF_SRC_TASK_QUEUE_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "include/cef_task.h"

namespace cef_internal {

using Clock = std::chrono::steady_clock;

class TaskQueue {
 public:
  // False once stopped.
  bool Post(CefRefPtr<CefTask> task, int64_t delay_ms);

  // Blocks until a task is runnable and takes it; null once stopped.
  CefRefPtr<CefTask> WaitForTask();
  // The next runnable task, or null; never blocks.
  CefRefPtr<CefTask> TakeReadyTask();
  size_t ReadyCount();
  // Milliseconds until the next task is runnable (rounded up; 0: one is now), or -1 with none queued.
  int64_t MillisecondsUntilNextTask();
  // Waits until a task is runnable, the queue stops or `deadline` passes; true when a task is runnable.
  bool WaitUntilReady(Clock::time_point deadline);

  // Refuses further posts and hands back what was queued, for the caller to release once every queue has
  // stopped (a task's destructor may post).
  std::vector<CefRefPtr<CefTask>> Stop();
  bool stopped();

 private:
  void MoveDueTasksLocked(Clock::time_point now);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<CefRefPtr<CefTask>> ready_;
  std::multimap<Clock::time_point, CefRefPtr<CefTask>> delayed_;  // equal times keep posting order
  bool stopped_ = false;
};

}  // namespace cef_internal

#endif  // CEF_SRC_TASK_QUEUE_H_
