// Waiting in tests for work that other threads do.
#ifndef BIZ_TESTING_WAIT_H_
#define BIZ_TESTING_WAIT_H_

#include <chrono>
#include <functional>

namespace biz_testing {

// Looks at `done()` every millisecond until it holds; false when `limit` passes first.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Returns once everything posted to the file-background thread before the call has run; false on time-out
// or when called on that thread.
bool FlushFileThread(std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace biz_testing

#endif  // BIZ_TESTING_WAIT_H_
