/*
 * Keeps a process-wide pointer to the current loop, set on construction and cleared on
 * destruction, and wraps closures as tasks for the subclass's own PostTask.
 */
#include "cefclient/shared/browser/main_message_loop.h"

#include "include/wrapper/cef_closure_task.h"

namespace client {

namespace {

MainMessageLoop* g_main_message_loop = nullptr;

}  // namespace

MainMessageLoop::MainMessageLoop() {
  g_main_message_loop = this;
}

MainMessageLoop::~MainMessageLoop() {
  g_main_message_loop = nullptr;
}

// static
MainMessageLoop* MainMessageLoop::Get() {
  return g_main_message_loop;
}

void MainMessageLoop::PostClosure(const cef_base::Closure& closure) {
  PostTask(CefCreateClosureTask(closure));
}

}  // namespace client
