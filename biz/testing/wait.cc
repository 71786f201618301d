/*
 * Blocks the calling thread, either polling a condition or flushing CEF's file-background thread.
 */
#include "biz/testing/wait.h"

#include <thread>

#include "include/cef_task.h"
#include "platform/cef/testing/cef_task_testing.h"

namespace biz_testing {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // The condition is tested before the clock, so even a zero limit gets one look.
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool FlushFileThread(std::chrono::milliseconds limit) {
  return cef_testing::FlushThread(TID_FILE_BACKGROUND, limit);
}

}  // namespace biz_testing
