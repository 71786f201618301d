#include "task_threads.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iterator>
#include <condition_variable>
#include <system_error>
#include <utility>
#include <vector>

#include "include/cef_app.h"

namespace cef_internal {
namespace {

// Which worker the calling thread is, if any.
thread_local int tls_worker_id = -1;

// How long the exit waits for a worker's current task before leaving the thread behind.
constexpr std::chrono::seconds kShutdownWait(5);

bool IsMainThread() {
  static thread_local const bool is_main = syscall(SYS_gettid) == getpid();
  return is_main;
}

const char* ThreadName(int thread_id) {
  switch (thread_id) {
    case TID_IO:
      return "CefIO";
    case TID_RENDERER:
      return "CefRenderer";
    default:
      return "CefFile";
  }
}

// Created at the first post, so that it is destroyed at exit before whatever existed when work started.
void StopThreadsAtExit() {
  struct Guard {
    ~Guard() { TaskThreads::Get()->Shutdown(); }
  };
  static Guard guard;
}

}  // namespace

struct TaskThreads::Worker {
  std::shared_ptr<TaskQueue> queue = std::make_shared<TaskQueue>();
  // Shared with the thread, which may outlive this record when it is left behind at exit.
  struct Done {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
  };
  std::shared_ptr<Done> done = std::make_shared<Done>();
  std::thread thread;
};

TaskThreads::TaskThreads() : ui_queue_(std::make_shared<TaskQueue>()) {}

TaskThreads* TaskThreads::Get() {
  static TaskThreads* instance = new TaskThreads;
  return instance;
}

bool TaskThreads::Post(int thread_id, CefRefPtr<CefTask> task, int64_t delay_ms) {
  if (!task)
    return false;
  StopThreadsAtExit();
  std::shared_ptr<TaskQueue> queue;
  if (thread_id == TID_UI) {
    std::shared_ptr<const std::function<void(int64_t)>> observer = UiPostObserver();
    if (!ui_queue_->Post(std::move(task), delay_ms))
      return false;
    if (observer)
      (*observer)(delay_ms > 0 ? delay_ms : 0);
    return true;
  } else if (thread_id == TID_FILE_BACKGROUND || thread_id == TID_IO || thread_id == TID_RENDERER) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shut_down_)
      return false;
    std::unique_ptr<Worker>& worker = workers_[thread_id];
    if (!worker) {
      auto started = std::make_unique<Worker>();
      std::shared_ptr<TaskQueue> worker_queue = started->queue;
      std::shared_ptr<Worker::Done> done = started->done;
      try {
        started->thread = std::thread([worker_queue, done, thread_id] {
          pthread_setname_np(pthread_self(), ThreadName(thread_id));
          tls_worker_id = thread_id;
          while (CefRefPtr<CefTask> next = worker_queue->WaitForTask())
            next->Execute();
          {
            std::lock_guard<std::mutex> done_lock(done->mutex);
            done->done = true;
          }
          done->changed.notify_all();
        });
      } catch (const std::system_error&) {
        workers_.erase(thread_id);
        return false;
      }
      worker = std::move(started);
    }
    queue = worker->queue;
  } else {
    return false;
  }
  return queue->Post(std::move(task), delay_ms);
}

bool TaskThreads::CurrentlyOn(int thread_id) const {
  if (thread_id == TID_UI)
    return IsMainThread();
  return tls_worker_id == thread_id;
}

void TaskThreads::SetUiPostObserver(std::function<void(int64_t delay_ms)> observer) {
  std::shared_ptr<const std::function<void(int64_t)>> replaced;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    replaced = std::move(ui_post_observer_);
    ui_post_observer_ = observer ? std::make_shared<const std::function<void(int64_t)>>(std::move(observer)) : nullptr;
  }
  // A post on another thread may be calling the replaced observer still, through a share of its own: once that
  // share is let go, the observer's owner may go (a pump that closes the descriptor it writes to).
  while (replaced && replaced.use_count() > 1)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TaskThreads::DoMessageLoopWork() {
  if (!IsMainThread())
    return;
  ++message_loop_work_runs_;
  // Pop one at a time, so that a nested pump from inside a task keeps posting order.
  for (size_t count = ui_queue_->ReadyCount(); count > 0; --count) {
    CefRefPtr<CefTask> task = ui_queue_->TakeReadyTask();
    if (!task)
      break;
    task->Execute();
  }
  // A pump that sleeps between turns learns when to come back: a task posted meanwhile has told it already,
  // but not of a delayed one that waits behind an earlier wake-up.
  std::shared_ptr<const std::function<void(int64_t)>> observer = UiPostObserver();
  const int64_t next = observer ? ui_queue_->MillisecondsUntilNextTask() : -1;
  if (next >= 0)
    (*observer)(next);
}

std::shared_ptr<const std::function<void(int64_t)>> TaskThreads::UiPostObserver() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ui_post_observer_;
}

void TaskThreads::Shutdown() {
  std::map<int, std::unique_ptr<Worker>> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shut_down_)
      return;
    shut_down_ = true;
    workers.swap(workers_);
  }
  // Every queue refuses posts before any dropped task is released, so nothing slips in or runs meanwhile. The
  // workers' queues stop first: once the UI queue refuses, no worker takes another task.
  std::vector<CefRefPtr<CefTask>> dropped;
  for (auto& entry : workers) {
    std::vector<CefRefPtr<CefTask>> more = entry.second->queue->Stop();
    std::move(more.begin(), more.end(), std::back_inserter(dropped));
  }
  std::vector<CefRefPtr<CefTask>> ui_dropped = ui_queue_->Stop();
  std::move(ui_dropped.begin(), ui_dropped.end(), std::back_inserter(dropped));

  const auto deadline = std::chrono::steady_clock::now() + kShutdownWait;
  for (auto& entry : workers) {
    Worker& worker = *entry.second;
    if (worker.thread.get_id() == std::this_thread::get_id()) {
      worker.thread.detach();  // exiting from inside one of its own tasks
      continue;
    }
    bool finished;
    {
      std::unique_lock<std::mutex> lock(worker.done->mutex);
      finished = worker.done->changed.wait_until(lock, deadline, [&worker] { return worker.done->done; });
    }
    if (finished)
      worker.thread.join();
    else
      worker.thread.detach();
  }
  // Released once the workers have ended: a dropped task's destructor may free what a worker's last task used.
  dropped.clear();
}

int ThreadNumber(const CefThreadId& thread_id) {
  static_assert(sizeof(CefThreadId) == sizeof(int), "thread ids are read as int");
  int number;
  std::memcpy(&number, &thread_id, sizeof(number));
  return number;
}

}  // namespace cef_internal

bool CefCurrentlyOn(CefThreadId threadId) {
  return cef_internal::TaskThreads::Get()->CurrentlyOn(cef_internal::ThreadNumber(threadId));
}

bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task) {
  return cef_internal::TaskThreads::Get()->Post(cef_internal::ThreadNumber(threadId), std::move(task), 0);
}

bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, int64_t delay_ms) {
  return cef_internal::TaskThreads::Get()->Post(cef_internal::ThreadNumber(threadId), std::move(task), delay_ms);
}

void CefDoMessageLoopWork() {
  cef_internal::TaskThreads::Get()->DoMessageLoopWork();
}
