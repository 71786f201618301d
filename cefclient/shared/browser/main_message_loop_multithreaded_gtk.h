// A main loop of its own glib context for a runtime that runs its UI thread by itself; it also makes GDK's
// lock a checked, non-recursive one.
#ifndef CEFCLIENT_SHARED_BROWSER_MAIN_MESSAGE_LOOP_MULTITHREADED_GTK_H_
#define CEFCLIENT_SHARED_BROWSER_MAIN_MESSAGE_LOOP_MULTITHREADED_GTK_H_

#include <glib.h>
#include <pthread.h>

#include <mutex>
#include <queue>

#include "cefclient/shared/browser/main_message_loop.h"

namespace client {

class MainMessageLoopMultithreadedGtk : public MainMessageLoop {
 public:
  MainMessageLoopMultithreadedGtk();
  ~MainMessageLoopMultithreadedGtk() override;

  int Run() override;
  void Quit() override;
  void PostTask(CefRefPtr<CefTask> task) override;
  bool RunsTasksOnCurrentThread() const override;

 private:
  static int TriggerRunTasks(void* self);
  void RunTasks();
  void DoQuit();

  pthread_t thread_id_;
  GMainContext* main_context_ = nullptr;
  GMainLoop* main_loop_ = nullptr;
  std::mutex lock_;
  std::queue<CefRefPtr<CefTask>> queued_tasks_;

  MainMessageLoopMultithreadedGtk(const MainMessageLoopMultithreadedGtk&) = delete;
  MainMessageLoopMultithreadedGtk& operator=(const MainMessageLoopMultithreadedGtk&) = delete;
};

}  // namespace client

#endif  // CEFCLIENT_SHARED_BROWSER_MAIN_MESSAGE_LOOP_MULTITHREADED_GTK_H_
