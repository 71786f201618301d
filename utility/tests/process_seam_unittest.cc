#include "utility/process_seam.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "platform/cef/tests/test_gate.h"
#include "testing/child_program.h"

namespace {

bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 20000; ++i) {
    if (std::filesystem::exists(path))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The state letter of /proc/<pid>/status ('Z' for a zombie); 0 once the process is gone.
char StateOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    char state = 0;
    if (line.rfind("State:", 0) == 0 && (std::istringstream(line.substr(6)) >> state))
      return state;
  }
  return 0;
}

class ProcessSeamTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/process seam XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(ProcessSeamTest, ExecutablePathIsTheRunningProgramWhole) {
  EXPECT_EQ(std::filesystem::read_symlink("/proc/self/exe").string(), utility::CurrentProcessSeam().ExecutablePath());
}

TEST_F(ProcessSeamTest, DetachedStartGetsItsArgumentsAsTheyAre) {
  const std::string out = dir_ + "/out";
  const std::string done = dir_ + "/done";
  // Blanks and shell syntax in the arguments stay plain text: no shell reads them on the way.
  const std::vector<std::string> argv = {"sh",
                                         "-c",
                                         "printf '%s|' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"",
                                         out,
                                         "a b",
                                         "$(touch " + dir_ + "/injected)",
                                         "; touch " + dir_ + "/injected2",
                                         "--type=cleaner"};
  ASSERT_TRUE(utility::CurrentProcessSeam().StartDetached(argv));
  ASSERT_TRUE(WaitForFile(out));
  EXPECT_EQ("a b|$(touch " + dir_ + "/injected)|; touch " + dir_ + "/injected2|--type=cleaner|",
            testing_child::ReadWhole(out));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/injected"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/injected2"));
  // Not the caller's child: nothing is left for it to reap.
  errno = 0;
  EXPECT_EQ(-1, waitpid(-1, nullptr, WNOHANG));
  EXPECT_EQ(ECHILD, errno);
}

TEST_F(ProcessSeamTest, MissingProgramIsReported) {
  EXPECT_FALSE(utility::CurrentProcessSeam().StartDetached({dir_ + "/no such program", "x"}));
  EXPECT_FALSE(utility::CurrentProcessSeam().StartDetached({}));
}

// The client's exits end it with SIGKILL: what it started (the page engine's zygote and the renderers that one
// forked) has ended by then, and nothing runs on reparented, holding what the old session held.
TEST_F(ProcessSeamTest, TheOwnKillEndsTheProcessesItStartedFirst) {
  const std::string pid_file = dir_ + "/tree";
  const testing_child::Finished finished =
      testing_child::Run(STARTED_CHILD_PROGRAM, {"started_child", "tree", pid_file});
  ASSERT_TRUE(finished.ran);
  EXPECT_EQ(SIGKILL, finished.signal) << finished.err;
  std::istringstream pids(testing_child::ReadWhole(pid_file));
  std::vector<pid_t> started;
  for (pid_t pid = 0; pids >> pid;)
    started.push_back(pid);
  ASSERT_EQ(3u, started.size()) << "the child and its two children";
  for (pid_t pid : started) {
    const char state = StateOf(pid);
    EXPECT_TRUE(state == 0 || state == 'Z') << "process " << pid << " still runs, in state " << state;
    // Not to outlive the test when it fails.
    kill(pid, SIGKILL);
  }
}

TEST_F(ProcessSeamTest, TestSeamStandsInUntilRemoved) {
  struct Seam : utility::ProcessSeam {
    std::string ExecutablePath() override { return "/opt/fake/vonmir_launcher"; }
    bool StartDetached(const std::vector<std::string>& argv) override {
      started = argv;
      return true;
    }
    void KillSelf() override { ++kills; }
    void Sleep(std::chrono::milliseconds) override {}
    std::vector<std::string> started;
    int kills = 0;
  } seam;
  utility::ProcessSeam* previous = utility::SetProcessSeamForTesting(&seam);
  EXPECT_EQ("/opt/fake/vonmir_launcher", utility::CurrentProcessSeam().ExecutablePath());
  utility::CurrentProcessSeam().KillSelf();
  EXPECT_EQ(1, seam.kills);
  utility::SetProcessSeamForTesting(previous);
  // The real one stands in again: the test's is asked nothing more.
  EXPECT_EQ(utility::RealProcessSeam().ExecutablePath(), utility::CurrentProcessSeam().ExecutablePath());
  EXPECT_FALSE(utility::CurrentProcessSeam().StartDetached({"/nonexistent/vonmir_launcher"}));
  EXPECT_TRUE(seam.started.empty());
}

// A thread may be inside a call of the test's seam when the test removes it: the removal returns only once that
// call has, so that the test may destroy its seam then.
TEST_F(ProcessSeamTest, ASeamRemovedIsCalledByNoThreadOnceTheRemovalReturns) {
  struct Seam : utility::ProcessSeam {
    std::string ExecutablePath() override { return std::string(); }
    bool StartDetached(const std::vector<std::string>&) override {
      entered.set_value();
      gate.Wait();
      left = true;
      return true;
    }
    void KillSelf() override {}
    void Sleep(std::chrono::milliseconds) override {}
    std::promise<void> entered;
    TestGate gate;
    std::atomic<bool> left{false};
  } seam;
  utility::ProcessSeam* previous = utility::SetProcessSeamForTesting(&seam);
  std::thread caller([] { utility::CurrentProcessSeam().StartDetached({"/opt/fake/corvel_shell"}); });
  seam.entered.get_future().wait();
  std::atomic<bool> removed{false};
  bool left_when_removed = false;
  std::thread remover([&] {
    utility::SetProcessSeamForTesting(previous);
    left_when_removed = seam.left;
    removed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(removed) << "removed while a call was under way";
  seam.gate.Open();
  remover.join();
  caller.join();
  EXPECT_TRUE(left_when_removed);
}

}  // namespace
