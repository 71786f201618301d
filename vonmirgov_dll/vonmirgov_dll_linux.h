// The client library's entry. Every process of the client comes through here: the launcher's start and each
// sub-process the web runtime starts by running the launcher again with a "type" switch. A sub-process goes to
// the runtime and comes back with its exit code; the browser process runs the whole client on its main thread,
// which is the Qt GUI thread and the web runtime's UI thread at once.
#ifndef VONMIRGOV_DLL_VONMIRGOV_DLL_LINUX_H_
#define VONMIRGOV_DLL_VONMIRGOV_DLL_LINUX_H_

#include <cstdint>
#include <functional>
#include <string>

#include <QApplication>

class QTimer;

// The Qt application of the browser process, which pumps the web runtime: the runtime says when its UI thread
// has work (any thread), and the work runs on this, the main thread, between Qt events: at once through a wake-up
// descriptor the loop watches, or from a timer when it is due later. Otherwise the loop sleeps.
class QVonmirgovApplication : public QApplication {
 public:
  QVonmirgovApplication(int& argc, char** argv);
  ~QVonmirgovApplication() override;

  // Any thread: the runtime has UI-thread work in `delay_ms` (0 or less: now). Does nothing once the
  // application is gone.
  static void ScheduleRuntimeWork(int64_t delay_ms);

 private:
  void RunRuntimeWork();

  // Written by any thread that wakes the loop: a descriptor of its own rather than Qt's event queue, so that
  // another thread calls nothing of Qt's. A burst of wakes is read as one.
  const int wake_;
  QTimer* delayed_work_;
};

// What the exported RunMain runs. `version` is the launcher's version text. A sub-process returns the
// runtime's exit code; the browser process returns 0 after its event loop, or -1 when start-up fails.
int RunVonmirgov(int argc, char* argv[], const char* version);

// Called with the name of a start-up or shutdown step once it is done: "event loop" just before the Qt loop
// runs, then, in the shutdown order, "IPC server stopped", "ExitInstance", "runtime shut down", "message loop
// deleted", "main context deleted", "crash handler removed", "lock released", "Qt application destroyed".
// Main thread. Tests only.
void SetRunMainStepObserverForTesting(std::function<void(const std::string& step)> observer);

#endif  // VONMIRGOV_DLL_VONMIRGOV_DLL_LINUX_H_
