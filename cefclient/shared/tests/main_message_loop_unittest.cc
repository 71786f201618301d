#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cefclient/shared/browser/main_message_loop_external_pump.h"
#include "cefclient/shared/browser/main_message_loop_std.h"
#include "include/base/cef_ref_counted.h"
#include "include/wrapper/cef_closure_task.h"
#include "platform/cef/testing/cef_browser_testing.h"
#include "platform/cef/testing/cef_task_testing.h"

namespace {

using client::MainMessageLoop;
using client::MainMessageLoopExternalPump;

TEST(MainMessageLoop, OneLoopReachableWhileItExists) {
  EXPECT_EQ(nullptr, MainMessageLoop::Get());
  {
    client::MainMessageLoopStd loop;
    EXPECT_EQ(&loop, MainMessageLoop::Get());
    EXPECT_EQ(nullptr, MainMessageLoopExternalPump::Get());
  }
  EXPECT_EQ(nullptr, MainMessageLoop::Get());
  {
    std::unique_ptr<MainMessageLoopExternalPump> pump = MainMessageLoopExternalPump::Create();
    EXPECT_EQ(pump.get(), MainMessageLoop::Get());
    EXPECT_EQ(pump.get(), MainMessageLoopExternalPump::Get());
  }
  EXPECT_EQ(nullptr, MainMessageLoop::Get());
  EXPECT_EQ(nullptr, MainMessageLoopExternalPump::Get());
}

TEST(MainMessageLoop, ClosurePostedFromAWorkerRunsOnTheMainThread) {
  client::MainMessageLoopStd loop;
  EXPECT_TRUE(loop.RunsTasksOnCurrentThread());
  bool on_worker = true;
  bool ran_on_main = false;
  std::thread worker([&] {
    on_worker = loop.RunsTasksOnCurrentThread();
    cef_base::Closure closure([&] { ran_on_main = loop.RunsTasksOnCurrentThread(); });
    loop.PostClosure(closure);
    closure.Reset();  // the loop keeps its own copy
  });
  worker.join();
  EXPECT_FALSE(on_worker);
  EXPECT_TRUE(cef_testing::RunUIUntil([&] { return ran_on_main; }));
}

class Counted : public cef_base::RefCountedThreadSafe<Counted, client::DeleteOnMainThread> {
 public:
  explicit Counted(bool* deleted_on_main) : deleted_on_main_(deleted_on_main) {}

 private:
  friend struct client::DeleteOnMainThread;
  ~Counted() { *deleted_on_main_ = MainMessageLoop::Get()->RunsTasksOnCurrentThread(); }
  bool* deleted_on_main_;
};

TEST(MainMessageLoop, DeleteOnMainThreadPostsFromOtherThreads) {
  client::MainMessageLoopStd loop;
  bool deleted_on_main = false;
  cef_base::scoped_refptr<Counted> held(new Counted(&deleted_on_main));
  std::thread worker([&held] { held = nullptr; });
  worker.join();
  EXPECT_FALSE(deleted_on_main);  // not yet: the deletion waits for the main thread
  EXPECT_TRUE(cef_testing::RunUIUntil([&] { return deleted_on_main; }));

  bool again = false;
  held = new Counted(&again);
  held = nullptr;  // on the main thread: at once
  EXPECT_TRUE(again);
}

// The platform-independent pump with a recorded timer.
class RecordingPump : public MainMessageLoopExternalPump {
 public:
  void OnScheduleMessagePumpWork(int64_t delay_ms) override { requests.push_back(delay_ms); }
  void SetTimer(int64_t delay_ms) override { timer = delay_ms; }
  void KillTimer() override { timer = -1; }
  bool IsTimerPending() override { return timer > 0; }

  using MainMessageLoopExternalPump::OnScheduleWork;
  using MainMessageLoopExternalPump::OnTimerTimeout;

  int64_t timer = -1;
  std::vector<int64_t> requests;
};

TEST(ExternalPump, SchedulingRules) {
  RecordingPump pump;
  const uint64_t runs = cef_testing::MessageLoopWorkRuns();

  pump.OnScheduleWork(500);
  EXPECT_EQ(33, pump.timer);  // never longer than 33 ms
  pump.OnScheduleWork(20);
  EXPECT_EQ(20, pump.timer);
  pump.OnScheduleWork(2147483647);
  EXPECT_EQ(20, pump.timer);  // the placeholder leaves a pending timer alone
  EXPECT_EQ(runs, cef_testing::MessageLoopWorkRuns());
  EXPECT_TRUE(pump.requests.empty());

  pump.OnScheduleWork(0);  // now: kills the timer and works
  EXPECT_EQ(runs + 1, cef_testing::MessageLoopWorkRuns());
  EXPECT_EQ(std::vector<int64_t>{2147483647}, pump.requests);

  pump.requests.clear();
  pump.OnScheduleWork(-3);
  EXPECT_EQ(runs + 2, cef_testing::MessageLoopWorkRuns());
  pump.OnScheduleWork(2147483647);  // no timer: the placeholder arms the longest one
  EXPECT_EQ(33, pump.timer);
  pump.requests.clear();
  pump.OnTimerTimeout();
  EXPECT_EQ(runs + 3, cef_testing::MessageLoopWorkRuns());
  EXPECT_EQ(std::vector<int64_t>{2147483647}, pump.requests);
}

TEST(ExternalPump, NestedWorkRequestIsRescheduledAtOnce) {
  RecordingPump pump;
  const uint64_t runs = cef_testing::MessageLoopWorkRuns();
  // A runtime task that asks the pump for work while the pump's own work is running.
  CefPostTask(TID_UI, cef_base::Closure([&pump] { pump.OnScheduleWork(0); }));
  pump.OnScheduleWork(0);
  // The nested call did no work of its own; the outer one asked again with no delay.
  EXPECT_EQ(runs + 1, cef_testing::MessageLoopWorkRuns());
  ASSERT_FALSE(pump.requests.empty());
  EXPECT_EQ(0, pump.requests.back());
}

TEST(ExternalPump, TimeInterval) {
  EXPECT_EQ(-1, client::TimeIntervalMilliseconds(0.0, 1000.0));
  EXPECT_EQ(1, client::TimeIntervalMilliseconds(1000.0002, 1000.0));
  EXPECT_EQ(0, client::TimeIntervalMilliseconds(999.0, 1000.0));
  EXPECT_EQ(33, client::TimeIntervalMilliseconds(1000.033, 1000.0));
}

// The poll time-out the pump's source asks of the default context now.
int PollTimeout() {
  GMainContext* context = g_main_context_default();
  EXPECT_TRUE(g_main_context_acquire(context));
  gint priority = 0;
  g_main_context_prepare(context, &priority);
  GPollFD fds[16];
  gint timeout = -2;
  gint n = g_main_context_query(context, G_MAXINT, &timeout, fds, 16);
  g_main_context_check(context, G_MAXINT, fds, n);
  g_main_context_release(context);
  return timeout;
}

TEST(ExternalPumpGlib, RequestFromAnotherThreadWakesABlockedIteration) {
  std::unique_ptr<MainMessageLoopExternalPump> pump = MainMessageLoopExternalPump::Create();
  // Attaching the source woke the context once; take that wake-up first.
  while (g_main_context_iteration(g_main_context_default(), FALSE)) {
  }
  const uint64_t runs = cef_testing::MessageLoopWorkRuns();
  std::thread other([&pump] {
    usleep(50000);  // let the main thread block first
    pump->OnScheduleMessagePumpWork(0);
  });
  // Nothing else is on the default context: only the pipe can end this.
  g_main_context_iteration(g_main_context_default(), TRUE);
  other.join();
  EXPECT_EQ(runs + 1, cef_testing::MessageLoopWorkRuns());
}

// Dispatches what is ready on the default context, a bounded number of times: sources an earlier test left
// there can outrank the pump's own in one iteration.
void DispatchReadySources() {
  for (int i = 0; i < 100 && g_main_context_iteration(g_main_context_default(), FALSE); ++i) {
  }
}

TEST(ExternalPumpGlib, LongDelayArmsA33MillisecondTimer) {
  std::unique_ptr<MainMessageLoopExternalPump> pump = MainMessageLoopExternalPump::Create();
  DispatchReadySources();
  const uint64_t runs = cef_testing::MessageLoopWorkRuns();
  pump->OnScheduleMessagePumpWork(500);
  DispatchReadySources();
  EXPECT_EQ(runs, cef_testing::MessageLoopWorkRuns());
  const int timeout = PollTimeout();
  EXPECT_GE(timeout, 0);
  EXPECT_LE(timeout, 34);
}

TEST(ExternalPumpGlib, OfTwoRequestsReadTogetherOnlyTheSecondApplies) {
  {
    std::unique_ptr<MainMessageLoopExternalPump> pump = MainMessageLoopExternalPump::Create();
    const uint64_t runs = cef_testing::MessageLoopWorkRuns();
    pump->OnScheduleMessagePumpWork(0);
    pump->OnScheduleMessagePumpWork(500);
    g_main_context_iteration(g_main_context_default(), FALSE);
    EXPECT_EQ(runs, cef_testing::MessageLoopWorkRuns());
  }
  {
    std::unique_ptr<MainMessageLoopExternalPump> pump = MainMessageLoopExternalPump::Create();
    const uint64_t runs = cef_testing::MessageLoopWorkRuns();
    pump->OnScheduleMessagePumpWork(500);
    pump->OnScheduleMessagePumpWork(0);
    g_main_context_iteration(g_main_context_default(), FALSE);
    EXPECT_EQ(runs + 1, cef_testing::MessageLoopWorkRuns());
  }
}

TEST(ExternalPumpGlib, RunEndsAfterQuitAndDrains) {
  std::unique_ptr<MainMessageLoopExternalPump> pump = MainMessageLoopExternalPump::Create();
  bool ran = false;
  // The runtime's task asks the loop to quit; Run still pumps ten more times.
  pump->PostClosure(cef_base::Closure([&] {
    ran = true;
    MainMessageLoop::Get()->Quit();
  }));
  pump->OnScheduleMessagePumpWork(0);
  const uint64_t runs = cef_testing::MessageLoopWorkRuns();
  EXPECT_EQ(0, pump->Run());
  EXPECT_TRUE(ran);
  EXPECT_GE(cef_testing::MessageLoopWorkRuns(), runs + 11);
}

}  // namespace
