#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "include/cef_app.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/cef/tests/test_gate.h"

namespace {

using cef_testing::FlushThread;
using cef_testing::RunUIUntil;

long CurrentTid() {
  return static_cast<long>(syscall(SYS_gettid));
}

// Posts `per_poster` numbered tasks from each of `posters` threads at once and checks that every task ran
// exactly once and that each poster's tasks ran in the order it posted them.
void ExpectFifoFromManyPosters(CefThreadId target) {
  const int posters = 4;
  const int per_poster = 2000;
  std::vector<std::pair<int, int>> ran;  // touched only on the target thread
  std::atomic<int> ran_count{0};
  std::vector<std::thread> threads;
  for (int p = 0; p < posters; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 0; i < per_poster; ++i)
        ASSERT_TRUE(CefPostTask(target, [&ran, &ran_count, p, i] {
          ran.emplace_back(p, i);
          ++ran_count;
        }));
    });
  }
  for (std::thread& t : threads)
    t.join();
  ASSERT_TRUE(FlushThread(target));
  ASSERT_EQ(posters * per_poster, ran_count.load());
  ASSERT_EQ(static_cast<size_t>(posters * per_poster), ran.size());
  std::vector<int> next(posters, 0);
  for (const auto& entry : ran) {
    ASSERT_EQ(next[entry.first], entry.second) << "poster " << entry.first;
    ++next[entry.first];
  }
}

TEST(CefTaskThreadsTest, FifoAcrossManyPostersOnEveryThread) {
  for (CefThreadId target : {TID_FILE, TID_IO, TID_UI}) {
    SCOPED_TRACE(target);
    ExpectFifoFromManyPosters(target);
  }
}

TEST(CefTaskThreadsTest, CurrentlyOnTellsEachThreadApart) {
  struct Seen {
    bool ui, file, file_background, io;
    long tid;
  };
  auto record = [](Seen* seen) {
    *seen = {CefCurrentlyOn(TID_UI), CefCurrentlyOn(TID_FILE), CefCurrentlyOn(TID_FILE_BACKGROUND),
             CefCurrentlyOn(TID_IO), CurrentTid()};
  };
  Seen on_ui{}, on_file{}, on_io{}, elsewhere{};
  ASSERT_TRUE(CefPostTask(TID_UI, [&] { record(&on_ui); }));
  ASSERT_TRUE(CefPostTask(TID_FILE, [&] { record(&on_file); }));
  ASSERT_TRUE(CefPostTask(TID_IO, [&] { record(&on_io); }));
  std::thread([&] { record(&elsewhere); }).join();
  ASSERT_TRUE(FlushThread(TID_UI));
  ASSERT_TRUE(FlushThread(TID_FILE));
  ASSERT_TRUE(FlushThread(TID_IO));

  EXPECT_TRUE(on_ui.ui && !on_ui.file && !on_ui.file_background && !on_ui.io);
  EXPECT_TRUE(!on_file.ui && on_file.file && on_file.file_background && !on_file.io);
  EXPECT_TRUE(!on_io.ui && !on_io.file && !on_io.file_background && on_io.io);
  EXPECT_TRUE(!elsewhere.ui && !elsewhere.file && !elsewhere.file_background && !elsewhere.io);
  EXPECT_EQ(CurrentTid(), on_ui.tid);
  EXPECT_NE(on_file.tid, on_io.tid);
  EXPECT_NE(CurrentTid(), on_file.tid);
}

TEST(CefTaskThreadsTest, FileAndFileBackgroundAreOneSequence) {
  std::vector<int> order;
  std::vector<long> tids;
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(CefPostTask(i % 3 ? TID_FILE : TID_FILE_BACKGROUND, [&order, &tids, i] {
      order.push_back(i);
      tids.push_back(CurrentTid());
    }));
  }
  ASSERT_TRUE(FlushThread(TID_FILE_BACKGROUND));
  ASSERT_EQ(200u, order.size());
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(i, order[i]);
    EXPECT_EQ(tids[0], tids[i]);
  }
}

TEST(CefTaskThreadsTest, UiQueueRunsOnlyWhenPumped) {
  std::vector<int> ran;
  ASSERT_TRUE(CefPostTask(TID_FILE, [&ran] {
    CefPostTask(TID_UI, [&ran] {
      ran.push_back(1);
      // Posted while pumping: waits for the next pump.
      CefPostTask(TID_UI, [&ran] { ran.push_back(2); });
    });
  }));
  ASSERT_TRUE(FlushThread(TID_FILE));
  std::thread([] { CefDoMessageLoopWork(); }).join();  // not the UI thread: runs nothing
  EXPECT_TRUE(ran.empty());

  CefDoMessageLoopWork();
  EXPECT_EQ(std::vector<int>{1}, ran);
  CefDoMessageLoopWork();
  EXPECT_EQ((std::vector<int>{1, 2}), ran);
}

TEST(CefTaskThreadsTest, NestedPumpKeepsPostingOrder) {
  std::vector<int> ran;
  ASSERT_TRUE(CefPostTask(TID_UI, [&ran] {
    ran.push_back(1);
    CefDoMessageLoopWork();  // as a modal loop inside a task would
  }));
  ASSERT_TRUE(CefPostTask(TID_UI, [&ran] { ran.push_back(2); }));
  ASSERT_TRUE(CefPostTask(TID_UI, [&ran] { ran.push_back(3); }));
  CefDoMessageLoopWork();
  EXPECT_EQ((std::vector<int>{1, 2, 3}), ran);
}

TEST(CefTaskThreadsTest, DelayedTasksJoinTheQueueWhenDue) {
  for (CefThreadId target : {TID_FILE, TID_UI}) {
    SCOPED_TRACE(target);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> ran;
    auto add = [&](int value) {
      return [&, value] {
        std::lock_guard<std::mutex> lock(mutex);  // notify under the lock: the test may end as soon as it sees 4
        ran.push_back(value);
        changed.notify_all();
      };
    };
    // Hold the worker until everything is queued, so that a slow machine cannot let the delay pass first.
    TestGate gate;
    if (target != TID_UI) {
      ASSERT_TRUE(CefPostTask(target, [&gate] { gate.Wait(); }));
    }
    ASSERT_TRUE(CefPostDelayedTask(target, add(3), 30));
    ASSERT_TRUE(CefPostDelayedTask(target, add(4), 30));
    ASSERT_TRUE(CefPostDelayedTask(target, add(1), 0));
    ASSERT_TRUE(CefPostTask(target, add(2)));
    gate.Open();
    auto all_ran = [&] { return ran.size() == 4; };
    if (target == TID_UI) {
      ASSERT_TRUE(RunUIUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return all_ran();
      }));
    } else {
      std::unique_lock<std::mutex> lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), all_ran));
    }
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), ran);
  }
}

TEST(CefTaskThreadsTest, RefusesNullTasksUnknownThreadsAndSelfFlush) {
  EXPECT_FALSE(CefPostTask(TID_FILE, CefRefPtr<CefTask>()));
  EXPECT_FALSE(CefPostTask(TID_FILE, cef_base::Closure()));
  // 4, past the named threads, is a value the enumeration can still hold.
  EXPECT_FALSE(CefPostTask(static_cast<CefThreadId>(4), [] {}));
  bool self_flush = true;
  ASSERT_TRUE(CefPostTask(TID_IO, [&self_flush] { self_flush = FlushThread(TID_IO); }));
  ASSERT_TRUE(FlushThread(TID_IO));
  EXPECT_FALSE(self_flush);
  std::thread([] { EXPECT_FALSE(FlushThread(TID_UI)); }).join();
}

// Counts its runs and its destruction; its destructor posts, as a careless task's might, and counts the
// releases that come while a worker's task is still running.
class TrackedTask : public CefTask {
 public:
  TrackedTask(std::atomic<int>* runs, std::atomic<int>* destroyed, const std::atomic<bool>* worker_done,
              std::atomic<int>* released_early)
      : runs_(runs), destroyed_(destroyed), worker_done_(worker_done), released_early_(released_early) {}
  ~TrackedTask() override {
    CefPostTask(TID_FILE, [] {});
    ++*destroyed_;
    if (!*worker_done_)
      ++*released_early_;
  }
  void Execute() override { ++*runs_; }

 private:
  std::atomic<int>* runs_;
  std::atomic<int>* destroyed_;
  const std::atomic<bool>* worker_done_;
  std::atomic<int>* released_early_;
  IMPLEMENT_REFCOUNTING(TrackedTask);
};

// A dropped task may hold what the worker's last task still uses (a renderer's wait condition): the shutdown
// releases the dropped tasks only once the workers have ended.
TEST(CefTaskThreadsDeathTest, ShutdownDropsQueuedTasksRefusesPostsAndReleasesThemAfterTheWorkers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<int> runs{0};
        std::atomic<int> destroyed{0};
        std::atomic<int> released_early{0};
        std::atomic<bool> worker_started{false};
        std::atomic<bool> worker_done{false};
        // The file-background thread stays busy until every queue refuses posts (the UI queue stops last), so
        // everything queued behind it is dropped too; it then goes on a little before it ends, time enough for
        // a release that does not wait for it to come first.
        CefPostTask(TID_FILE, [&worker_started, &worker_done] {
          worker_started = true;
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
          while (CefPostTask(TID_UI, [] {}) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          worker_done = true;
        });
        // A busy task still queued would be dropped with the rest.
        const auto start_deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!worker_started && std::chrono::steady_clock::now() < start_deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        auto tracked = [&] { return new TrackedTask(&runs, &destroyed, &worker_done, &released_early); };
        for (int i = 0; i < 10; ++i) {
          CefPostTask(TID_FILE, tracked());
          CefPostTask(TID_UI, tracked());
          CefPostDelayedTask(TID_IO, tracked(), 100000);
        }
        cef_testing::ShutdownTaskThreads();
        bool refused = !CefPostTask(TID_FILE, [] {}) && !CefPostTask(TID_IO, [] {}) && !CefPostTask(TID_UI, [] {}) &&
                       !CefPostDelayedTask(
                           TID_UI, [] {}, 1);
        CefDoMessageLoopWork();
        if (runs != 0 || destroyed != 30 || released_early != 0 || !worker_done || !refused) {
          fprintf(stderr, "runs=%d destroyed=%d released early=%d worker done=%d refused=%d\n", runs.load(),
                  destroyed.load(), released_early.load(), worker_done.load(), refused);
          exit(1);
        }
        exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(CefTaskThreadsDeathTest, ExitWithBusyThreadsAndQueuedWorkReturns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        for (int i = 0; i < 1000; ++i) {
          CefPostTask(TID_FILE, [] { std::this_thread::yield(); });
          CefPostTask(TID_IO, [] { CefPostTask(TID_FILE, [] {}); });
          CefPostTask(TID_UI, [] {});
        }
        exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The worker sleeps until its delayed task is due; the exit frees that task while the worker still waits
// on its time (a fault AddressSanitizer reports as a use after free).
TEST(CefTaskThreadsDeathTest, ExitWhileAWorkerWaitsForADelayedTask) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CefPostDelayedTask(
            TID_IO, [] {}, 3600 * 1000);
        if (!FlushThread(TID_IO))
          exit(1);
        cef_testing::ShutdownTaskThreads();
        exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(CefTaskThreadsDeathTest, ExitFromInsideATaskReturns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CefPostTask(TID_IO, [] {});
        CefPostTask(TID_FILE, [] { exit(3); });
        for (;;)
          std::this_thread::sleep_for(std::chrono::seconds(1));
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
