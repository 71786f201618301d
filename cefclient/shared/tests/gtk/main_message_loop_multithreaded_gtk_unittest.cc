#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "cefclient/shared/browser/main_message_loop_multithreaded_gtk.h"
#include "platform/cef/testing/xvfb_environment.h"

namespace {

const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using client::MainMessageLoop;

TEST(MultithreadedGtkLoop, PostsFromFourThreadsRunInOrderThenQuit) {
  client::MainMessageLoopMultithreadedGtk loop;
  EXPECT_EQ(&loop, MainMessageLoop::Get());
  EXPECT_TRUE(loop.RunsTasksOnCurrentThread());

  const int kPerThread = 200;
  std::mutex mutex;
  std::vector<std::pair<int, int>> ran;  // (thread, sequence number)
  std::atomic<int> off_loop_thread{0};
  bool other_thread_says_loop_thread = true;

  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      if (t == 0)
        other_thread_says_loop_thread = loop.RunsTasksOnCurrentThread();
      for (int i = 0; i < kPerThread; ++i) {
        loop.PostClosure(cef_base::Closure([&, t, i] {
          if (!loop.RunsTasksOnCurrentThread())
            ++off_loop_thread;
          std::lock_guard<std::mutex> lock(mutex);
          ran.emplace_back(t, i);
        }));
      }
    });
  }
  // A task that posts another one while the queue is being run.
  bool nested_ran = false;
  std::atomic<bool> nested_posted{false};
  loop.PostClosure(cef_base::Closure([&] {
    loop.PostClosure(cef_base::Closure([&] { nested_ran = true; }));
    nested_posted = true;
  }));
  // Quit goes in line after every post, the nested one included: queued before it, Quit would end the run first.
  std::thread quitter([&] {
    for (std::thread& thread : threads)
      thread.join();
    while (!nested_posted)
      std::this_thread::yield();
    loop.Quit();
  });

  EXPECT_EQ(0, loop.Run());
  quitter.join();

  EXPECT_FALSE(other_thread_says_loop_thread);
  EXPECT_EQ(0, off_loop_thread.load());
  EXPECT_TRUE(nested_ran);
  ASSERT_EQ(static_cast<size_t>(4 * kPerThread), ran.size());  // Quit ran after every earlier post
  std::vector<int> next(4, 0);
  for (const auto& entry : ran) {
    EXPECT_EQ(next[entry.first], entry.second);
    next[entry.first] = entry.second + 1;
  }
}

TEST(MultithreadedGtkLoop, GdkLockIsNotReentrant) {
  client::MainMessageLoopMultithreadedGtk loop;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_threads_enter();
  gdk_threads_leave();
  // Taken from two threads one after the other: fine.
  std::thread other([] {
    gdk_threads_enter();
    gdk_threads_leave();
  });
  other.join();
  EXPECT_DEATH(
      {
        gdk_threads_enter();
        gdk_threads_enter();
      },
      "Check failed: current_thread != g_global_lock_thread. ");
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace
