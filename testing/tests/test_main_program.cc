// A test program on the shared main, for its tests: its one case writes a line to standard error and, with
// TEST_MAIN_CRASH set, then reads through a null pointer in a function of its own.
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

__attribute__((noinline)) int ReadThroughNull(volatile int* pointer) {
  return *pointer;
}

TEST(TestMainProgram, WritesALineAndCrashesWhenAsked) {
  std::fprintf(stderr, "a line the code under test wrote\n");
  if (std::getenv("TEST_MAIN_CRASH")) {
    volatile int* null = nullptr;
    std::printf("%d\n", ReadThroughNull(null));
  }
}

}  // namespace
