/*
 * Gives tests bounded waits on the task threads. The UI queue runs only while the calling thread
 * pumps it, so RunUIUntil alternates pumping with checking a condition. FlushThread posts a marker
 * task and waits for it to run, by pumping for the UI thread and by blocking for the others.
 */
#include "platform/cef/testing/cef_task_testing.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "include/cef_app.h"
#include "include/wrapper/cef_closure_task.h"
#include "task_threads.h"

namespace cef_testing {

bool RunUIUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  if (!CefCurrentlyOn(TID_UI))
    return false;
  const auto deadline = cef_internal::Clock::now() + timeout;
  const auto& ui_queue = cef_internal::TaskThreads::Get()->ui_queue();
  for (;;) {
    // Pumping and checking come before the deadline test, so even a zero timeout gets one full
    // pass.
    CefDoMessageLoopWork();
    if (done())
      return true;
    auto now = cef_internal::Clock::now();
    if (now >= deadline)
      return false;
    // Waits at most 10 ms at a time, so a condition that another thread changes without posting to
    // the UI queue is still noticed.
    auto slice = now + std::chrono::milliseconds(10);
    ui_queue->WaitUntilReady(slice < deadline ? slice : deadline);
  }
}

bool FlushThread(CefThreadId thread_id, std::chrono::milliseconds timeout) {
  struct Marker {
    std::mutex mutex;
    std::condition_variable ran_changed;
    bool ran = false;
  };
  // Shared with the task, because after a timeout the marker may still run when this frame is
  // gone.
  auto marker = std::make_shared<Marker>();
  auto set_ran = [marker] {
    {
      std::lock_guard<std::mutex> lock(marker->mutex);
      marker->ran = true;
    }
    marker->ran_changed.notify_all();
  };

  // Blocking here would stop the very thread that has to run the marker, so the queue is pumped
  // instead.
  if (thread_id == TID_UI) {
    if (!CefCurrentlyOn(TID_UI) || !CefPostTask(TID_UI, set_ran))
      return false;
    return RunUIUntil(
        [marker] {
          std::lock_guard<std::mutex> lock(marker->mutex);
          return marker->ran;
        },
        timeout);
  }
  // A thread waiting for itself would never reach the marker, so that is refused.
  if (CefCurrentlyOn(thread_id) || !CefPostTask(thread_id, set_ran))
    return false;
  std::unique_lock<std::mutex> lock(marker->mutex);
  // The predicate also covers a marker that ran before the wait began.
  return marker->ran_changed.wait_for(lock, timeout, [&marker] { return marker->ran; });
}

void SetUiPostObserver(std::function<void(int64_t delay_ms)> observer) {
  cef_internal::TaskThreads::Get()->SetUiPostObserver(std::move(observer));
}

void ShutdownTaskThreads() {
  cef_internal::TaskThreads::Get()->Shutdown();
}

}  // namespace cef_testing
