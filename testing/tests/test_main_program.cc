// A test program on the shared main, for its tests: its one case writes a line to standard error and, with
// TEST_MAIN_CRASH set, then reads through a pointer into the never-mapped first page, in a function of its own;
// with TEST_MAIN_CHILD_CRASH set, a child it forks does, as a death test's would, and the case passes.
// Not through null: UndefinedBehaviorSanitizer would stop the program at the load before it crashed.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

__attribute__((noinline)) int ReadThroughABadPointer(volatile int* pointer) {
  return *pointer;
}

TEST(TestMainProgram, WritesALineAndCrashesWhenAsked) {
  std::fprintf(stderr, "a line the code under test wrote\n");
  if (std::getenv("TEST_MAIN_CRASH")) {
    volatile std::uintptr_t unmapped = 64;
    std::printf("%d\n", ReadThroughABadPointer(reinterpret_cast<volatile int*>(unmapped)));
  }
  if (std::getenv("TEST_MAIN_CHILD_CRASH")) {
    const pid_t child = fork();
    if (child == 0) {
      volatile std::uintptr_t unmapped = 64;
      _exit(ReadThroughABadPointer(reinterpret_cast<volatile int*>(unmapped)));
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFSIGNALED(status));
  }
}

}  // namespace
