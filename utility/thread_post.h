// Moving a call onto the thread it belongs to, in one line at the top of the method:
//   void LoginService::Logout(const DoneCallback& onSuccess, const FailureCallback& onFailure) {
//     if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &LoginService::Logout, onSuccess, onFailure))
//       return;
//     ...
#ifndef UTILITY_THREAD_POST_H_
#define UTILITY_THREAD_POST_H_

#include <utility>

#include "include/base/cef_bind.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace utility {

// False when already on `thread_id`: the caller goes on. Otherwise posts `function` there with copies of
// `args` and returns true, so the caller returns; a post the runtime refuses (after shutdown) drops the call.
// For a method, the object comes first among `args`: a shared or weak pointer, or the address of a
// process-lifetime singleton, never a raw `this` that the task could outlive.
template <typename Function, typename... Args>
bool PostUnlessOn(CefThreadId thread_id, Function&& function, Args&&... args) {
  if (CefCurrentlyOn(thread_id))
    return false;
  CefPostTask(thread_id, cef_base::Bind(std::forward<Function>(function), std::forward<Args>(args)...));
  return true;
}

}  // namespace utility

#endif  // UTILITY_THREAD_POST_H_
