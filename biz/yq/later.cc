#include "biz/yq/later.h"

#include <chrono>
#include <thread>
#include <utility>

namespace biz {

void later::run(int64_t delay_ms, std::function<void()> task) {
  std::thread([delay_ms, task = std::move(task)] {
    // sleep_for resumes after a signal with the time that is left.
    if (delay_ms > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    task();
  }).detach();
}

}  // namespace biz
