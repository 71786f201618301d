// Runs a task once, later, on a detached thread of its own.
#ifndef BIZ_YQ_LATER_H_
#define BIZ_YQ_LATER_H_

#include <cstdint>
#include <functional>

namespace biz {

class later {
 public:
  // Returns at once; the thread sleeps `delay_ms` (when above 0) and then runs `task`. The thread is never
  // joined, so `task` must only touch what lives until the process ends.
  static void run(int64_t delay_ms, std::function<void()> task);
};

}  // namespace biz

#endif  // BIZ_YQ_LATER_H_
