#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "include/base/cef_logging.h"
#include "include/cef_app.h"
#include "include/cef_command_line.h"
#include "include/wrapper/cef_closure_task.h"
#include "platform/cef/testing/cef_browser_testing.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/cef/tests/browser_test_support.h"

namespace {

using cef_test_support::EventLog;

class App : public CefApp, public CefBrowserProcessHandler {
 public:
  explicit App(EventLog* log) : log_(log) {}
  void OnBeforeCommandLineProcessing(const CefString& process_type, CefRefPtr<CefCommandLine> command_line) override {
    log_->Add("OnBeforeCommandLineProcessing '" + process_type.ToString() + "'");
    command_line->AppendSwitch("disable-gpu");
    command_line->AppendSwitchWithValue("enable-media-stream", "1");
  }
  void OnRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar) override {
    log_->Add("OnRegisterCustomSchemes");
    registrar->AddCustomScheme("app", CEF_SCHEME_OPTION_STANDARD | CEF_SCHEME_OPTION_CORS_ENABLED);
    registrar->AddCustomScheme("vonmir", CEF_SCHEME_OPTION_STANDARD | CEF_SCHEME_OPTION_CORS_ENABLED);
  }
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  void OnContextInitialized() override {
    log_->Add("OnContextInitialized " + std::string(CefCommandLine::GetGlobalCommandLine()->HasSwitch("disable-gpu")
                                                        ? "sees the switch"
                                                        : "misses the switch"));
  }
  void OnScheduleMessagePumpWork(int64_t delay_ms) override {
    log_->Add("OnScheduleMessagePumpWork " + std::to_string(delay_ms));
  }

 private:
  EventLog* log_;
  IMPLEMENT_REFCOUNTING(App);
};

int Execute(std::vector<const char*> args, CefRefPtr<CefApp> app) {
  return CefExecuteProcess(CefMainArgs(static_cast<int>(args.size()), const_cast<char**>(args.data())), app, nullptr);
}

TEST(CefStartupTest, ExecuteProcessAnswersAtOnceForEveryRole) {
  struct Case {
    std::vector<const char*> args;
    int result;
    bool registers_schemes;
  };
  const Case cases[] = {
      {{"/opt/app/run"}, -1, false},
      {{"/opt/app/run", "--url=app://x/"}, -1, false},
      {{"/opt/app/run", "--type=renderer"}, 0, true},
      {{"/opt/app/run", "--type=zygote"}, 0, true},
      {{"/opt/app/run", "--type=gpu-process"}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    EventLog log;
    EXPECT_EQ(c.result, Execute(c.args, new App(&log)));
    EXPECT_EQ(c.registers_schemes, log.Has("OnRegisterCustomSchemes@UI"));
    EXPECT_FALSE(log.Has("OnBeforeCommandLineProcessing ''@UI"));
  }
}

TEST(CefStartupTest, InitializeBuildsTheCommandLineRegistersSchemesAndPostsContextInitialized) {
  EventLog log;
  const char* argv[] = {"/opt/app/run", "--cache-path=/tmp/c", "--lang=en", "page"};
  CefSettings settings;
  settings.cache_path = "/tmp/c";
  settings.log_severity = LOGSEVERITY_WARNING;
  ASSERT_TRUE(CefInitialize(CefMainArgs(4, const_cast<char**>(argv)), settings, new App(&log), nullptr));
  EXPECT_FALSE(CefInitialize(CefMainArgs(4, const_cast<char**>(argv)), settings, new App(&log), nullptr));
  EXPECT_EQ((std::vector<std::string>{"OnBeforeCommandLineProcessing ''@UI", "OnRegisterCustomSchemes@UI"}),
            log.Take());

  CefRefPtr<CefCommandLine> global = CefCommandLine::GetGlobalCommandLine();
  ASSERT_TRUE(global);
  EXPECT_TRUE(global->IsReadOnly());
  EXPECT_EQ("/tmp/c", global->GetSwitchValue("cache-path").ToString());
  EXPECT_EQ("1", global->GetSwitchValue("enable-media-stream").ToString());
  global->AppendSwitch("ignored");
  EXPECT_FALSE(CefCommandLine::GetGlobalCommandLine()->HasSwitch("ignored"));
  EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"app", 17}, {"vonmir", 17}}), cef_testing::GetCustomSchemes());
  EXPECT_EQ("/tmp/c", cef_testing::GetSettings().cache_path.ToString());
  EXPECT_EQ(1, cef_get_min_log_level());  // warnings and above, in the base layer's numbering

  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ((std::vector<std::string>{"OnContextInitialized sees the switch@UI"}), log.Take());
  CefShutdown();
  EXPECT_FALSE(CefCommandLine::GetGlobalCommandLine());
  EXPECT_TRUE(cef_testing::GetCustomSchemes().empty());
}

// The app of a start that ended before the UI thread ran hears nothing more; the next start's app hears once.
TEST(CefStartupTest, AShutdownBeforeTheUiThreadRanDropsContextInitialized) {
  const char* argv[] = {"/opt/app/run"};
  EventLog first;
  ASSERT_TRUE(CefInitialize(CefMainArgs(1, const_cast<char**>(argv)), CefSettings(), new App(&first), nullptr));
  CefShutdown();
  EventLog second;
  ASSERT_TRUE(CefInitialize(CefMainArgs(1, const_cast<char**>(argv)), CefSettings(), new App(&second), nullptr));
  second.Take();
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  CefShutdown();
  EXPECT_FALSE(first.Has("OnContextInitialized sees the switch@UI"));
  EXPECT_EQ((std::vector<std::string>{"OnContextInitialized sees the switch@UI"}), second.Take());
}

// A start whose app is told of UI work as an external pump would be; what the start itself posted has run.
bool StartWithExternalPump(EventLog* log) {
  const char* argv[] = {"/opt/app/run"};
  CefSettings settings;
  settings.external_message_pump = 1;
  if (!CefInitialize(CefMainArgs(1, const_cast<char**>(argv)), settings, new App(log), nullptr))
    return false;
  const bool flushed = cef_testing::FlushThread(TID_UI);
  log->Take();
  return flushed;
}

TEST(CefStartupTest, ExternalPumpHearsOfEveryPostToTheUiThread) {
  EventLog log;
  ASSERT_TRUE(StartWithExternalPump(&log));
  CefPostTask(TID_FILE, [] {
    CefPostTask(TID_UI, [] {});
    CefPostDelayedTask(
        TID_UI, [] {}, 25);
  });
  ASSERT_TRUE(cef_testing::FlushThread(TID_FILE));
  EXPECT_EQ((std::vector<std::string>{"OnScheduleMessagePumpWork 0@FILE", "OnScheduleMessagePumpWork 25@FILE"}),
            log.Take());
  CefShutdown();
  CefPostTask(TID_UI, [] {});  // no pump any more
  EXPECT_TRUE(log.Take().empty());
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
}

// Once the runtime has shut down, its app may go: no post on another thread is still telling its pump of work,
// which would write to a descriptor the pump closed (and maybe another file has taken since).
TEST(CefStartupTest, NoPostTellsThePumpOfWorkOnceTheShutdownReturned) {
  struct SlowPump : public CefApp, public CefBrowserProcessHandler {
    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
    void OnScheduleMessagePumpWork(int64_t) override {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a call well under way as the shutdown comes
      if (gone)
        ++late;
    }
    std::atomic<bool> gone{false};
    std::atomic<int> late{0};
    IMPLEMENT_REFCOUNTING(SlowPump);
  };
  CefRefPtr<SlowPump> pump = new SlowPump;
  const char* argv[] = {"/opt/app/run"};
  CefSettings settings;
  settings.external_message_pump = 1;
  ASSERT_TRUE(CefInitialize(CefMainArgs(1, const_cast<char**>(argv)), settings, pump, nullptr));
  std::atomic<bool> stop{false};
  std::atomic<int> posts{0};
  std::vector<std::thread> posters;
  for (int i = 0; i < 4; ++i) {
    posters.emplace_back([&] {
      while (!stop) {
        CefPostTask(TID_UI, [] {});
        ++posts;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  // Every poster is inside the pump's call, or about to be, when the shutdown comes.
  while (posts < 40)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  CefShutdown();
  pump->gone = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stop = true;
  for (std::thread& poster : posters)
    poster.join();
  EXPECT_EQ(0, pump->late.load());
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
}

// A pump that sleeps between turns is told, after a turn that leaves work, when to come back; after one that
// leaves none it is told nothing.
TEST(CefStartupTest, ExternalPumpHearsAfterEachTurnWhenTheNextTaskIsDue) {
  EventLog log;
  ASSERT_TRUE(StartWithExternalPump(&log));
  constexpr int64_t kDelayMs = 200;
  const std::string prefix = "OnScheduleMessagePumpWork ";
  std::atomic<bool> delayed_ran{false};
  // A turn that ends after the delayed task is due (the test thread held up that long) may rightly run both
  // tasks: such a try shows nothing, and the scenario is tried again.
  bool judged = false;
  for (int attempt = 0; attempt < 20 && !judged; ++attempt) {
    log.Take();
    delayed_ran = false;
    const auto posted = std::chrono::steady_clock::now();
    CefPostDelayedTask(
        TID_UI, [&delayed_ran] { delayed_ran = true; }, kDelayMs);
    CefPostTask(TID_UI, [] {});
    EXPECT_EQ((std::vector<std::string>{"OnScheduleMessagePumpWork 200@UI", "OnScheduleMessagePumpWork 0@UI"}),
              log.Take());

    CefDoMessageLoopWork();  // runs the ready task; the delayed one is left
    judged = std::chrono::steady_clock::now() - posted < std::chrono::milliseconds(kDelayMs);
    const std::vector<std::string> after_turn = log.Take();
    if (judged) {
      int64_t next = -1;
      if (after_turn.size() == 1 && after_turn[0].find(prefix) == 0 && after_turn[0].size() > prefix.size() + 3 &&
          after_turn[0].substr(after_turn[0].size() - 3) == "@UI")
        next = std::stoll(after_turn[0].substr(prefix.size()));
      EXPECT_GT(next, 0) << ::testing::PrintToString(after_turn);
      EXPECT_LE(next, kDelayMs);
    }
    const bool ran = cef_testing::RunUIUntil([&delayed_ran] { return delayed_ran.load(); }, std::chrono::minutes(1));
    EXPECT_TRUE(ran);
    if (!ran)
      break;
  }
  EXPECT_TRUE(judged) << "every turn ended after the delayed task was due";

  log.Take();
  CefDoMessageLoopWork();
  EXPECT_TRUE(log.Take().empty());
  CefShutdown();
}

TEST(CefStartupTest, RunMessageLoopRunsUntilQuitFromAnyThread) {
  std::vector<int> ran;
  // The quit comes from a worker once the loop runs.
  CefPostTask(TID_UI, [&ran] {
    ran.push_back(1);
    CefPostTask(TID_FILE, [&ran] {
      CefPostTask(TID_UI, [&ran] { ran.push_back(2); });
      CefQuitMessageLoop();
    });
  });
  CefRunMessageLoop();
  cef_testing::FlushThread(TID_UI);
  EXPECT_EQ((std::vector<int>{1, 2}), ran);
}

}  // namespace
