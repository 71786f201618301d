#include "cefclient/shared/browser/main_message_loop_multithreaded_gtk.h"

#include <X11/Xlib.h>
#include <gdk/gdk.h>

#include "base/logging.h"
#include "include/wrapper/cef_closure_task.h"

namespace client {

namespace {

// GDK's lock: one process-wide lock with its holder beside it, so that a nested take is caught instead of
// dead-locking.
std::mutex g_global_lock;
pthread_t g_global_lock_thread = 0;

void lock_enter() {
  pthread_t current_thread = pthread_self();
  CHECK(current_thread != g_global_lock_thread);
  g_global_lock.lock();
  g_global_lock_thread = current_thread;
}

void lock_leave() {
  g_global_lock_thread = 0;
  g_global_lock.unlock();
}

}  // namespace

MainMessageLoopMultithreadedGtk::MainMessageLoopMultithreadedGtk() : thread_id_(pthread_self()) {
  // Both the runtime's UI thread and this one talk to X.
  CHECK(XInitThreads() != 0);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_threads_set_lock_functions(lock_enter, lock_leave);
  gdk_threads_init();
  G_GNUC_END_IGNORE_DEPRECATIONS
}

MainMessageLoopMultithreadedGtk::~MainMessageLoopMultithreadedGtk() = default;

int MainMessageLoopMultithreadedGtk::Run() {
  main_context_ = g_main_context_new();
  g_main_context_push_thread_default(main_context_);
  main_loop_ = g_main_loop_new(main_context_, TRUE);

  // Check the queue whenever the loop is idle, and at least every 100 ms.
  GSource* idle_source = g_idle_source_new();
  g_source_set_callback(idle_source, &MainMessageLoopMultithreadedGtk::TriggerRunTasks, this, nullptr);
  g_source_attach(idle_source, main_context_);
  g_source_unref(idle_source);

  GSource* timeout_source = g_timeout_source_new(100);
  g_source_set_callback(timeout_source, &MainMessageLoopMultithreadedGtk::TriggerRunTasks, this, nullptr);
  g_source_attach(timeout_source, main_context_);
  g_source_unref(timeout_source);

  g_main_loop_run(main_loop_);

  g_main_loop_unref(main_loop_);
  main_loop_ = nullptr;
  g_main_context_pop_thread_default(main_context_);
  g_main_context_unref(main_context_);
  main_context_ = nullptr;
  return 0;
}

void MainMessageLoopMultithreadedGtk::Quit() {
  // Runs after every task queued before it.
  PostTask(CefCreateClosureTask(cef_base::Closure([this] { DoQuit(); })));
}

void MainMessageLoopMultithreadedGtk::PostTask(CefRefPtr<CefTask> task) {
  std::lock_guard<std::mutex> lock(lock_);
  queued_tasks_.push(task);
}

bool MainMessageLoopMultithreadedGtk::RunsTasksOnCurrentThread() const {
  return pthread_equal(pthread_self(), thread_id_) != 0;
}

// static
int MainMessageLoopMultithreadedGtk::TriggerRunTasks(void* self) {
  static_cast<MainMessageLoopMultithreadedGtk*>(self)->RunTasks();
  return 1;
}

void MainMessageLoopMultithreadedGtk::RunTasks() {
  std::queue<CefRefPtr<CefTask>> tasks;
  {
    std::lock_guard<std::mutex> lock(lock_);
    tasks.swap(queued_tasks_);
  }
  // Outside the lock, so that a task may post more.
  while (!tasks.empty()) {
    tasks.front()->Execute();
    tasks.pop();
  }
}

void MainMessageLoopMultithreadedGtk::DoQuit() {
  if (main_loop_)
    g_main_loop_quit(main_loop_);
}

}  // namespace client
