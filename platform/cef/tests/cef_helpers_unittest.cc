#include <atomic>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "platform/cef/testing/cef_task_testing.h"

namespace {

struct Case {
  const char* name;
  CefThreadId thread;
  std::function<void()> require;
};

// Each check, on the thread it names; CEF_REQUIRE_FILE_THREAD names the file-background thread too.
const Case kCases[] = {
    {"ui", TID_UI, [] { CEF_REQUIRE_UI_THREAD(); }},
    {"io", TID_IO, [] { CEF_REQUIRE_IO_THREAD(); }},
    {"file_background", TID_FILE_BACKGROUND, [] { CEF_REQUIRE_FILE_BACKGROUND_THREAD(); }},
    {"file", TID_FILE_BACKGROUND, [] { CEF_REQUIRE_FILE_THREAD(); }},
};

// Runs `work` on `thread` and waits for it.
void RunOn(CefThreadId thread, const std::function<void()>& work) {
  if (thread == TID_UI) {
    work();
    return;
  }
  std::atomic<bool> ran{false};
  ASSERT_TRUE(CefPostTask(thread, [&work, &ran] {
    work();
    ran = true;
  }));
  ASSERT_TRUE(cef_testing::FlushThread(thread));
  ASSERT_TRUE(ran);
}

TEST(CefHelpersTest, CheckPassesOnItsOwnThread) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RunOn(c.thread, c.require);
  }
}

// The checks must be on in the build the tests run in, or every thread contract in the client goes unchecked.
TEST(CefHelpersTest, ChecksAreOnInTestBuilds) {
  EXPECT_EQ(1, CEF_THREAD_CHECKS_ON);
}

TEST(CefHelpersDeathTest, CheckStopsTheProcessOnAnyOtherThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const CefThreadId threads[] = {TID_UI, TID_IO, TID_FILE_BACKGROUND};
  for (const Case& c : kCases) {
    for (CefThreadId other : threads) {
      if (other == c.thread)
        continue;
      SCOPED_TRACE(std::string(c.name) + " on thread " + std::to_string(other));
      const std::string expected = c.thread == TID_UI   ? "Check failed: CefCurrentlyOn\\(TID_UI\\)"
                                   : c.thread == TID_IO ? "Check failed: CefCurrentlyOn\\(TID_IO\\)"
                                                        : "Check failed: CefCurrentlyOn\\(TID_FILE_BACKGROUND\\)";
      EXPECT_DEATH(RunOn(other, c.require), expected);
    }
  }
}

}  // namespace
