// A main loop that pumps the runtime from outside, as the runtime asks for work.
#ifndef CEFCLIENT_SHARED_BROWSER_MAIN_MESSAGE_LOOP_EXTERNAL_PUMP_H_
#define CEFCLIENT_SHARED_BROWSER_MAIN_MESSAGE_LOOP_EXTERNAL_PUMP_H_

#include <cstdint>
#include <memory>

#include "cefclient/shared/browser/main_message_loop_std.h"

namespace client {

class MainMessageLoopExternalPump : public MainMessageLoopStd {
 public:
  // The pump that exists now, or null.
  static MainMessageLoopExternalPump* Get();

  // A new pump on the process's default glib main context.
  static std::unique_ptr<MainMessageLoopExternalPump> Create();

  ~MainMessageLoopExternalPump() override;

  // Any thread: the runtime wants work in `delay_ms`.
  virtual void OnScheduleMessagePumpWork(int64_t delay_ms) = 0;

 protected:
  MainMessageLoopExternalPump();

  virtual void SetTimer(int64_t delay_ms) = 0;
  virtual void KillTimer() = 0;
  virtual bool IsTimerPending() = 0;

  // On the pump's thread.
  void OnScheduleWork(int64_t delay_ms);
  void OnTimerTimeout();

 private:
  void DoWork();
  bool PerformMessageLoopWork();

  bool is_active_ = false;
  bool reentrancy_detected_ = false;

  MainMessageLoopExternalPump(const MainMessageLoopExternalPump&) = delete;
  MainMessageLoopExternalPump& operator=(const MainMessageLoopExternalPump&) = delete;
};

// Whole milliseconds from `now` until `target` (seconds), rounded up; 0 once passed; -1 for the zero time.
int64_t TimeIntervalMilliseconds(double target, double now);

}  // namespace client

#endif  // CEFCLIENT_SHARED_BROWSER_MAIN_MESSAGE_LOOP_EXTERNAL_PUMP_H_
