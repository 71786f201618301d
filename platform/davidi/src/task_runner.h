#ifndef DAVIDI_SRC_TASK_RUNNER_H_
#define DAVIDI_SRC_TASK_RUNNER_H_

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace ostrel {
namespace yorb {
namespace impl {

// One thread that runs posted tasks in order. The engine calls every application callback from such a thread.
class TaskRunner {
 public:
  explicit TaskRunner(const std::string& name);
  // Runs what is still queued, then ends the thread; when destroyed on its own thread the thread ends by
  // itself after draining the queue.
  ~TaskRunner();

  // The same as the destructor, for an owner that outlives its thread: runs what is queued, ends the thread
  // and joins it (unless called on it). Tasks posted afterwards are dropped. True when the thread was joined.
  bool Stop();

  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  void PostTask(std::function<void()> task);
  bool RunsTasksOnCurrentThread() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_SRC_TASK_RUNNER_H_
