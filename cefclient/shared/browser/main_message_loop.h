// The browser process's one main message loop: the door through which any thread gets work onto the web
// runtime's UI thread.
#ifndef CEFCLIENT_SHARED_BROWSER_MAIN_MESSAGE_LOOP_H_
#define CEFCLIENT_SHARED_BROWSER_MAIN_MESSAGE_LOOP_H_

#include "include/base/cef_callback.h"
#include "include/cef_task.h"

namespace client {

class MainMessageLoop {
 public:
  // The loop that exists now, or null.
  static MainMessageLoop* Get();

  virtual ~MainMessageLoop();

  virtual int Run() = 0;
  virtual void Quit() = 0;
  virtual void PostTask(CefRefPtr<CefTask> task) = 0;
  virtual bool RunsTasksOnCurrentThread() const = 0;

  // Runs the closure on the loop's thread; callable from any thread.
  void PostClosure(const cef_base::Closure& closure);

 protected:
  MainMessageLoop();

 private:
  MainMessageLoop(const MainMessageLoop&) = delete;
  MainMessageLoop& operator=(const MainMessageLoop&) = delete;
};

// Deleter for reference-counted objects that hold runtime objects: deletes at once on the loop's thread,
// else posts the deletion there.
struct DeleteOnMainThread {
  template <typename T>
  static void Destruct(const T* x) {
    MainMessageLoop* loop = MainMessageLoop::Get();
    if (!loop || loop->RunsTasksOnCurrentThread())
      delete x;
    else
      loop->PostClosure(cef_base::Closure([x] { delete x; }));
  }
};

}  // namespace client

#endif  // CEFCLIENT_SHARED_BROWSER_MAIN_MESSAGE_LOOP_H_
