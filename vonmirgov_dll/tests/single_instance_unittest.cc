/*
 * Tests the single-instance step between real processes: who holds the lock, how a later start
 * hands its arguments to the holder over a local socket, and what happens when that fails. Each
 * test gets a private runtime directory through XDG_RUNTIME_DIR, from which the lock and socket
 * paths follow, so it must be set before a lock or server is made. The first instance mostly lives
 * in this process, while later starts and foreign peers are children. Lines received by the server
 * are collected under a mutex and compared once the child has ended.
 */
#include "vonmirgov_dll/vonmirgov_dll_linux_single_instance.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "include/cef_task.h"
#include "testing/cef_task_testing.h"
#include "testing/child_program.h"
#include "utility/process_seam.h"
#include "utility/single_instance_lock.h"
#include "testing/process_under_test.h"

namespace {

using shell_testing::ProcessUnderTest;

// Guards g_lines, which the server's handler fills from its worker thread while the test thread
// reads and clears it.
std::mutex g_lines_lock;
std::vector<std::string> g_lines;

void RecordLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_lines_lock);
  g_lines.push_back(line);
}

std::vector<std::string> Lines() {
  std::lock_guard<std::mutex> lock(g_lines_lock);
  return g_lines;
}

std::mutex g_log_lock;
std::string g_log;

// start is the offset where the message begins after the logging prefix, so g_log holds only
// message text. Returning true keeps the message from being printed as well.
bool CaptureLog(int severity, const char*, int, size_t start, const std::string& str) {
  std::lock_guard<std::mutex> lock(g_log_lock);
  g_log += str.substr(start);
  return true;
}

// lstat looks at the path itself and does not follow a link. If it fails, the zeroed structure
// gives mode 0, which equals none of the modes expected here.
mode_t ModeOf(const std::string& path) {
  struct stat info = {};
  lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

class SingleInstanceTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/shell_runtime_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    runtime_dir_ = pattern;
    const char* old = getenv("XDG_RUNTIME_DIR");
    // Remembers whether the variable existed at all, so that TearDown can tell an unset one from
    // an empty one. The value is copied because the setenv below may invalidate the pointer from
    // getenv.
    had_runtime_dir_ = old != nullptr;
    if (old)
      old_runtime_dir_ = old;
    setenv("XDG_RUNTIME_DIR", runtime_dir_.c_str(), 1);
    // Shorter than the client's waits, as in the later start's program: the lock here is free and taken at once,
    // and the server answers without a pause.
    SingleInstanceTimings timings;
    timings.choice_delay = std::chrono::milliseconds(250);
    timings.handling_delay = std::chrono::milliseconds(0);
    SetSingleInstanceTimingsForTesting(timings);
    std::lock_guard<std::mutex> lock(g_lines_lock);
    g_lines.clear();
  }
  void TearDown() override {
    SetSingleInstanceTimingsForTesting(SingleInstanceTimings());
    if (had_runtime_dir_)
      setenv("XDG_RUNTIME_DIR", old_runtime_dir_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(runtime_dir_);
  }

  // A later start of the client, as a real process, with this test's runtime directory.
  std::vector<std::string> SecondInstance(const std::vector<std::string>& args) {
    // Only builds the argument list, with the program's path first; the caller starts the process
    // and passes Env() so that it meets this test's lock.
    std::vector<std::string> argv = {SECOND_INSTANCE_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  std::map<std::string, std::string> Env() const { return {{"XDG_RUNTIME_DIR", runtime_dir_}}; }

  std::string runtime_dir_;
  std::string old_runtime_dir_;
  bool had_runtime_dir_ = false;
};

// The first instance: the lock and the server in this process, as the client's start-up holds them.
struct FirstInstance {
  // Takes the lock before creating the server, as a start-up does. Members are destroyed in
  // reverse order, so the server and its socket go while the lock is still held. A failed step
  // shows as locked being false or server being null, which the tests check.
  FirstInstance() : guard("vonmirgov") {
    char program[] = "vonmir_launcher";
    char* argv[] = {program, nullptr};
    locked = guard.checkExclusive(1, argv);
    server = CreateIPCServer();
    if (server)
      server->register_handler(RecordLine);
  }
  SystemWideObject guard;
  bool locked = false;
  std::unique_ptr<utility::IPCServer> server;
};

TEST_F(SingleInstanceTest, LockFileAndSocketAreTheUsersAlone) {
  FirstInstance first;
  ASSERT_TRUE(first.locked);
  ASSERT_TRUE(first.server);
  EXPECT_EQ(runtime_dir_ + "/vonmirgov", first.guard.name());
  EXPECT_EQ(0600u, ModeOf(first.guard.name()));
  EXPECT_EQ("ipc://" + runtime_dir_ + "/vonmirgov.socket", SingleInstanceEndpoint());
  struct stat info = {};
  ASSERT_EQ(0, lstat((runtime_dir_ + "/vonmirgov.socket").c_str(), &info));
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(0700u, ModeOf(runtime_dir_));
}

// A directory from the environment is used only if it is absolute, exists, is not a link and is
// closed to others; otherwise the folder named after the effective user id is used.
TEST_F(SingleInstanceTest, RuntimeDirectoryThatIsNotPrivateGivesWayToAnOwnFolder) {
  const std::string own = "/tmp/vonmirgov-" + std::to_string(geteuid());
  // The user's own folder goes again unless it was there (a client may hold its lock and socket there).
  struct stat before = {};
  const bool own_was_there = lstat(own.c_str(), &before) == 0;
  const std::string link = runtime_dir_ + "/link";
  const std::string open_dir = runtime_dir_ + "/open";
  ASSERT_EQ(0, mkdir(open_dir.c_str(), 0777));
  // The mode given to mkdir is reduced by the umask, so the directory is opened to everyone
  // explicitly.
  ASSERT_EQ(0, chmod(open_dir.c_str(), 0777));
  // The link leads to a directory that is itself private, so this case can be refused only for
  // being a link.
  ASSERT_EQ(0, symlink(runtime_dir_.c_str(), link.c_str()));
  struct Case {
    const char* name;
    const char* value;  // null: unset
    std::string expected;
  } cases[] = {
      {"set and private", runtime_dir_.c_str(), runtime_dir_},
      {"unset", nullptr, own},
      {"relative", "relative/dir", own},
      {"a link", link.c_str(), own},
      {"missing", "/nonexistent/runtime", own},
      {"open to others", open_dir.c_str(), own},
  };
  for (const Case& c : cases) {
    if (c.value)
      setenv("XDG_RUNTIME_DIR", c.value, 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(c.expected, utility::SingleInstanceRuntimeDir()) << c.name;
    EXPECT_EQ(0700u, ModeOf(c.expected)) << c.name;
  }
  // The user's own directory is left as the user set it; only our own folder is closed when left open.
  EXPECT_EQ(0777u, ModeOf(open_dir));
  // Opens the fallback folder, which the cases above have already caused to be created; the next
  // call has to close it to 0700 again.
  ASSERT_EQ(0, chmod(own.c_str(), 0755));
  setenv("XDG_RUNTIME_DIR", open_dir.c_str(), 1);
  EXPECT_EQ(own, utility::SingleInstanceRuntimeDir());
  EXPECT_EQ(0700u, ModeOf(own));
  if (!own_was_there)
    rmdir(own.c_str());
}

// The peer is a separate Python program that speaks the protocol by itself. The text has a blank
// inside and one at its end, and both must reach the handler unchanged.
TEST_F(SingleInstanceTest, PeerRequestGetsTheAcknowledgementAndReachesTheHandler) {
  FirstInstance first;
  ASSERT_TRUE(first.server);
  ProcessUnderTest peer({IPC_PEER_PYTHON, IPC_PEER_SCRIPT, "request", SingleInstanceEndpoint(), "vonmirgov://a b "},
                        {});
  ASSERT_TRUE(peer.started());
  EXPECT_EQ("ACK SUCCESS", peer.ReadRest());
  const int status = peer.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(std::vector<std::string>{"vonmirgov://a b "}, Lines());
}

TEST_F(SingleInstanceTest, SecondInstanceForwardsItsArgumentsAndEnds) {
  FirstInstance first;
  ASSERT_TRUE(first.server);
  struct Case {
    std::vector<std::string> args;
    std::string forwarded;
  } cases[] = {
      {{"vonmirgov://vonmirclient/open?x=1", "--flag"}, "vonmirgov://vonmirclient/open?x=1 --flag "},
      {{}, ""},
  };
  for (const Case& c : cases) {
    {
      // The first instance serves both cases, so the line from the previous one has to go before
      // the next start.
      std::lock_guard<std::mutex> lock(g_lines_lock);
      g_lines.clear();
    }
    ProcessUnderTest second(SecondInstance(c.args), Env());
    ASSERT_TRUE(second.started());
    const std::string out = second.ReadRest();
    const int status = second.Wait();
    // A later start does not return from main but is killed, and WTERMSIG below has a meaning only
    // when the process ended by a signal.
    ASSERT_TRUE(WIFSIGNALED(status)) << out;
    EXPECT_EQ(SIGKILL, WTERMSIG(status));
    EXPECT_EQ(
        "now makeAChoice 0\n"
        "Connecting to hello world server...\n"
        "Connected...\n"
        "Received \n",
        out);
    EXPECT_EQ(std::vector<std::string>{c.forwarded}, Lines());
  }
}

TEST_F(SingleInstanceTest, FirstStartTakesTheLockAndReleasesItAtItsEnd) {
  // A leftover lock file from an ended run blocks nothing.
  std::ofstream(runtime_dir_ + "/vonmirgov") << "";
  // The second round succeeds only if the first process gave the lock up when it ended, although
  // the lock file may still be there.
  for (int run = 0; run < 2; ++run) {
    ProcessUnderTest start(SecondInstance({"-x"}), Env());
    const std::string out = start.ReadRest();
    const int status = start.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(std::string::npos, out.find("checkExclusive success : ")) << out;
    EXPECT_NE(std::string::npos, out.find("first instance")) << out;
  }
}

// A later start that has handed its line over never starts, even when the lock comes free meanwhile.
TEST_F(SingleInstanceTest, LaterStartTalksToWhoeverHoldsTheLock) {
  // The holder either answers, stays silent, or lets go of the lock during the exchange. In all
  // three modes the later start must be killed without becoming a first instance; only "answer"
  // lets it print a received reply.
  struct Case {
    const char* mode;
  } cases[] = {{"answer"}, {"mute"}, {"release"}};
  for (const Case& c : cases) {
    const std::string captured = runtime_dir_ + "/captured_" + c.mode;
    ProcessUnderTest holder({IPC_PEER_PYTHON, IPC_PEER_SCRIPT, "serve", runtime_dir_ + "/vonmirgov",
                             SingleInstanceEndpoint(), c.mode, captured},
                            {});
    // Waits until the holder reports that it is set up; a later start launched sooner could find
    // the lock free and take it.
    ASSERT_EQ("ready", holder.ReadLine()) << c.mode;
    ProcessUnderTest second(SecondInstance({"one", "two"}), Env());
    const std::string out = second.ReadRest();
    const int status = second.Wait();
    // Whether answered or not, the later start ends; without an answer after its time-out.
    ASSERT_TRUE(WIFSIGNALED(status)) << c.mode << out;
    EXPECT_EQ(SIGKILL, WTERMSIG(status)) << c.mode;
    EXPECT_EQ(std::string(c.mode) == "answer", out.find("Received ") != std::string::npos) << c.mode << out;
    EXPECT_EQ(std::string::npos, out.find("first instance")) << c.mode << out;
    // The holder is told to finish and waited for before its capture file is read, so the file is
    // complete by then.
    holder.CloseInput();
    holder.Wait();
    EXPECT_EQ("one two ", testing_child::ReadWhole(captured)) << c.mode;
  }
}

TEST_F(SingleInstanceTest, ServerCreationTriesTwiceThenGivesUp) {
  // A directory where the socket should be: nothing can bind there.
  ASSERT_EQ(0, mkdir((runtime_dir_ + "/vonmirgov.socket").c_str(), 0700));
  // The entry inside keeps the directory from being removed as an empty one to make room for the
  // socket.
  ASSERT_EQ(0, mkdir((runtime_dir_ + "/vonmirgov.socket/x").c_str(), 0700));
  // Stands in for the process functions: Sleep only records the duration, so the pause between the
  // two attempts costs the test no time.
  struct Seam : utility::ProcessSeam {
    std::string ExecutablePath() override { return std::string(); }
    bool StartDetached(const std::vector<std::string>&) override { return false; }
    void KillSelf() override {}
    void Sleep(std::chrono::milliseconds duration) override { sleeps.push_back(duration); }
    std::vector<std::chrono::milliseconds> sleeps;
  } seam;
  utility::ProcessSeam* previous = utility::SetProcessSeamForTesting(&seam);
  {
    std::lock_guard<std::mutex> lock(g_log_lock);
    g_log.clear();
  }
  logging::LogMessageHandlerFunction previous_handler = logging::GetLogMessageHandler();
  logging::SetLogMessageHandler(CaptureLog);
  std::unique_ptr<utility::IPCServer> server = CreateIPCServer();
  // The handler and the seam are put back before any check. The seam is a local object and must
  // not stay registered after this test returns.
  logging::SetLogMessageHandler(previous_handler);
  utility::SetProcessSeamForTesting(previous);

  EXPECT_FALSE(server);
  // One recorded pause of two seconds means a single retry: a third attempt with its own wait
  // would add an entry.
  EXPECT_EQ(std::vector<std::chrono::milliseconds>{std::chrono::seconds(2)}, seam.sleeps);
  std::lock_guard<std::mutex> lock(g_log_lock);
  const size_t first = g_log.find("Create IPCServer failed, one more try after 2s");
  const size_t second = g_log.find("Create IPCServer still failed");
  EXPECT_NE(std::string::npos, first) << g_log;
  EXPECT_NE(std::string::npos, second) << g_log;
  EXPECT_LT(first, second);
}

TEST_F(SingleInstanceTest, ForwardedLineIsHandledOnTheUiThread) {
  struct Seen {
    std::string line;
    bool on_ui = false;
    int calls = 0;
  };
  // Static, so the lambda can use it without a capture; the assignment below clears what an
  // earlier repetition of the test left.
  static Seen seen;
  seen = Seen();
  SetCommandLineHandler([](const std::string& line) {
    seen.line = line;
    seen.on_ui = CefCurrentlyOn(TID_UI);
    ++seen.calls;
  });
  SystemWideObject guard("vonmirgov");
  char program[] = "vonmir_launcher";
  char* argv[] = {program, nullptr};
  ASSERT_TRUE(guard.checkExclusive(1, argv));
  std::unique_ptr<utility::IPCServer> server = CreateIPCServer();
  ASSERT_TRUE(server);
  server->register_handler(process_ipc_handler);

  ProcessUnderTest peer({IPC_PEER_PYTHON, IPC_PEER_SCRIPT, "request", SingleInstanceEndpoint(), "vididudiv://x "}, {});
  // Runs the UI thread's tasks from here until the handler has been called. The line comes in on
  // the server's side and is passed on as a task, so merely waiting for the peer would not deliver
  // it.
  EXPECT_TRUE(cef_testing::RunUIUntil([] { return seen.calls > 0; }));
  EXPECT_EQ("vididudiv://x ", seen.line);
  EXPECT_TRUE(seen.on_ui);
  EXPECT_EQ("ACK SUCCESS", peer.ReadRest());
  peer.Wait();
  // The server ends first, so it takes in no further line once the handler is cleared.
  server.reset();
  SetCommandLineHandler(nullptr);
}

// Destroying the server has to interrupt a blocked receive and join its worker; if it did not, the
// reset would hang. The second creation then shows that the endpoint can be bound again, while the
// first instance's lock is still held.
TEST_F(SingleInstanceTest, ShutdownEndsTheWorkerWhileItWaits) {
  FirstInstance first;
  ASSERT_TRUE(first.server);
  // Nothing was ever sent: the worker sits in its receive until the context ends.
  first.server.reset();
  // The endpoint is free again for the next start's server.
  EXPECT_TRUE(CreateIPCServer());
}

}  // namespace
