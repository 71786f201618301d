// The main loop over the runtime's own UI-thread queue: what a normal start uses.
#ifndef CEFCLIENT_SHARED_BROWSER_MAIN_MESSAGE_LOOP_STD_H_
#define CEFCLIENT_SHARED_BROWSER_MAIN_MESSAGE_LOOP_STD_H_

#include "cefclient/shared/browser/main_message_loop.h"

namespace client {

class MainMessageLoopStd : public MainMessageLoop {
 public:
  MainMessageLoopStd();

  int Run() override;
  void Quit() override;
  void PostTask(CefRefPtr<CefTask> task) override;
  bool RunsTasksOnCurrentThread() const override;

 private:
  MainMessageLoopStd(const MainMessageLoopStd&) = delete;
  MainMessageLoopStd& operator=(const MainMessageLoopStd&) = delete;
};

}  // namespace client

#endif  // CEFCLIENT_SHARED_BROWSER_MAIN_MESSAGE_LOOP_STD_H_
