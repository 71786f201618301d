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

  void Post(std::function<void()> task);
  // While held, posted work waits (test control).
  void SetHeld(bool held);

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool held_ = false;
  bool started_ = false;
};

}  // namespace internal
}  // namespace sorrin

#endif  // PYLOR_SRC_WORKER_H_
