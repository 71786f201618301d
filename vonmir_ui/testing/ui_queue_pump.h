// For widget tests: the runtime's UI queue turned from the test application's Qt loop, as the client's application
// turns it from its own (each post wakes the loop), so that an answer posted to the UI thread arrives in whichever
// wait a test runs, a modal dialog's loop included.
#ifndef VONMIR_UI_TESTING_UI_QUEUE_PUMP_H_
#define VONMIR_UI_TESTING_UI_QUEUE_PUMP_H_

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include "include/cef_app.h"
#include "platform/cef/testing/cef_task_testing.h"

namespace ui_testing {

class UiQueuePump : public QObject {
 public:
  // On the UI thread, once the application exists; later calls do nothing. The pump goes with the application.
  static void Install() {
    static UiQueuePump* const pump = new UiQueuePump(QCoreApplication::instance());
    (void)pump;
  }

  ~UiQueuePump() override {
    std::lock_guard<std::mutex> lock(Lock());
    Current() = nullptr;
    close(wake_);
  }

 private:
  // Another thread wakes the loop through a descriptor of its own, not through Qt's event queue: it then calls
  // nothing of Qt's, whose hand-over of a posted event (a futex) the thread sanitizer does not see.
  explicit UiQueuePump(QObject* application)
      : QObject(application), wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), delayed_(new QTimer(this)) {
    auto* woken = new QSocketNotifier(wake_, QSocketNotifier::Read, this);
    connect(woken, &QSocketNotifier::activated, this, &UiQueuePump::Run);
    delayed_->setSingleShot(true);
    connect(delayed_, &QTimer::timeout, this, &UiQueuePump::Run);
    {
      std::lock_guard<std::mutex> lock(Lock());
      Current() = this;
    }
    cef_testing::SetUiPostObserver(&UiQueuePump::Schedule);
  }

  // Any thread. Only the UI thread touches the timer: a delayed post from elsewhere wakes the loop now, and the
  // queue then names the delay from the UI thread.
  static void Schedule(int64_t delay_ms) {
    std::lock_guard<std::mutex> lock(Lock());
    UiQueuePump* pump = Current();
    if (!pump)
      return;
    if (delay_ms > 0 && QThread::currentThread() == pump->thread()) {
      const int delay = static_cast<int>(std::min<int64_t>(delay_ms, std::numeric_limits<int>::max()));
      if (!pump->delayed_->isActive() || pump->delayed_->remainingTime() > delay)
        pump->delayed_->start(delay);
      return;
    }
    const uint64_t one = 1;
    (void)!write(pump->wake_, &one, sizeof(one));
  }

  void Run() {
    // Read first: a task posted while the queue turns, or by it, must wake the loop again.
    uint64_t woken = 0;
    (void)!read(wake_, &woken, sizeof(woken));
    CefDoMessageLoopWork();
  }

  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static UiQueuePump*& Current() {
    static UiQueuePump* current = nullptr;
    return current;
  }

  const int wake_;
  QTimer* delayed_;
};

}  // namespace ui_testing

#endif  // VONMIR_UI_TESTING_UI_QUEUE_PUMP_H_
