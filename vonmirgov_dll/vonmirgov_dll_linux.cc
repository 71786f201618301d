#include "vonmirgov_dll/vonmirgov_dll_linux.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include "base/logging.h"
#include "biz/application/application.h"
#include "cef_jsapi/cef_message_router_config.h"
#include "cef_jsapi/render/cef_message_router_renderer_side.h"
#include "cef_jsapi/render/vonmir_cef_v8_sync_sdk.h"
#include "cefclient/browser/main_context_impl.h"
#include "cefclient/cef_custom/client_scheme_handler.h"
#include "cefclient/renderer/renderer_bridge.h"
#include "cefclient/shared/browser/client_app_browser.h"
#include "cefclient/shared/browser/main_message_loop_external_pump.h"
#include "cefclient/shared/browser/main_message_loop_multithreaded_gtk.h"
#include "cefclient/shared/browser/main_message_loop_std.h"
#include "cefclient/shared/common/client_app_other.h"
#include "cefclient/shared/renderer/client_app_renderer.h"
#include "include/cef_app.h"
#include "include/cef_command_line.h"
#include "platform/cef/testing/cef_browser_testing.h"
#include "utility/child_environment.h"
#include "vonmir_jsapi_handlers/browser/vonmir_runner.h"
#include "vonmir_ui/vonmir_application.h"
#include "vonmirgov_dll/vonmirgov_dll_linux_crash.h"
#include "vonmirgov_dll/vonmirgov_dll_linux_gtk.h"
#include "vonmirgov_dll/vonmirgov_dll_linux_settings.h"
#include "vonmirgov_dll/vonmirgov_dll_linux_single_instance.h"
#include "vonmirgov_dll/vonmirgov_dll_linux_x_errors.h"
namespace {

const char kLockName[] = "vonmirgov";

// Start-up traces go to standard output, a flushed line each, written whole: threads print beside each other.
void PrintLine(const std::string& text) {
  std::cout << (text + '\n') << std::flush;
}

std::mutex g_observer_lock;
std::function<void(const std::string&)> g_step_observer;

void StepDone(const std::string& step) {
  std::function<void(const std::string&)> observer;
  {
    std::lock_guard<std::mutex> lock(g_observer_lock);
    observer = g_step_observer;
  }
  if (observer)
    observer(step);
}

// The caller's arguments copied into strings of our own, with the null pointer after the last: Qt and GTK
// take out the arguments they consume from this array, never from the caller's.
class ArgvCopy {
 public:
  ArgvCopy(int argc, char* argv[]) {
    for (int i = 0; i < argc; ++i)
      strings_.push_back(argv[i] ? argv[i] : "");
    for (std::string& s : strings_)
      pointers_.push_back(&s[0]);
    pointers_.push_back(nullptr);
  }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// The render side of the JS bridge over its router.
class RouterBridge : public client_zell::renderer::RendererBridge {
 public:
  explicit RouterBridge(CefRefPtr<client_zell::CefMessageRouterRendererSide> router) : router_(router) {}

  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    router_->OnContextCreated(browser, frame, context);
  }
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override {
    router_->OnContextReleased(browser, frame, context);
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    return router_->OnProcessMessageReceived(browser, frame, source_process, message);
  }

 private:
  CefRefPtr<client_zell::CefMessageRouterRendererSide> router_;
  IMPLEMENT_REFCOUNTING(RouterBridge);
};

// The render process builds its bridge once the page engine has started: the handler families describe the
// page's SDK object first, then the router is made over the bridge's message names.
void InstallRendererBridgeFactory() {
  client_zell::renderer::SetRendererBridgeFactory(
      [](const client_zell::renderer::BridgeMessageNames& names) -> CefRefPtr<client_zell::renderer::RendererBridge> {
        client_zell::vonmir_runner::InitMessageHandlersDescription();
        client_zell::CefMessageRouterConfig config;
        config.jsapi_rpc_message_id = names.jsapi_rpc_message_id;
        config.jsapi_rpc_message_cancel_id = names.jsapi_rpc_message_cancel_id;
        config.jsapi_event_message_id = names.jsapi_event_message_id;
        CefRefPtr<client_zell::CefMessageRouterRendererSide> router =
            client_zell::CefMessageRouterRendererSide::Create(config);
        if (!router)
          return nullptr;
        return new RouterBridge(router);
      });
}

std::unique_ptr<client::MainMessageLoop> CreateMessageLoop(const CefSettings& settings) {
  if (settings.multi_threaded_message_loop)
    return std::make_unique<client::MainMessageLoopMultithreadedGtk>();
  if (settings.external_message_pump)
    return client::MainMessageLoopExternalPump::Create();
  return std::make_unique<client::MainMessageLoopStd>();
}

void ForwardCommandLine(const std::string& line) {
  client_zell::VonmirApplication::Instance().HandleCommandLine(line);
}

}  // namespace

namespace {

// The application that runtime work requests reach; guarded, since a worker's request may race its end.
std::mutex g_pump_lock;
QVonmirgovApplication* g_pump = nullptr;

}  // namespace

QVonmirgovApplication::QVonmirgovApplication(int& argc, char** argv)
    : QApplication(argc, argv), wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), delayed_work_(new QTimer(this)) {
  auto* woken = new QSocketNotifier(wake_, QSocketNotifier::Read, this);
  connect(woken, &QSocketNotifier::activated, this, &QVonmirgovApplication::RunRuntimeWork);
  delayed_work_->setSingleShot(true);
  connect(delayed_work_, &QTimer::timeout, this, &QVonmirgovApplication::RunRuntimeWork);
  std::lock_guard<std::mutex> lock(g_pump_lock);
  g_pump = this;
}

QVonmirgovApplication::~QVonmirgovApplication() {
  {
    std::lock_guard<std::mutex> lock(g_pump_lock);
    g_pump = nullptr;
  }
  close(wake_);
}

void QVonmirgovApplication::ScheduleRuntimeWork(int64_t delay_ms) {
  std::lock_guard<std::mutex> lock(g_pump_lock);
  if (!g_pump)
    return;
  // Only the main thread may touch the timer: a later request from elsewhere wakes the loop now, and the
  // runtime then names the delay from the main thread.
  if (delay_ms > 0 && QThread::currentThread() == g_pump->thread()) {
    // Sooner only: of two requests the earlier due one stands, and a turn with nothing due costs nothing.
    const int delay = static_cast<int>(std::min<int64_t>(delay_ms, std::numeric_limits<int>::max()));
    if (!g_pump->delayed_work_->isActive() || g_pump->delayed_work_->remainingTime() > delay)
      g_pump->delayed_work_->start(delay);
    return;
  }
  const uint64_t one = 1;
  (void)!write(g_pump->wake_, &one, sizeof(one));
}

void QVonmirgovApplication::RunRuntimeWork() {
  // Read first: a task posted while the work runs, or by it, must wake the loop again.
  uint64_t woken = 0;
  (void)!read(wake_, &woken, sizeof(woken));
  CefDoMessageLoopWork();
}

void SetRunMainStepObserverForTesting(std::function<void(const std::string& step)> observer) {
  std::lock_guard<std::mutex> lock(g_observer_lock);
  g_step_observer = std::move(observer);
}

int RunVonmirgov(int argc, char* argv[], const char* version) {
  ArgvCopy argv_copy(argc, argv);

  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  if (!command_line) {
    PrintLine("CefCommandLine::CreateCommandLine failed ");
    return -1;
  }
  command_line->InitFromArgv(argc, argv);
  // The runtime takes its debugging port at its process start, before the application context has read the
  // build type: a debug build's port goes on the runtime's command line.
  std::vector<std::string> runtime_args(argv_copy.argv(), argv_copy.argv() + argc);
  if (client::ClientApp::GetProcessType(command_line) == client::ClientApp::BrowserProcess &&
      !command_line->HasSwitch(kRemoteDebuggingPort) && DebugBuildBeforeStart())
    runtime_args.push_back(std::string("--") + kRemoteDebuggingPort + "=" + std::to_string(kDebugBuildRemoteDebugPort));
  std::vector<char*> runtime_argv;
  for (std::string& arg : runtime_args)
    runtime_argv.push_back(&arg[0]);
  runtime_argv.push_back(nullptr);
  CefMainArgs main_args(static_cast<int>(runtime_args.size()), runtime_argv.data());
  command_line->AppendSwitch("disable-breakpad");

  PrintLine("Before Enable High DPI Support");
  CefEnableHighDPISupport();

  InstallRendererBridgeFactory();

  PrintLine("Before Create a ClientApp of the correct type");
  CefRefPtr<CefApp> app;
  switch (client::ClientApp::GetProcessType(command_line)) {
    case client::ClientApp::BrowserProcess: {
      CefRefPtr<client_zell::ClientAppBrowser> browser_app = new client_zell::ClientAppBrowser();
      browser_app->SetSchedulePumpWork(&QVonmirgovApplication::ScheduleRuntimeWork);
      app = browser_app.get();
      break;
    }
    case client::ClientApp::RendererProcess:
    case client::ClientApp::ZygoteProcess:
      // The page's synchronous SDK answers app.getVersion with it.
      g_cur_version_for_child_process = std::string(version ? version : "");
      app = new client::ClientAppRenderer();
      break;
    case client::ClientApp::OtherProcess:
      app = new client::ClientAppOther();
      break;
  }

  PrintLine("Before CefExecuteProcess");
  // What the runtime sets in the environment for itself at its start, before any thread, programs the client
  // starts do not get.
  utility::OwnEnvironmentChanges runtime_environment;
  const int exit_code = CefExecuteProcess(main_args, app, nullptr);
  if (exit_code >= 0)
    return exit_code;
  runtime_environment.Keep();

  QCoreApplication::addLibraryPath("default");
  QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
  // Every widget paints in software; without this each top-level window asks for a GL-capable surface, which
  // loads the GL driver (on a machine without a GPU, its software rasteriser: about 50 MiB resident) unused.
  // A page engine that draws through GL turns it off for its own views when the first page shows.
  QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets, true);
  // Declared in the order of creation: an early return closes the lock file before the Qt application goes.
  auto qt_app = std::make_unique<QVonmirgovApplication>(argc, argv_copy.argv());

  auto guard = std::make_unique<SystemWideObject>(kLockName);
  if (!guard->checkExclusive(argc, argv_copy.argv()))
    return -1;

  std::unique_ptr<utility::IPCServer> server = CreateIPCServer();
  if (!server)
    return -1;
  SetCommandLineHandler(&ForwardCommandLine);
  server->register_handler(&process_ipc_handler);

  // Whatever is posted before the runtime starts telling the pump runs in the loop's first turn.
  QVonmirgovApplication::ScheduleRuntimeWork(0);

  // Only the whole argument counts: a link that merely contains the word is no autostart.
  const bool b_auto_start = biz::Application::HasAutoStartSwitch(argc, argv_copy.argv());
  PrintLine(std::string("b_auto_start ") + (b_auto_start ? "1" : "0"));

  client_zell::VonmirApplication& application = client_zell::VonmirApplication::Instance();
  const int init_result = application.InitInstance(b_auto_start);
  if (init_result != 0)
    return init_result;  // the server's worker is stopped and joined on the way out
  PrintLine("After VonmirApplication InitInstance");

  auto context = std::make_unique<client_zell::MainContextImpl>(command_line, true);
  CefSettings settings;
  InitCefSettings(settings, command_line);
  context->PopulateSettings(&settings);

  std::unique_ptr<client::MainMessageLoop> message_loop = CreateMessageLoop(settings);
  PrintLine("After messageLoopReset");
  // Whichever loop was chosen, the Qt loop pumps the runtime: the runtime says when it has work, as it does to
  // an external pump.
  settings.external_message_pump = 1;

  if (!context->Initialize(main_args, settings, app, nullptr))
    LOG(ERROR) << "MainContextImpl Initialize failed";
  // The in-process runtime runs its render process on a thread of this process: that thread gets the
  // renderer's application object, as a render process started with "--type=renderer" would.
  cef_testing::SetRendererApp(new client::ClientAppRenderer());

  char** gtk_argv = argv_copy.argv();
  InitGtk(&argc, &gtk_argv);

  InstallXErrorHandlers();
  // SIGINT and SIGTERM end the Qt loop, after which everything below shuts down in order.
  const int termination_fd = InstallTerminationSignalHandlers();
  std::unique_ptr<QSocketNotifier> termination_notifier;
  if (termination_fd >= 0) {
    termination_notifier = std::make_unique<QSocketNotifier>(termination_fd, QSocketNotifier::Read);
    QObject::connect(termination_notifier.get(), &QSocketNotifier::activated, [termination_fd] {
      unsigned char signal = 0;
      while (read(termination_fd, &signal, 1) == 1) {
      }
      LOG(INFO) << "RunMain: ending on termination signal " << static_cast<int>(signal);
      client_zell::VonmirApplication::Instance().Quit();
    });
  }

  auto crash_handler = std::make_unique<CrashHandler>(getDumpPath());
  EnsureCrashSignalStacksOnRuntimeThreads();

  cef_custom::RegisterSchemeHandlers();

  // Owned by the Qt application, which may still translate while it goes.
  QTranslator* translator = new QTranslator(qt_app.get());
  translator->load(":/translations/qt_zh_CN.qm");
  qt_app->installTranslator(translator);

  const int result = application.Run();
  StepDone("event loop");
  qt_app->exec();

  termination_notifier.reset();
  server.reset();
  StepDone("IPC server stopped");
  application.ExitInstance();
  StepDone("ExitInstance");
  context->Shutdown();
  StepDone("runtime shut down");
  message_loop.reset();
  StepDone("message loop deleted");
  context.reset();
  StepDone("main context deleted");
  crash_handler.reset();
  StepDone("crash handler removed");
  settings = CefSettings();
  guard.reset();
  StepDone("lock released");
  qt_app.reset();
  StepDone("Qt application destroyed");
  return result;
}
