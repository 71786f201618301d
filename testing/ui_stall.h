// The longest time the UI thread stays away from its queue while a test's step runs, counted as the UI
// benchmark's meter counts it (vonmir_ui/benchmarks/ui_stall_meter.h): a task due every 10 ms on TID_UI records the
// longest gap between its runs, and what that gap exceeds 10 ms by is the stall. The UI thread runs the runtime's
// tasks between Qt's events, so a stall in either shows. Made, read and dropped on the UI thread.
#ifndef TESTING_UI_STALL_H_
#define TESTING_UI_STALL_H_

#include <algorithm>
#include <chrono>
#include <memory>

#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace ui_stall {

class UiStallMeter {
 public:
  static constexpr int kTickMs = 10;

  UiStallMeter() : ticks_(std::make_shared<Ticks>()) {
    ticks_->last = Clock::now();
    Next(ticks_);
  }
  ~UiStallMeter() { ticks_->stopped = true; }
  UiStallMeter(const UiStallMeter&) = delete;
  UiStallMeter& operator=(const UiStallMeter&) = delete;

  // So far, the gap since the last tick included.
  double LongestStallMs() const {
    const double gap = std::max(ticks_->longest_gap_ms, Ms(Clock::now() - ticks_->last));
    return std::max(0.0, gap - kTickMs);
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Ticks {
    bool stopped = false;
    Clock::time_point last;
    double longest_gap_ms = 0;
  };

  static double Ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }
  static void Next(std::shared_ptr<Ticks> ticks) {
    CefPostDelayedTask(
        TID_UI,
        [ticks] {
          if (ticks->stopped)
            return;
          const Clock::time_point now = Clock::now();
          ticks->longest_gap_ms = std::max(ticks->longest_gap_ms, Ms(now - ticks->last));
          ticks->last = now;
          Next(ticks);
        },
        kTickMs);
  }

  std::shared_ptr<Ticks> ticks_;
};

}  // namespace ui_stall

#endif  // TESTING_UI_STALL_H_
