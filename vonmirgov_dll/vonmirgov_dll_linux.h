// The client library's entry. Every process of the client comes through here: the launcher's start and each
// sub-process the web runtime starts by running the launcher again with a "type" switch. A sub-process goes to
// the runtime and comes back with its exit code; the browser process runs the whole client on its main thread,
// which is the Qt GUI thread and the web runtime's UI thread at once.
#ifndef VONMIRGOV_DLL_VONMIRGOV_DLL_LINUX_H_
#define VONMIRGOV_DLL_VONMIRGOV_DLL_LINUX_H_

#include <functional>
#include <string>

#include <QApplication>

class QEvent;

// The Qt application of the browser process: its event 1100 does one unit of web runtime work, sleeps 1 ms and
// posts itself again, so the Qt loop drives the runtime and never idles.
class QVonmirgovApplication : public QApplication {
 public:
  static const int kCefWorkEvent = 1100;

  QVonmirgovApplication(int& argc, char** argv);
  ~QVonmirgovApplication() override;

  bool event(QEvent* e) override;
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
