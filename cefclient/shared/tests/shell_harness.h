// Plays the client shell for the host's tests: classifies the process, creates the application object of its
// role, and in the browser process builds the main context, picks the main loop, initialises the runtime and
// pumps it from a Qt loop with the self-reposting event 1100.
#ifndef CEFCLIENT_SHARED_TESTS_SHELL_HARNESS_H_
#define CEFCLIENT_SHARED_TESTS_SHELL_HARNESS_H_

#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cefclient/browser/main_context_impl.h"
#include "cefclient/shared/browser/client_app_browser.h"
#include "cefclient/shared/browser/main_message_loop_external_pump.h"
#include "cefclient/shared/browser/main_message_loop_multithreaded_gtk.h"
#include "cefclient/shared/browser/main_message_loop_std.h"
#include "cefclient/shared/common/client_app_other.h"
#include "cefclient/shared/renderer/client_app_renderer.h"
#include "include/cef_app.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "testing/qt_pools_drained.h"

namespace host_testing {

// Keeps argv alive for the runtime.
class Args {
 public:
  explicit Args(const std::vector<std::string>& args) : strings_(args) {
    for (std::string& s : strings_)
      pointers_.push_back(&s[0]);
    pointers_.push_back(nullptr);
  }
  CefMainArgs main_args() { return CefMainArgs(static_cast<int>(strings_.size()), pointers_.data()); }
  CefRefPtr<CefCommandLine> command_line() {
    CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
    line->InitFromArgv(static_cast<int>(strings_.size()), pointers_.data());
    return line;
  }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// The application object of the process's role.
inline CefRefPtr<CefApp> CreateApp(CefRefPtr<CefCommandLine> command_line) {
  switch (client::ClientApp::GetProcessType(command_line)) {
    case client::ClientApp::BrowserProcess:
      return new client_zell::ClientAppBrowser();
    case client::ClientApp::RendererProcess:
    case client::ClientApp::ZygoteProcess:
      return new client::ClientAppRenderer();
    case client::ClientApp::OtherProcess:
      break;
  }
  return new client::ClientAppOther();
}

// The loop the shell creates for the settings.
inline std::unique_ptr<client::MainMessageLoop> CreateLoop(const CefSettings& settings) {
  if (settings.multi_threaded_message_loop)
    return std::unique_ptr<client::MainMessageLoop>(new client::MainMessageLoopMultithreadedGtk());
  if (settings.external_message_pump)
    return client::MainMessageLoopExternalPump::Create();
  return std::unique_ptr<client::MainMessageLoop>(new client::MainMessageLoopStd());
}

// The Qt application's pump: one runtime step per event 1100, then the next one.
class PumpingApplication : public QCoreApplication {
 public:
  static const QEvent::Type kPumpEvent = static_cast<QEvent::Type>(1100);

  PumpingApplication(int& argc, char** argv) : QCoreApplication(argc, argv) {}

  bool event(QEvent* e) override {
    if (e->type() == kPumpEvent) {
      CefDoMessageLoopWork();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (!done_ || !done_())
        postEvent(this, new QEvent(kPumpEvent));
      else
        quit();
      return true;
    }
    return QCoreApplication::event(e);
  }

  // Runs the Qt loop, pumping the runtime, until `done` holds.
  void RunUntil(const std::function<bool()>& done) {
    done_ = done;
    postEvent(this, new QEvent(kPumpEvent));
    exec();
    done_ = nullptr;
  }

 private:
  std::function<bool()> done_;
};

// The process's one Qt application; each test ends with its decodes and writes done.
inline PumpingApplication* App() {
  static int argc = 1;
  static char name[] = "host_tests";
  static char* argv[] = {name, nullptr};
  static PumpingApplication* app = new PumpingApplication(argc, argv);
  testing_qt::DrainPoolsAfterEachTest();
  return app;
}

// The browser process from the context's construction to the runtime's start.
struct BrowserProcess {
  explicit BrowserProcess(const std::vector<std::string>& args) : args(args) {
    CefRefPtr<CefCommandLine> line = this->args.command_line();
    app = CreateApp(line);
    context.reset(new client_zell::MainContextImpl(line, true));
    context->PopulateSettings(&settings);
    loop = CreateLoop(settings);
  }
  ~BrowserProcess() {
    if (initialized) {
      // Objects deleted on the IO thread (a page's resource manager) are posted there by the UI thread's last
      // releases; the shutdown drops what is still queued, which would leave them behind.
      cef_testing::FlushThread(TID_UI);
      cef_testing::FlushThread(TID_IO);
      context->Shutdown();
    }
    context.reset();
    loop.reset();
  }
  bool Initialize() {
    initialized = context->Initialize(args.main_args(), settings, app, nullptr);
    return initialized;
  }

  Args args;
  CefRefPtr<CefApp> app;
  CefSettings settings;
  std::unique_ptr<client_zell::MainContextImpl> context;
  std::unique_ptr<client::MainMessageLoop> loop;
  bool initialized = false;
};

}  // namespace host_testing

#endif  // CEFCLIENT_SHARED_TESTS_SHELL_HARNESS_H_
