#include "vonmirgov_dll/vonmirgov_dll_linux_crash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/files/file_path.h"
#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/application/general_config.h"
#include "biz/scheme/open_service/config_centre_manager.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "testing/child_program.h"
#include "vonmirgov_dll/vonmirgov_dll_linux_x_errors.h"

namespace {

mode_t ModeOf(const std::string& path) {
  struct stat info = {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files.push_back(entry.path().string());
  return files;
}

// Runs `body` in a forked child whose standard output and error go to files; the wait status.
template <typename Body>
int RunInChild(const std::string& out_path, const std::string& err_path, Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // The test program's own fatal-signal handler would show its held output: the child starts plain.
    for (int signal : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS, SIGTRAP})
      std::signal(signal, SIG_DFL);
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

class CrashTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/shell_crash_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    previous_dump_path_ = biz::AppContext::Instance().app_dump_path();
  }
  void TearDown() override {
    biz::AppContext::Instance().set_app_dump_path(previous_dump_path_);
    std::filesystem::remove_all(dir_);
  }

  std::string dir_;
  base::FilePath previous_dump_path_;
};

// A real fault at a mapped but inaccessible page: a store through null would be reported (and ended) as
// undefined behaviour first by the sanitizer build.
void FaultingWrite() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(MAP_FAILED, page);
  *static_cast<volatile int*>(page) = 1;
}

TEST_F(CrashTest, CrashLeavesOneDumpThatTheNextStartReports) {
  struct Case {
    const char* name;
    int signal;
    void (*crash)();
  } cases[] = {
      {"segfault", SIGSEGV, FaultingWrite},
      {"abort", SIGABRT, [] { abort(); }},
  };
  for (const Case& c : cases) {
    const std::string dump_dir = dir_ + "/dump_" + c.name;
    biz::AppContext::Instance().set_app_dump_path(base::FilePath(dump_dir));
    ASSERT_EQ(dump_dir, getDumpPath()) << c.name;
    EXPECT_EQ(0700u, ModeOf(dump_dir)) << c.name;

    const int status = RunInChild(dir_ + "/out", dir_ + "/err", [&] {
      CrashHandler handler(getDumpPath());
      c.crash();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
    EXPECT_EQ(c.signal, WTERMSIG(status)) << c.name;

    const std::vector<std::string> dumps = FilesIn(dump_dir);
    ASSERT_EQ(1u, dumps.size()) << c.name;
    const std::string& dump = dumps[0];
    EXPECT_EQ(0600u, ModeOf(dump)) << c.name;
    EXPECT_EQ("Dump path: " + dump + "\n", testing_child::ReadWhole(dir_ + "/out")) << c.name;
    std::istringstream lines(testing_child::ReadWhole(dump));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ("signal " + std::to_string(c.signal), line) << c.name;
    int frames = 0;
    while (std::getline(lines, line))
      ++frames;
    EXPECT_GE(frames, 2) << c.name;
    // The name carries the process: two crashes of two runs never meet in one file.
    EXPECT_NE(std::string::npos, dump.find("crash_")) << dump;

    // The next start's crash report takes the newest file of the context's dump directory.
    EXPECT_EQ(dump, biz::ConfigCentreManager::getLatestCreatedFile(biz::AppContext::Instance().app_dump_path()).value())
        << c.name;
  }
}

volatile bool g_deeper = true;

// Recurses until the stack runs out.
int Overflow(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (g_deeper)
    return Overflow(depth + 1) + frame[0];
  return frame[0];
}

// A stack overflow can only be handled on another stack: each thread needs its own.
TEST_F(CrashTest, AStackOverflowLeavesADumpOnEveryThreadGivenASignalStack) {
  struct Case {
    const char* name;
    std::function<void()> crash;
  } cases[] = {
      {"the handler's own thread", [] { Overflow(0); }},
      {"a thread started later",
       [] {
         std::thread([] {
           EnsureCrashSignalStack();
           Overflow(0);
         }).join();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dump_dir = dir_ + "/dump_" + std::to_string(&c - cases);
    ASSERT_EQ(0, mkdir(dump_dir.c_str(), 0700));
    const int status = RunInChild(dir_ + "/out", dir_ + "/err", [&] {
      CrashHandler handler(dump_dir);
      c.crash();
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(SIGSEGV, WTERMSIG(status));
    const std::vector<std::string> dumps = FilesIn(dump_dir);
    ASSERT_EQ(1u, dumps.size());
    std::istringstream lines(testing_child::ReadWhole(dumps[0]));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ("signal " + std::to_string(SIGSEGV), line);
  }
}

bool HasSignalStack() {
  stack_t current = {};
  return sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE);
}

TEST_F(CrashTest, TheRuntimeWorkersAreGivenASignalStackEach) {
  EnsureCrashSignalStacksOnRuntimeThreads();
  for (CefThreadId thread : {TID_FILE_BACKGROUND, TID_IO, TID_RENDERER}) {
    std::promise<bool> has;
    ASSERT_TRUE(CefPostTask(thread, cef_base::Closure([&has] { has.set_value(HasSignalStack()); })));
    EXPECT_TRUE(has.get_future().get()) << thread;
  }
}

TEST_F(CrashTest, ARemovedHandlerTakesBackItsThreadsSignalStack) {
  // A sanitizer may have given every thread a stack already: that one stays.
  std::thread([] {
    const bool before = HasSignalStack();
    {
      CrashHandler handler(".");
      EXPECT_TRUE(HasSignalStack());
    }
    EXPECT_EQ(before, HasSignalStack());
  }).join();
}

TEST_F(CrashTest, RemovedHandlerLeavesTheDefaultDeath) {
  const std::string dump_dir = dir_ + "/dump";
  ASSERT_EQ(0, mkdir(dump_dir.c_str(), 0700));
  const int status = RunInChild(dir_ + "/out", dir_ + "/err", [&] {
    { CrashHandler handler(dump_dir); }
    FaultingWrite();
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(SIGSEGV, WTERMSIG(status));
  EXPECT_TRUE(FilesIn(dump_dir).empty());
  EXPECT_EQ("", testing_child::ReadWhole(dir_ + "/out"));
}

TEST_F(CrashTest, DumpDirectoryIsPrivateOrTheWorkingDirectory) {
  const std::string open_dir = dir_ + "/open";
  ASSERT_EQ(0, mkdir(open_dir.c_str(), 0755));
  ASSERT_EQ(0, chmod(open_dir.c_str(), 0755));
  std::ofstream(dir_ + "/file") << "x";
  struct Case {
    const char* name;
    std::string dump_path;
    std::string expected;
  } cases[] = {
      {"created", dir_ + "/new/dump", dir_ + "/new/dump"},
      {"closed to others", open_dir, open_dir},
      {"cannot be made", dir_ + "/file/dump", "."},
  };
  for (const Case& c : cases) {
    biz::AppContext::Instance().set_app_dump_path(base::FilePath(c.dump_path));
    EXPECT_EQ(c.expected, getDumpPath()) << c.name;
    if (c.expected != ".") {
      EXPECT_EQ(0700u, ModeOf(c.expected)) << c.name;
    }
  }
}

TEST_F(CrashTest, BeforeStartUpTheDumpsGoUnderTheHomeDirectory) {
  ASSERT_TRUE(biz::GeneralConfig::Instance().LoadLocalConfig(std::string(VONMIR_SOURCE_DIR) + "/resources/general.ini",
                                                             biz::DISTRIBUTION));
  const std::string package = biz::GeneralConfig::Instance().package_name();
  ASSERT_FALSE(package.empty());
  biz::AppContext::Instance().set_app_dump_path(base::FilePath());
  const char* old_home = getenv("HOME");
  const std::string saved_home = old_home ? old_home : "";
  setenv("HOME", dir_.c_str(), 1);
  base::FilePath data;
  EXPECT_TRUE(get_app_data_dir(&data));
  EXPECT_EQ(dir_ + "/" + package, data.value());
  EXPECT_EQ(dir_ + "/" + package + "/dump", getDumpPath());
  EXPECT_EQ(0700u, ModeOf(dir_ + "/" + package + "/dump"));
  if (old_home)
    setenv("HOME", saved_home.c_str(), 1);
  else
    unsetenv("HOME");
}

TEST_F(CrashTest, TerminationSignalIsWrittenDownAndHandedToTheMainLoop) {
  for (int signal : {SIGTERM, SIGINT}) {
    const int status = RunInChild(dir_ + "/out", dir_ + "/err", [signal] {
      const int fd = InstallTerminationSignalHandlers();
      raise(signal);
      // The signal's number waits for the main loop, which ends the client in order.
      unsigned char number = 0;
      const std::string handed = fd >= 0 && read(fd, &number, 1) == 1 ? std::to_string(number) : "nothing";
      const std::string line = "alive, handed " + handed;
      ssize_t ignored = write(STDOUT_FILENO, line.data(), line.size());
      (void)ignored;
    });
    ASSERT_TRUE(WIFEXITED(status)) << signal;
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ("alive, handed " + std::to_string(signal), testing_child::ReadWhole(dir_ + "/out"));
    EXPECT_EQ("Received termination signal: " + std::to_string(signal) + "\n", testing_child::ReadWhole(dir_ + "/err"));
  }
}

TEST_F(CrashTest, SecondTerminationSignalEndsTheProcessAtOnce) {
  for (int signal : {SIGTERM, SIGINT}) {
    const int status = RunInChild(dir_ + "/out", dir_ + "/err", [signal] {
      InstallTerminationSignalHandlers();
      raise(signal);
      raise(signal);
      const char alive[] = "alive";
      ssize_t ignored = write(STDOUT_FILENO, alive, sizeof(alive) - 1);
      (void)ignored;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << signal;
    EXPECT_EQ(signal, WTERMSIG(status));
    EXPECT_EQ("", testing_child::ReadWhole(dir_ + "/out"));
  }
}

std::string g_x_log;
bool CaptureXLog(int severity, const char*, int, size_t start, const std::string& str) {
  if (severity == logging::LOG_WARNING)
    g_x_log += str.substr(start);
  return true;
}

TEST_F(CrashTest, XErrorsAreLoggedAndSurvived) {
  XErrorEvent event = {};
  event.type = 0;
  event.serial = 4242;
  event.error_code = 9;  // BadDrawable
  event.request_code = 14;
  event.minor_code = 3;
  g_x_log.clear();
  logging::LogMessageHandlerFunction previous = logging::GetLogMessageHandler();
  logging::SetLogMessageHandler(CaptureXLog);
  EXPECT_EQ(0, XErrorHandlerImpl(nullptr, &event));
  EXPECT_EQ(0, XIOErrorHandlerImpl(nullptr));
  logging::SetLogMessageHandler(previous);
  EXPECT_EQ("X error received: type 0, serial 4242, error_code 9, request_code 14, minor_code 3\n", g_x_log);
}

}  // namespace
