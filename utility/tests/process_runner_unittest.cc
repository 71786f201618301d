// Programs started without a shell: what reaches them, where they are found, and how their end is reported.
#include "utility/process_runner.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace utility {
namespace {

// Gives each test a temporary directory with a script that records its arguments. PATH and RECORD
// belong to the whole test process, so they are put back afterwards.
class ProcessRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/process_runner_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    const char* path = getenv("PATH");
    old_path_ = path ? path : "";
    // A recording program found on PATH before anything else: each argument on a line of its own.
    Write(dir_ + "/record", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$RECORD\"\necho out\n");
    // A file written through ofstream has no execute permission, and the script could not be
    // started without it.
    std::filesystem::permissions(dir_ + "/record", std::filesystem::perms::owner_all);
    setenv("PATH", (dir_ + ":" + old_path_).c_str(), 1);
    setenv("RECORD", (dir_ + "/args").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("RECORD");
    std::filesystem::remove_all(dir_);
  }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  // A file that can't be opened reads as empty text, so a script that never ran shows up as a
  // mismatch.
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string dir_;
  std::string old_path_;
};

TEST_F(ProcessRunnerTest, ArgumentsArriveUnchangedWithNoShellInBetween) {
  ProcessOptions quiet;
  quiet.discard_output = true;
  ProcessOutcome outcome = RunProcess({"record", "a b", "$(touch pwned)", "; rm -rf /", "", "*"}, quiet);
  ASSERT_TRUE(outcome.started);
  EXPECT_TRUE(outcome.Succeeded());
  // The empty argument survives as an empty line, and "*" isn't expanded into file names.
  EXPECT_EQ("a b\n$(touch pwned)\n; rm -rf /\n\n*\n", Read(dir_ + "/args"));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(ProcessRunnerTest, ReportsExitStatusAndStartFailures) {
  ProcessOutcome failed = RunProcess({"/bin/sh", "-c", "exit 7"});
  ASSERT_TRUE(failed.started);
  EXPECT_FALSE(failed.Succeeded());
  // The status is in the form waitpid gives, so the exit code has to be taken out with
  // WEXITSTATUS.
  EXPECT_EQ(7, WEXITSTATUS(failed.status));

  ProcessOutcome missing = RunProcess({"no-such-program-anywhere"});
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(ENOENT, missing.start_error);
  EXPECT_FALSE(missing.Succeeded());
  // An empty argument list names no program and is reported as not started.
  EXPECT_FALSE(RunProcess({}).started);
}

TEST_F(ProcessRunnerTest, DetachedProgramRunsOnWithoutBeingWaitedFor) {
  ProcessOptions detached;
  detached.wait = false;
  detached.discard_output = true;
  ProcessOutcome outcome = RunProcess({"record", "later"}, detached);
  ASSERT_TRUE(outcome.started);
  EXPECT_FALSE(outcome.Succeeded());  // its end is not known to the caller
  int status = 0;
  // The program is still this process's child, so the test reaps it. Waiting here also means the
  // script has finished writing before its file is read.
  ASSERT_EQ(outcome.pid, waitpid(outcome.pid, &status, 0));
  EXPECT_EQ("later\n", Read(dir_ + "/args"));
}

}  // namespace
}  // namespace utility
