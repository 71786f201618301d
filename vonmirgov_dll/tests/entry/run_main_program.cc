// The client's entry in a process of its own, for the tests: its arguments go to RunMain as the launcher would
// pass them. It reports on standard output what the tests look at:
//   "step NAME"            each step the entry reports, in order
//   "pumps N"              the runtime's message loop turns when the quit task ran
//   "login window visible" or "login window missing", when the event loop starts
//   "page SDK described 0|1"  whether the render side's bridge had the handler families describe the SDK
//   "returned N", "version TEXT", "runtime settings given 0|1", "lock free 0|1" after RunMain returns
//   "loop slept 0|1", "task N on the UI thread 0|1"  with RUN_MAIN_POST_WHILE_IDLE
// Environment: RUN_MAIN_INSTALL (the installation folder), RUN_MAIN_VERSION (the launcher's version text),
// RUN_MAIN_QUIT (set: once the event loop runs, a UI task quits it through VonmirApplication::Quit),
// RUN_MAIN_SIGNAL (a signal number: once the event loop runs, the process sends it to itself),
// RUN_MAIN_QUIT_ON_LINK (set: the first link that reaches the deep links is reported as "link URL" and quits),
// RUN_MAIN_POST_WHILE_IDLE (set: once the main thread sleeps, another thread posts tasks 1 and 3 to the runtime's
// UI thread, 2 of them with a delay; each reports, and the last quits),
// RUN_MAIN_SLOW_DECODES (set: once the event loop runs, a decode starts in a picture-decode lane with three
// slow ones queued behind it; the first sends SIGINT, as a user's Ctrl+C would, and goes on until the queued
// ones are dropped or a minute has passed; "decodes: under way finished 0|1, queued run N, dropped N" after
// RunMain returns).
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <QThreadPool>
#include <QWidget>

#include "base/base_paths.h"
#include "base/files/file_path.h"
#include "base/path_service.h"
#include "cef_jsapi/render/jsapi_sdk_description.h"
#include "cef_jsapi/render/vonmir_cef_v8_sync_sdk.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "platform/cef/testing/cef_browser_testing.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "utility/picture_decode_lanes.h"
#include "vonmir_ui/vonmir_application.h"
#include "vonmirgov_dll/vonmirgov_dll_linux.h"
#include "utility/single_instance_lock.h"
#include "vonmirgov_dll/vonmirgov_dll_linux_single_instance.h"

namespace {

void Say(const std::string& line) {
  std::cout << (line + '\n') << std::flush;
}

// Locks are per process: another process asks whether anyone holds the lock file.
bool LockIsFree(const std::string& path) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0)
      _exit(0);  // no file, no lock
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_GETLK, &lock) != 0)
      _exit(2);
    _exit(lock.l_type == F_UNLCK ? 0 : 1);
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether the main thread is blocked waiting for events: in poll(2) with a time-out other than none. A loop
// that keeps itself busy polls without waiting, or sleeps in between.
bool MainThreadWaitsInPoll() {
  std::ifstream in("/proc/self/task/" + std::to_string(getpid()) + "/syscall");
  long number = -1;
  std::string fds, count, timeout;
  if (!(in >> number >> fds >> count >> timeout))
    return false;
  const long kPoll = 7;
  return number == kPoll && std::stoull(timeout, nullptr, 16) != 0;
}

void PostWhileIdle() {
  std::thread([] {
    bool slept = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!slept && std::chrono::steady_clock::now() < deadline) {
      slept = MainThreadWaitsInPoll();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Say(std::string("loop slept ") + (slept ? "1" : "0"));
    auto report = [](int n) {
      Say("task " + std::to_string(n) + " on the UI thread " + (CefCurrentlyOn(TID_UI) ? "1" : "0"));
    };
    CefPostTask(TID_UI, [report] { report(1); });
    CefPostTask(TID_UI, [report] { report(2); });
    // Posted last: however long this thread waits before posting it, it comes after the other two.
    CefPostDelayedTask(
        TID_UI,
        [report] {
          report(3);
          client_zell::VonmirApplication::Instance().Quit();
        },
        50);
  }).detach();
}

std::atomic<int> g_queued_decodes_run{0};
std::atomic<int> g_queued_decodes_dropped{0};
std::atomic<bool> g_decode_under_way_finished{false};

// A decode that takes long; counted as dropped when its lane lets go of it unrun.
class SlowDecode {
 public:
  ~SlowDecode() {
    if (!ran_)
      ++g_queued_decodes_dropped;
  }
  void Run() {
    ran_ = true;
    ++g_queued_decodes_run;
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }

 private:
  bool ran_ = false;
};

void QueueSlowDecodesAndQuit() {
  utility::StartPictureDecode(utility::DecodeLane::kBackground, [] {
    kill(getpid(), SIGINT);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (g_queued_decodes_dropped < 3 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    g_decode_under_way_finished = true;
  });
  for (int i = 0; i < 3; ++i) {
    auto decode = std::make_shared<SlowDecode>();
    utility::StartPictureDecode(utility::DecodeLane::kBackground, [decode] { decode->Run(); });
  }
}

void OnStep(const std::string& step) {
  Say("step " + step);
  if (step != "event loop")
    return;
  client_zell::View* login = client_zell::View::getViewFromPath("LoginView");
  Say(login && login->getWidget() && login->getWidget()->isVisible() ? "login window visible" : "login window missing");
  // The in-process render thread has started its bridge by now.
  Say(std::string("page SDK described ") +
      (__GetJsapiSdkDescriptionString().find("\"event\"") != std::string::npos ? "1" : "0"));
  if (const char* signal = getenv("RUN_MAIN_SIGNAL")) {
    // As a user's Ctrl+C or a session's end would: from outside the loop, once it runs.
    const int number = atoi(signal);
    CefPostTask(TID_UI, [number] { kill(getpid(), number); });
  }
  if (getenv("RUN_MAIN_POST_WHILE_IDLE"))
    PostWhileIdle();
  if (getenv("RUN_MAIN_SLOW_DECODES"))
    QueueSlowDecodesAndQuit();
  if (getenv("RUN_MAIN_QUIT")) {
    // UI tasks run only inside the runtime's message loop work, which the Qt loop's wake-up descriptor and timer
    // drive.
    CefPostTask(TID_UI, [] {
      Say("pumps " + std::to_string(cef_testing::MessageLoopWorkRuns()));
      client_zell::VonmirApplication::Instance().Quit();
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* install = getenv("RUN_MAIN_INSTALL"))
    base::PathService::Override(base::DIR_MODULE, base::FilePath(install));
  const char* version = getenv("RUN_MAIN_VERSION");
  SetRunMainStepObserverForTesting(&OnStep);
  if (getenv("RUN_MAIN_QUIT_ON_LINK")) {
    client_zell::VonmirApplication::SetDeepLinkHooks({nullptr, [](const std::string& url) {
                                                        Say("link " + url);
                                                        client_zell::VonmirApplication::Instance().Quit();
                                                      }});
  }
  const int result = RunVonmirgov(argc, argv, version ? version : "");
  Say("returned " + std::to_string(result));
  Say("version " + g_cur_version_for_child_process.ToString());
  Say(std::string("runtime settings given ") + (cef_testing::GetSettings().log_severity != 0 ? "1" : "0"));
  if (getenv("RUN_MAIN_SLOW_DECODES")) {
    Say(std::string("decodes: under way finished ") + (g_decode_under_way_finished ? "1" : "0") + ", queued run " +
        std::to_string(g_queued_decodes_run) + ", dropped " + std::to_string(g_queued_decodes_dropped));
  }
  Say(std::string("lock free ") + (LockIsFree(utility::SingleInstanceRuntimeDir() + "/vonmirgov") ? "1" : "0"));
  return 0;
}
