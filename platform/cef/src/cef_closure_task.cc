/*
 * Wraps a closure in a reference-counted task so that it can run on a CEF thread; the posting
 * functions refuse a null closure with false before making a task.
 */
#include "include/wrapper/cef_closure_task.h"

#include <utility>

namespace {

class CefClosureTask : public CefTask {
 public:
  explicit CefClosureTask(cef_base::Closure closure) : closure_(std::move(closure)) {}

  void Execute() override {
    if (closure_.is_null())
      return;
    closure_.Run();
    // Releases the captures right after the run, so they do not live as long as the task, and a
    // second Execute does nothing.
    closure_.Reset();
  }

 private:
  cef_base::Closure closure_;

  IMPLEMENT_REFCOUNTING(CefClosureTask);
};

}  // namespace

CefRefPtr<CefTask> CefCreateClosureTask(cef_base::Closure closure) {
  return new CefClosureTask(std::move(closure));
}

bool CefPostTask(CefThreadId threadId, cef_base::Closure closure) {
  if (closure.is_null())
    return false;
  return CefPostTask(threadId, CefCreateClosureTask(std::move(closure)));
}

bool CefPostDelayedTask(CefThreadId threadId, cef_base::Closure closure, int64_t delay_ms) {
  if (closure.is_null())
    return false;
  return CefPostDelayedTask(threadId, CefCreateClosureTask(std::move(closure)), delay_ms);
}
