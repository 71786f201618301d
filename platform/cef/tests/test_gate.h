#ifndef CEF_TESTS_TEST_GATE_H_
#define CEF_TESTS_TEST_GATE_H_

#include <condition_variable>
#include <mutex>

// A gate that a worker task can wait at, so that a test decides when the worker moves on.
struct TestGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;

  void Open() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return open; });
  }
};

#endif  // CEF_TESTS_TEST_GATE_H_
