// Tasks made from closures, so that work can be posted without writing a CefTask class:
//   CefPostTask(TID_FILE, cef_base::Bind(&Store::Save, store, record));
//   CefPostTask(TID_UI, [weak_model, text] { ... });
#ifndef CEF_INCLUDE_WRAPPER_CEF_CLOSURE_TASK_H_
#define CEF_INCLUDE_WRAPPER_CEF_CLOSURE_TASK_H_

#include "include/base/cef_bind.h"
#include "include/base/cef_callback.h"
#include "include/cef_task.h"

// The closure runs once; what it holds is released right after, on the thread that ran it, unless the caller
// still holds a copy of the same closure. A lambda passed here is moved in, so the caller holds nothing.
CefRefPtr<CefTask> CefCreateClosureTask(cef_base::Closure closure);

bool CefPostTask(CefThreadId threadId, cef_base::Closure closure);
bool CefPostDelayedTask(CefThreadId threadId, cef_base::Closure closure, int64_t delay_ms);

#endif  // CEF_INCLUDE_WRAPPER_CEF_CLOSURE_TASK_H_
