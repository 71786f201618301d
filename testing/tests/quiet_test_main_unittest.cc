// The shared main holds standard error back while the tests pass and shows it when the program dies; under a
// sanitizer the sanitizer's own report of a crash, with its stack, comes too. Without one, the main reports the
// case and the stack itself, also into a file of VONMIR_CRASH_DIR, which tools/show_crashes.sh shows.
#include <dirent.h>

#include <cstdlib>
#include <string>
#include <vector>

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

testing_child::Finished RunProgram(bool crash, const std::string& crash_dir = std::string(), bool child_crash = false) {
  return testing_child::Run(TEST_MAIN_PROGRAM, {TEST_MAIN_PROGRAM},
                            {{"TEST_MAIN_CRASH", crash ? "1" : ""},
                             {"TEST_MAIN_CHILD_CRASH", child_crash ? "1" : ""},
                             {"VONMIR_CRASH_DIR", crash_dir},
                             {"ASAN_OPTIONS", AbortingOptions("ASAN_OPTIONS")},
                             {"TSAN_OPTIONS", AbortingOptions("TSAN_OPTIONS")}});
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* listing = opendir(dir.c_str())) {
    while (dirent* entry = readdir(listing)) {
      if (entry->d_name[0] != '.')
        names.push_back(entry->d_name);
    }
    closedir(listing);
  }
  return names;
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

#ifndef SANITIZER_NAME
TEST(QuietTestMainTest, ACrashSaysInWhichCaseAndLeavesItsStackForTheTestCommand) {
  const std::string dir = testing_child::MakeTempFolder("crash_reports_");
  ASSERT_FALSE(dir.empty());
  // A passing program leaves none, also when a child it forked died (a death test's).
  const testing_child::Finished passing = RunProgram(false, dir, true);
  ASSERT_TRUE(passing.ran);
  EXPECT_EQ(0, passing.exit_code) << passing.err;
  EXPECT_TRUE(FilesIn(dir).empty());

  const testing_child::Finished run = RunProgram(true, dir);
  ASSERT_TRUE(run.ran);
  EXPECT_EQ(SIGSEGV, run.signal) << run.err;
  const std::string said =
      "vonmir_test_main_program died of signal 11 in TestMainProgram.WritesALineAndCrashesWhenAsked";
  EXPECT_NE(std::string::npos, run.err.find(said)) << run.err;
  const std::vector<std::string> files = FilesIn(dir);
  ASSERT_EQ(1u, files.size());
  EXPECT_EQ("vonmir_test_main_program." + std::to_string(run.pid), files[0]);
  // The test command's summary names the function the program died in, from the frames' modules.
  const std::string script = VONMIR_SOURCE_DIR "/tools/show_crashes.sh";
  const std::string shown = testing_child::Run("/bin/bash", {"/bin/bash", script, dir}).out;
  EXPECT_NE(std::string::npos, shown.find(said)) << shown;
  EXPECT_NE(std::string::npos, shown.find("ReadThroughABadPointer")) << shown;
  EXPECT_EQ(0, system(("rm -rf '" + dir + "'").c_str()));
}
#endif

}  // namespace
