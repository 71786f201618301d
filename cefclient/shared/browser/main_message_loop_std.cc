/*
 * Passes loop control and task posting straight to the runtime's global functions, so the object
 * keeps no state of its own and Run reports 0 however the loop ended.
 */
#include "cefclient/shared/browser/main_message_loop_std.h"

#include "include/cef_app.h"

namespace client {

MainMessageLoopStd::MainMessageLoopStd() = default;

int MainMessageLoopStd::Run() {
  CefRunMessageLoop();
  return 0;
}

void MainMessageLoopStd::Quit() {
  CefQuitMessageLoop();
}

void MainMessageLoopStd::PostTask(CefRefPtr<CefTask> task) {
  CefPostTask(TID_UI, task);
}

bool MainMessageLoopStd::RunsTasksOnCurrentThread() const {
  return CefCurrentlyOn(TID_UI);
}

}  // namespace client
