// What programs the client starts hold of its descriptors: the standard three and nothing else, whichever way
// they start, although the client holds sockets, pipes and files opened without close-on-exec (as the page
// engine's are). A restart's new client held the old page engine's socket ends this way, and the old engine
// never saw its client go.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "utility/process_descriptors.h"
#include "utility/process_runner.h"
#include "utility/process_seam.h"

namespace utility {
namespace {

constexpr std::chrono::seconds kStartLimit{60};
// Well above the standard three, as the page engine's descriptors are.
constexpr int kHeldFrom = 50;
std::vector<int> NumbersIn(const std::string& path) {
  std::vector<int> numbers;
  std::ifstream in(path);
  for (int number = 0; in >> number;)
    numbers.push_back(number);
  return numbers;
}

class StartedProgramDescriptorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/started_descriptors_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    // Held the way the page engine holds its own: no close-on-exec.
    int pipe_ends[2];
    ASSERT_EQ(0, pipe(pipe_ends));
    int socket_ends[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, socket_ends));
    const int file = open((dir_ + "/LOCK").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(file, 0);
    for (int fd : {pipe_ends[0], pipe_ends[1], socket_ends[0], socket_ends[1], file}) {
      const int moved = fcntl(fd, F_DUPFD, kHeldFrom);
      ASSERT_GE(moved, kHeldFrom);
      held_.push_back(moved);
      close(fd);
    }
  }
  void TearDown() override {
    for (int fd : held_)
      close(fd);
    std::filesystem::remove_all(dir_);
  }

  std::string dir_;
  std::vector<int> held_;
};

TEST_F(StartedProgramDescriptorsTest, AProgramGetsTheStandardDescriptorsAndNoneOfTheCallersOthers) {
  struct Case {
    const char* name;
    // Starts the program that lists its descriptors into `list`; false when it did not start.
    std::function<bool(const std::string& list)> start;
  };
  const Case cases[] = {
      {"a detached start (the restart's cleaner)",
       [](const std::string& list) {
         return CurrentProcessSeam().StartDetached({STARTED_CHILD_PROGRAM, "descriptors", list});
       }},
      {"a program run and waited for",
       [](const std::string& list) {
         return RunProcess({STARTED_CHILD_PROGRAM, "descriptors", list}).Succeeded();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string list = dir_ + "/" + std::to_string(&c - cases) + ".fds";
    ASSERT_TRUE(c.start(list));
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (!std::filesystem::exists(list) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::vector<int> fds = NumbersIn(list);
    EXPECT_FALSE(fds.empty()) << "no listing";
    for (int fd : fds)
      EXPECT_LT(fd, 3) << "descriptor " << fd << " was handed over";
  }
}

// The cleaner's exec of the client again: what it opened itself stays behind, although its log was open to
// the last moment.
TEST_F(StartedProgramDescriptorsTest, EverythingAboveTheStandardDescriptorsIsClosedAtAnExec) {
  MarkCloseOnExecFrom(STDERR_FILENO + 1);
  for (int fd : held_)
    EXPECT_NE(0, fcntl(fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << fd;
  EXPECT_EQ(0, fcntl(STDERR_FILENO, F_GETFD) & FD_CLOEXEC);
}

}  // namespace
}  // namespace utility
