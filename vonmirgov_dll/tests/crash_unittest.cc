/*
 * Checks what the client leaves behind when it crashes, is told to terminate or gets an X error.
 * Cases that kill or signal a process go through RunChild, and the test then judges the child from
 * outside by its ending, its output and the dump files. Dump directory choice, signal stacks and
 * the X handlers are checked inside the test process. The fixture gives each test a fresh
 * directory and puts the shared dump path back afterwards, because AppContext is one object for
 * the whole process.
 */
#include "vonmirgov_dll/vonmirgov_dll_linux_crash.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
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

// The mask keeps the set-id and sticky bits as well as the nine permission bits, so a directory
// with mode 01700 does not pass for 0700.
mode_t ModeOf(const std::string& path) {
  struct stat info = {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// The iterator's order is unspecified and it throws when the directory is missing; callers assert
// that there is exactly one file before they index the result.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files.push_back(entry.path().string());
  return files;
}

// Runs the crash child program (crash_child_main.cc) as a process of its own.
testing_child::Finished RunChild(const std::string& kind, const std::string& argument) {
  return testing_child::Run(CRASH_CHILD_PROGRAM, {CRASH_CHILD_PROGRAM, kind, argument});
}

class CrashTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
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

TEST_F(CrashTest, CrashLeavesOneDumpThatTheNextStartReports) {
  struct Case {
    const char* name;
    int signal;
  } cases[] = {
      {"segfault", SIGSEGV},
      {"abort", SIGABRT},
  };
  for (const Case& c : cases) {
    const std::string dump_dir = dir_ + "/dump_" + c.name;
    biz::AppContext::Instance().set_app_dump_path(base::FilePath(dump_dir));
    // Besides naming the directory, this call creates it, which is why its mode can be checked
    // before the child has run.
    ASSERT_EQ(dump_dir, getDumpPath()) << c.name;
    EXPECT_EQ(0700u, ModeOf(dump_dir)) << c.name;

    const testing_child::Finished run = RunChild(c.name, getDumpPath());
    ASSERT_TRUE(run.ran) << c.name;
    // The child has to die of the original signal, not exit with a code, so that whoever started
    // it still sees a crash.
    EXPECT_EQ(c.signal, run.signal) << c.name << run.err;

    const std::vector<std::string> dumps = FilesIn(dump_dir);
    ASSERT_EQ(1u, dumps.size()) << c.name;
    const std::string& dump = dumps[0];
    EXPECT_EQ(0600u, ModeOf(dump)) << c.name;
    EXPECT_EQ("Dump path: " + dump + "\n", run.out) << c.name;
    std::istringstream lines(testing_child::ReadWhole(dump));
    std::string line;
    std::getline(lines, line);
    // On Linux a segfault gives "signal 11" here. The lines after it are counted as frames, with
    // only a lower bound because the depth depends on the build.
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

// A stack overflow can only be handled on another stack: each thread needs its own.
TEST_F(CrashTest, AStackOverflowLeavesADumpOnEveryThreadGivenASignalStack) {
  // The handler's own thread, and a thread started later.
  for (const char* kind : {"overflow", "overflow_on_new_thread"}) {
    SCOPED_TRACE(kind);
    const std::string dump_dir = dir_ + "/dump_" + kind;
    // The child gets this path directly and getDumpPath is not called in this test, so the
    // directory has to be made here.
    ASSERT_EQ(0, mkdir(dump_dir.c_str(), 0700));
    const testing_child::Finished run = RunChild(kind, dump_dir);
    ASSERT_TRUE(run.ran);
    // Running out of stack arrives as SIGSEGV, the same signal as a bad write.
    EXPECT_EQ(SIGSEGV, run.signal) << run.err;
    const std::vector<std::string> dumps = FilesIn(dump_dir);
    ASSERT_EQ(1u, dumps.size());
    std::istringstream lines(testing_child::ReadWhole(dumps[0]));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ("signal " + std::to_string(SIGSEGV), line);
  }
}

// A null first argument makes sigaltstack report without changing anything. The answer holds for
// the calling thread only, so this must run on the thread being asked about.
bool HasSignalStack() {
  stack_t current = {};
  return sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE);
}

TEST_F(CrashTest, TheRuntimeWorkersAreGivenASignalStackEach) {
  EnsureCrashSignalStacksOnRuntimeThreads();
  for (CefThreadId thread : {TID_FILE_BACKGROUND, TID_IO, TID_RENDERER}) {
    std::promise<bool> has;
    // The task writes to a promise on this stack frame. Waiting on the future below keeps the
    // promise alive until the value is set, and a failed post leaves the test before any wait.
    ASSERT_TRUE(CefPostTask(thread, cef_base::Closure([&has] { has.set_value(HasSignalStack()); })));
    EXPECT_TRUE(has.get_future().get()) << thread;
  }
}

TEST_F(CrashTest, ARemovedHandlerTakesBackItsThreadsSignalStack) {
  // A sanitizer may have given every thread a stack already: that one stays.
  std::thread([] {
    // Normally false, true where a sanitizer has installed a stack; comparing with this value, not
    // with false, lets the test hold in both builds.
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
  const testing_child::Finished run = RunChild("after_removed_handler", dump_dir);
  ASSERT_TRUE(run.ran);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Under a sanitizer its own handler is the default one: it reports the fault and ends the process.
  EXPECT_NE(std::string::npos, run.err.find("Sanitizer: SEGV")) << run.err;
  EXPECT_NE(0, run.exit_code);
#else
  // With the handler gone the kernel's default action applies. The two checks below tell this
  // death from a handled one, which would leave a dump and print its path.
  EXPECT_EQ(SIGSEGV, run.signal) << run.err;
#endif
  EXPECT_TRUE(FilesIn(dump_dir).empty());
  EXPECT_EQ("", run.out);
}

TEST_F(CrashTest, DumpDirectoryIsPrivateOrTheWorkingDirectory) {
  const std::string open_dir = dir_ + "/open";
  ASSERT_EQ(0, mkdir(open_dir.c_str(), 0755));
  // mkdir's mode is cut by the umask: under 077 the directory would already be 0700 and the case
  // would prove nothing. chmod sets exactly 0755.
  ASSERT_EQ(0, chmod(open_dir.c_str(), 0755));
  // A regular file standing where a parent directory is needed makes creation below it fail, even
  // for root.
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
    // The fallback is the working directory, whose mode belongs to whoever started the tests.
    if (c.expected != ".") {
      EXPECT_EQ(0700u, ModeOf(c.expected)) << c.name;
    }
  }
}

TEST_F(CrashTest, BeforeStartUpTheDumpsGoUnderTheHomeDirectory) {
  // The expected paths contain the package name, which is read from this configuration, so it has
  // to be loaded first.
  ASSERT_TRUE(biz::GeneralConfig::Instance().LoadLocalConfig(std::string(VONMIR_SOURCE_DIR) + "/resources/general.ini",
                                                             biz::DISTRIBUTION));
  const std::string package = biz::GeneralConfig::Instance().package_name();
  ASSERT_FALSE(package.empty());
  biz::AppContext::Instance().set_app_dump_path(base::FilePath());
  const char* old_home = getenv("HOME");
  // Copied because the setenv below may invalidate the pointer getenv returned.
  const std::string saved_home = old_home ? old_home : "";
  setenv("HOME", dir_.c_str(), 1);
  base::FilePath data;
  // From here on the checks are EXPECT, not ASSERT: a failure must not leave the test before HOME
  // is restored.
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
    const testing_child::Finished run = RunChild("terminate", std::to_string(signal));
    // The first signal must not kill the child. It reads one byte from the descriptor, so SIGTERM
    // comes back as "alive, handed 15".
    EXPECT_EQ(0, run.exit_code) << signal << run.err;
    EXPECT_EQ("alive, handed " + std::to_string(signal), run.out);
    EXPECT_EQ("Received termination signal: " + std::to_string(signal) + "\n", run.err);
  }
}

TEST_F(CrashTest, SecondTerminationSignalEndsTheProcessAtOnce) {
  for (int signal : {SIGTERM, SIGINT}) {
    const testing_child::Finished run = RunChild("terminate_twice", std::to_string(signal));
    ASSERT_TRUE(run.ran) << signal;
    EXPECT_EQ(signal, run.signal) << run.err;
    // The child writes "alive" right after its second raise, so empty output shows that it never
    // got past that call.
    EXPECT_EQ("", run.out);
  }
}

TEST_F(CrashTest, FirstTerminationSignalEndsAProcessWhoseMainLoopIsStuck) {
  for (int signal : {SIGTERM, SIGINT}) {
    const testing_child::Finished run = RunChild("terminate_stuck", std::to_string(signal));
    ASSERT_TRUE(run.ran) << signal;
    // The child sits in pause and never reads the descriptor, so the end has to come without the
    // main loop's help, and still by the same signal.
    EXPECT_EQ(signal, run.signal) << run.err;
    EXPECT_EQ("Received termination signal: " + std::to_string(signal) +
                  "\nThe UI thread does not answer: ending at once on termination signal " + std::to_string(signal) +
                  "\n",
              run.err);
  }
}

// The log handler is a plain function pointer and cannot capture, so the text is collected in a
// global that the test clears first.
std::string g_x_log;
// start is where the message begins after the logging prefix, which varies from run to run and is
// cut off. Returning true marks the message as handled, so it is not printed as well.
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
  // Xlib's own I/O error handler ends the process; this one is expected to return. The exact
  // comparison below also shows that it logs nothing at warning level.
  EXPECT_EQ(0, XIOErrorHandlerImpl(nullptr));
  logging::SetLogMessageHandler(previous);
  EXPECT_EQ("X error received: type 0, serial 4242, error_code 9, request_code 14, minor_code 3\n", g_x_log);
}

}  // namespace
