#include "task_runner.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace ostrel {
namespace yorb {
namespace impl {

struct TaskRunner::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  bool stopping = false;
  bool ended = false;
  std::thread::id thread_id;
};

TaskRunner::TaskRunner(const std::string& name) : state_(std::make_shared<State>()) {
  // The loop holds its own reference to the state: the runner may be destroyed by a task it runs.
  std::shared_ptr<State> state = state_;
  thread_ = std::thread([state] {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->wake.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
        if (state->tasks.empty()) {
          state->ended = true;
          return;
        }
        task = std::move(state->tasks.front());
        state->tasks.pop_front();
      }
      task();
    }
  });
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->thread_id = thread_.get_id();
  }
  pthread_setname_np(thread_.native_handle(), name.substr(0, 15).c_str());
}

TaskRunner::~TaskRunner() {
  if (!Stop() && thread_.joinable())
    thread_.detach();
}

bool TaskRunner::Stop() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  if (thread_.get_id() == std::this_thread::get_id())
    return false;
  if (thread_.joinable())
    thread_.join();
  return true;
}

void TaskRunner::PostTask(std::function<void()> task) {
  // A task that can no longer run is let go outside the lock: it may hold the runner's owner.
  std::function<void()> dropped;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->ended) {
      dropped = std::move(task);
      return;
    }
    state_->tasks.push_back(std::move(task));
  }
  state_->wake.notify_one();
}

bool TaskRunner::RunsTasksOnCurrentThread() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->thread_id == std::this_thread::get_id();
}

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel
