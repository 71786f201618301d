// Test controls of the runtime's task threads. Only tests include this.
#ifndef CEF_TESTING_CEF_TASK_TESTING_H_
#define CEF_TESTING_CEF_TASK_TESTING_H_

#include <chrono>
#include <cstdint>
#include <functional>

#include "include/cef_task.h"

namespace cef_testing {

// Returns once every task posted to `thread_id` before the call has run. For TID_UI it pumps the UI queue
// and must be called on the UI thread. False on time-out, when called on that worker itself, or after
// shutdown.
bool FlushThread(CefThreadId thread_id, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Pumps the UI queue on the UI thread until `done()` is true; false on time-out. Waits for posts instead of
// spinning, and looks at `done()` at least every 10 ms.
bool RunUIUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Tells `observer` of each post to the UI queue (the delay it asks for, 0 for none), on the posting thread, as the
// runtime tells an app that pumps the queue from its own loop. CefInitialize with such an app replaces it, CefShutdown
// clears it.
void SetUiPostObserver(std::function<void(int64_t delay_ms)> observer);

// Does what the process exit does: refuses further posts, drops queued tasks and joins the workers.
void ShutdownTaskThreads();

}  // namespace cef_testing

#endif  // CEF_TESTING_CEF_TASK_TESTING_H_
