/*
 * Exercises the lock file path, the query for its holder and the taking of the lock with a
 * timeout. The fixture points XDG_RUNTIME_DIR at a new temporary directory for each test, so the
 * path must be asked for after SetUp. A second process, either a LockHolder or a forked child,
 * supplies the other side of the contest.
 */
#include "utility/single_instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "testing/lock_holder.h"

namespace {

class SingleInstanceLockTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/instance_lock_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    saved_runtime_ = runtime ? runtime : "";
    // An empty saved text could mean unset or set to nothing; this flag lets TearDown restore the
    // right one of the two.
    had_runtime_ = runtime != nullptr;
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (had_runtime_)
      setenv("XDG_RUNTIME_DIR", saved_runtime_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(dir_);
  }

  std::string dir_;
  std::string saved_runtime_;
  bool had_runtime_ = false;
};

TEST_F(SingleInstanceLockTest, LockFileSitsInThePrivateRuntimeDirectory) {
  EXPECT_EQ(dir_ + "/vonmirgov", utility::SingleInstanceLockPath());
}

TEST_F(SingleInstanceLockTest, HolderIsTheProcessThatHasTheLockAndNobodyOnceItEnds) {
  const std::string path = utility::SingleInstanceLockPath();
  EXPECT_EQ(0, utility::SingleInstanceLockHolder(path)) << "no file yet";
  testing_child::LockHolder holder(path);
  ASSERT_TRUE(holder.locked());
  EXPECT_EQ(holder.pid(), utility::SingleInstanceLockHolder(path));
  holder.Release();
  EXPECT_EQ(0, utility::SingleInstanceLockHolder(path));
}

TEST_F(SingleInstanceLockTest, TakingWaitsForTheHolderAndGivesUpAtTheTimeout) {
  const std::string path = utility::SingleInstanceLockPath();
  testing_child::LockHolder holder(path);
  ASSERT_TRUE(holder.locked());
  EXPECT_EQ(-1, utility::TakeSingleInstanceLock(path, std::chrono::milliseconds(0)));
  EXPECT_TRUE(errno == EAGAIN || errno == EACCES) << errno;

  holder.Release();
  // The minute is an upper bound for a slow machine, as the holder has already been told to
  // release.
  const int fd = utility::TakeSingleInstanceLock(path, std::chrono::minutes(1));
  ASSERT_GE(fd, 0);
  // Held now by this process: another one sees it taken.
  const pid_t child = fork();
  // The child reports through its exit code and leaves with _exit, which skips the exit handlers
  // and stream buffers inherited from the test program.
  if (child == 0)
    _exit(utility::SingleInstanceLockHolder(path) == getppid() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Closing the descriptor gives up the lock, so the query answers 0 again.
  close(fd);
  EXPECT_EQ(0, utility::SingleInstanceLockHolder(path));
}

TEST_F(SingleInstanceLockTest, LinkInPlaceOfTheLockFileIsNotFollowed) {
  // The target is never created, so the link dangles. An open that followed it and created the
  // file would make the target appear, which the last check would catch.
  const std::string target = dir_ + "/elsewhere";
  const std::string path = utility::SingleInstanceLockPath();
  ASSERT_EQ(0, symlink(target.c_str(), path.c_str()));
  EXPECT_EQ(-1, utility::TakeSingleInstanceLock(path, std::chrono::milliseconds(0)));
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
