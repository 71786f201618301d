// The shared main holds standard error back while the tests pass and shows it when the program dies; under a
// sanitizer the sanitizer's own report of a crash, with its stack, comes too.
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

testing_child::Finished RunProgram(bool crash) {
  // Whatever the sanitizers are told here, this test decides on crashes itself.
  return testing_child::Run(TEST_MAIN_PROGRAM, {TEST_MAIN_PROGRAM}, {{"TEST_MAIN_CRASH", crash ? "1" : ""}});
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
  EXPECT_NE(std::string::npos, run.err.find("ReadThroughNull")) << run.err;
#endif
}

}  // namespace
