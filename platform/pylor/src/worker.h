// The SDK's own thread: asynchronous requests run and report from it, in the order they were posted.
#ifndef PYLOR_SRC_WORKER_H_
#define PYLOR_SRC_WORKER_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace sorrin {
namespace internal {

class Worker {
 public:
  Worker() = default;
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() { Stop(); }

  // Starts the thread when none runs.
  void Post(std::function<void()> task);
  // While held, posted work waits (test control).
  void SetHeld(bool held);
  // Runs what is queued (held or not), then ends the thread and joins it; the next Post starts another. On the
  // worker's own thread the thread ends by itself once the queue is empty, and the next Stop joins it.
  void Stop();

 private:
  void Start();
  void Run();

  std::mutex stop_mutex_;  // one Stop at a time, and `thread_` is replaced only under it
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool held_ = false;
  bool stopping_ = false;
  bool running_ = false;
  std::thread::id worker_id_;
  std::thread thread_;
};

}  // namespace internal
}  // namespace sorrin

#endif  // PYLOR_SRC_WORKER_H_
