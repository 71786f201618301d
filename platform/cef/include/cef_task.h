#ifndef CEF_INCLUDE_CEF_TASK_H_
#define CEF_INCLUDE_CEF_TASK_H_

#include <cstdint>

#include "include/cef_base.h"

typedef cef_thread_id_t CefThreadId;

// A unit of work for one of the runtime's threads.
class CefTask : public virtual CefBaseRefCounted {
 public:
  virtual void Execute() = 0;
};

// True when called on the named thread.
bool CefCurrentlyOn(CefThreadId threadId);

// Queues `task` on the named thread, callable from any thread; tasks posted to one thread run one at a time
// in posting order. False (and the task is not run) for a null task, an unknown thread, or once the runtime
// has shut down.
bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task);

// As CefPostTask, but the task becomes runnable only after `delay_ms` milliseconds.
bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, int64_t delay_ms);

#endif  // CEF_INCLUDE_CEF_TASK_H_
