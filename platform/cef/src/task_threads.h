// The runtime's named threads: the UI queue, pumped by the application's main thread, and one worker per
// other thread, started on its first post and stopped when the process exits.
#ifndef CEF_SRC_TASK_THREADS_H_
#define CEF_SRC_TASK_THREADS_H_

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "include/cef_task.h"
#include "task_queue.h"

namespace cef_internal {

class TaskThreads {
 public:
  // Never destroyed, so that a post from a late static destructor is refused rather than undefined.
  static TaskThreads* Get();

  // Thread ids come as integers: a caller may pass a value past the named threads, which is refused (read as
  // the enumeration it would be undefined).
  bool Post(int thread_id, CefRefPtr<CefTask> task, int64_t delay_ms);
  bool CurrentlyOn(int thread_id) const;
  void DoMessageLoopWork();

  // Refuses further posts, drops queued tasks, lets each worker finish its current task (waiting a bounded
  // time, so that a stuck task cannot hang the exit) and joins it, then releases the dropped tasks.
  void Shutdown();

  const std::shared_ptr<TaskQueue>& ui_queue() const { return ui_queue_; }

  // Called on the posting thread after each post to the UI queue, with the task's delay, and on the UI thread
  // after each work turn that leaves tasks queued, with the delay until the next is due (0: now); null for
  // none. The runtime's external message pump hangs here. Returns once no call of the observer it replaces is
  // under way; not to be called from inside one.
  void SetUiPostObserver(std::function<void(int64_t delay_ms)> observer);
  // How often DoMessageLoopWork ran on the UI thread.
  uint64_t message_loop_work_runs() const { return message_loop_work_runs_; }

 private:
  struct Worker;

  TaskThreads();
  std::shared_ptr<const std::function<void(int64_t)>> UiPostObserver();

  std::mutex mutex_;
  bool shut_down_ = false;
  std::map<int, std::unique_ptr<Worker>> workers_;
  const std::shared_ptr<TaskQueue> ui_queue_;
  std::shared_ptr<const std::function<void(int64_t)>> ui_post_observer_;  // under mutex_
  std::atomic<uint64_t> message_loop_work_runs_{0};
};

// The caller's thread id as an integer, its bytes read as they are: any value, named or not, may come.
int ThreadNumber(const CefThreadId& thread_id);

}  // namespace cef_internal

#endif  // CEF_SRC_TASK_THREADS_H_
