#include "cefclient/shared/browser/main_message_loop_external_pump.h"

#include <algorithm>
#include <cmath>

#include "include/cef_app.h"

namespace client {

namespace {

// Asks for work at the longest delay unless a timer is already pending.
const int64_t kTimerDelayPlaceholder = 2147483647;

// The runtime is pumped at least this often (30 times a second).
const int64_t kMaxTimerDelay = 1000 / 30;

MainMessageLoopExternalPump* g_external_message_pump = nullptr;

}  // namespace

MainMessageLoopExternalPump::MainMessageLoopExternalPump() {
  g_external_message_pump = this;
}

MainMessageLoopExternalPump::~MainMessageLoopExternalPump() {
  g_external_message_pump = nullptr;
}

// static
MainMessageLoopExternalPump* MainMessageLoopExternalPump::Get() {
  return g_external_message_pump;
}

void MainMessageLoopExternalPump::OnScheduleWork(int64_t delay_ms) {
  if (delay_ms == kTimerDelayPlaceholder && IsTimerPending())
    return;
  KillTimer();
  if (delay_ms <= 0)
    DoWork();
  else
    SetTimer(std::min(delay_ms, kMaxTimerDelay));
}

void MainMessageLoopExternalPump::OnTimerTimeout() {
  KillTimer();
  DoWork();
}

void MainMessageLoopExternalPump::DoWork() {
  const bool was_reentrant = PerformMessageLoopWork();
  if (was_reentrant)
    OnScheduleMessagePumpWork(0);  // a nested request came in: run it as soon as possible
  else if (!IsTimerPending())
    OnScheduleMessagePumpWork(kTimerDelayPlaceholder);
}

bool MainMessageLoopExternalPump::PerformMessageLoopWork() {
  if (is_active_) {
    // The work source may recurse: a nested loop inside the runtime's work lands here.
    reentrancy_detected_ = true;
    return false;
  }
  is_active_ = true;
  reentrancy_detected_ = false;
  CefDoMessageLoopWork();
  is_active_ = false;
  return reentrancy_detected_;
}

int64_t TimeIntervalMilliseconds(double target, double now) {
  if (target == 0.0)
    return -1;
  // Whole microseconds first, so that a double's last bits do not add a millisecond.
  const int64_t delay_us = std::llround((target - now) * 1000000.0);
  return delay_us <= 0 ? 0 : (delay_us + 999) / 1000;
}

}  // namespace client
