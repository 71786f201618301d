// The shared main holds standard error back while the tests pass and shows it when the program dies; under a
// sanitizer the sanitizer's own report of a crash, with its stack, comes too.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "testing/child_program.h"

#if defined(__SANITIZE_ADDRESS__)
#define SANITIZER_NAME "AddressSanitizer"
#elif defined(__SANITIZE_THREAD__)
#define SANITIZER_NAME "ThreadSanitizer"
#endif

namespace {

const char kLine[] = "a line the code under test wrote";

// The sanitizers' options as this program got them, with a report ending the program by SIGABRT (as
// tools/sanitize.sh has it), whatever this program was told.
std::string AbortingOptions(const char* name) {
  const char* given = std::getenv(name);
  return std::string(given ? given : "") + ":abort_on_error=1";
}

testing_child::Finished RunProgram(bool crash) {
  return testing_child::Run(TEST_MAIN_PROGRAM, {TEST_MAIN_PROGRAM},
                            {{"TEST_MAIN_CRASH", crash ? "1" : ""},
                             {"ASAN_OPTIONS", AbortingOptions("ASAN_OPTIONS")},
                             {"TSAN_OPTIONS", AbortingOptions("TSAN_OPTIONS")}});
}

TEST(QuietTestMainTest, APassingProgramHoldsItsStandardErrorBack) {
  const testing_child::Finished run = RunProgram(false);
  ASSERT_TRUE(run.ran);
  EXPECT_EQ(0, run.exit_code) << run.out << run.err;
  EXPECT_EQ(std::string::npos, run.err.find(kLine)) << run.err;
}

TEST(QuietTestMainTest, ACrashShowsWhatWasHeldAndTheSanitizersReport) {
  const testing_child::Finished run = RunProgram(true);
  ASSERT_TRUE(run.ran);
  EXPECT_EQ(-1, run.exit_code) << run.out << run.err;  // ended by a signal
  EXPECT_NE(std::string::npos, run.err.find(kLine)) << run.err;
#ifdef SANITIZER_NAME
  EXPECT_NE(std::string::npos, run.err.find("ERROR: " SANITIZER_NAME ": SEGV")) << run.err;
  EXPECT_NE(std::string::npos, run.err.find("ReadThroughABadPointer")) << run.err;
#endif
}

}  // namespace
