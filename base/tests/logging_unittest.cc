/*
 * Drives the LOG macro and checks what arrives on captured standard error, in log files and in a
 * message handler. The logger's settings belong to the whole process, so each test must leave them
 * as it found them. The fixture turns the line items on beforehand, and afterwards resets the
 * terminal level and the destination. It does not reset the minimum level or the handler, so tests
 * that change those restore them themselves.
 */
#include "base/logging.h"
#include "base/logging_terminal.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace logging {
namespace {

// A file that cannot be opened gives an empty string, so a missing log shows up as a failed
// content check.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir_template[] = "/tmp/vonmir_logging_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir_template));
    dir_ = dir_template;
    // The first three switches put the process id, the thread id and the time in front of each
    // line.
    SetLogItems(true, true, true, false);
  }
  void TearDown() override {
    SetTerminalMinLogLevel(LOG_INFO);
    // The destination goes back to the default before the directory is removed, so later lines are
    // not aimed at a log file inside it.
    LoggingSettings settings;
    settings.logging_dest = LOG_DEFAULT;
    InitLogging(settings);
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(0, system(command.c_str()));
  }
  std::string dir_;
};

TEST_F(LoggingTest, LineCarriesPidTidTimeLevelAndFile) {
  ::testing::internal::CaptureStderr();
  // Keep the next statement directly below this one: it takes __LINE__ - 1 as the line number the
  // message must carry.
  LOG(WARNING) << "hello " << 42;
  int line = __LINE__ - 1;
  std::string out = ::testing::internal::GetCapturedStderr();

  // The thread id is the kernel's, as returned by gettid, and not a pthread handle.
  std::string expected_start =
      "[" + std::to_string(getpid()) + ":" + std::to_string(static_cast<long>(syscall(SYS_gettid))) + ":";
  EXPECT_EQ(0u, out.find(expected_start)) << out;
  // regex_match must cover the whole output, so extra lines fail the test, as does a file name
  // with its directory in front.
  std::regex shape(R"(\[\d+:\d+:\d{4}/\d{6}\.\d{6}:WARNING:logging_unittest\.cc\((\d+)\)\] hello 42\n)");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(out, match, shape)) << out;
  EXPECT_EQ(std::to_string(line), match[1].str());
}

TEST_F(LoggingTest, LogFilesAreTheirOwnersAlone) {
  const std::string fresh = dir_ + "/fresh.log";
  const std::string older = dir_ + "/older.log";
  // The umask in this command affects just the shell, which leaves the file at 0644. The process
  // sets its own mask below, so that a plain creation would also give 0644 and fail the check.
  ASSERT_EQ(0, system(("umask 022 && echo earlier > '" + older + "'").c_str()));
  const mode_t old_mask = umask(022);
  for (const std::string& file : {fresh, older}) {
    LoggingSettings settings;
    settings.logging_dest = LOG_TO_FILE;
    settings.log_file = file.c_str();
    // Appending keeps the older file in place, so its existing mode has to be narrowed.
    settings.delete_old = APPEND_TO_OLD_LOG_FILE;
    EXPECT_TRUE(InitLogging(settings)) << file;
    struct stat info;
    ASSERT_EQ(0, stat(file.c_str(), &info)) << file;
    EXPECT_EQ(0600u, info.st_mode & 0777) << file;
  }
  umask(old_mask);
}

TEST_F(LoggingTest, InitLoggingAppendsToFileAndKeepsStderr) {
  std::string file = dir_ + "/vonmircore_2024_01_02.log";
  {
    // The inner scope closes the stream, which flushes the line before the logger opens the same
    // file.
    std::ofstream old(file);
    old << "earlier line\n";
  }
  LoggingSettings settings;
  settings.logging_dest = LOG_TO_ALL;
  settings.log_file = file.c_str();
  settings.lock_log = LOCK_LOG_FILE;
  settings.delete_old = APPEND_TO_OLD_LOG_FILE;
  ASSERT_TRUE(InitLogging(settings));

  ::testing::internal::CaptureStderr();
  LOG(INFO) << "first";
  // Joining at once makes sure the worker's line is written before the capture ends, and fixes its
  // place after "first".
  std::thread([] { LOG(ERROR) << "from a worker"; }).join();
  std::string err = ::testing::internal::GetCapturedStderr();

  std::string content = ReadFile(file);
  // Position 0 shows that the old line is still there and still comes first.
  EXPECT_EQ(0u, content.find("earlier line\n"));
  EXPECT_THAT(content, ::testing::HasSubstr(":INFO:logging_unittest.cc("));
  EXPECT_THAT(content, ::testing::HasSubstr(")] first\n"));
  EXPECT_THAT(content, ::testing::HasSubstr(":ERROR:logging_unittest.cc("));
  EXPECT_THAT(content, ::testing::HasSubstr(")] from a worker\n"));
  // Standard error gets the same lines, each once.
  EXPECT_EQ(content.substr(std::string("earlier line\n").size()), err);
}

TEST_F(LoggingTest, FileOnlyStillShowsErrorsOnStderr) {
  std::string file = dir_ + "/only.log";
  LoggingSettings settings;
  settings.logging_dest = LOG_TO_FILE;
  settings.log_file = file.c_str();
  settings.delete_old = DELETE_OLD_LOG_FILE;
  ASSERT_TRUE(InitLogging(settings));

  ::testing::internal::CaptureStderr();
  LOG(INFO) << "quiet";
  // Errors reach standard error even when the file is the only destination asked for.
  LOG(ERROR) << "loud";
  std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_THAT(err, ::testing::Not(::testing::HasSubstr("quiet")));
  EXPECT_THAT(err, ::testing::HasSubstr("loud"));
  EXPECT_THAT(ReadFile(file), ::testing::HasSubstr("quiet"));
}

// A client started from a terminal: every line goes to its log file, the terminal shows warnings and errors, and
// without a file the terminal has them all.
TEST_F(LoggingTest, TheTerminalShowsItsLevelAndUpWhileTheFileTakesEveryLine) {
  SetTerminalMinLogLevel(LOG_WARNING);
  const std::string file = dir_ + "/client.log";
  struct Case {
    bool with_file;
    std::vector<std::string> on_terminal;
  };
  // With a file, the terminal level hides "said" because the file still has it. Without one,
  // hiding it would lose the line, so the level is not applied.
  const Case cases[] = {{true, {"warned", "failed"}}, {false, {"said", "warned", "failed"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.with_file);
    LoggingSettings settings;
    settings.logging_dest = c.with_file ? LOG_TO_ALL : LOG_DEFAULT;
    settings.log_file = file.c_str();
    settings.delete_old = DELETE_OLD_LOG_FILE;
    ASSERT_TRUE(InitLogging(settings));
    ::testing::internal::CaptureStderr();
    LOG(INFO) << "said";
    LOG(WARNING) << "warned";
    LOG(ERROR) << "failed";
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> shown;
    for (const char* word : {"said", "warned", "failed"}) {
      // Matching from ")] " to the newline makes the word the entire message. The result follows
      // the order of this list, not the order of output.
      if (err.find(std::string(")] ") + word + "\n") != std::string::npos)
        shown.push_back(word);
    }
    EXPECT_EQ(c.on_terminal, shown) << err;
    if (c.with_file) {
      const std::string content = ReadFile(file);
      for (const char* word : {"said", "warned", "failed"})
        EXPECT_THAT(content, ::testing::HasSubstr(std::string(")] ") + word + "\n"));
    }
  }
}

TEST_F(LoggingTest, UnwritableFileFailsInit) {
  std::string file = dir_ + "/missing/dir/x.log";
  LoggingSettings settings;
  settings.logging_dest = LOG_TO_ALL;
  settings.log_file = file.c_str();
  EXPECT_FALSE(InitLogging(settings));
  ::testing::internal::CaptureStderr();
  // A failed InitLogging must not silence the logger: lines still reach standard error.
  LOG(INFO) << "still shown";
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr("still shown"));
}

TEST_F(LoggingTest, ItemsCanBeSwitchedOff) {
  SetLogItems(false, false, false, false);
  ::testing::internal::CaptureStderr();
  LOG(INFO) << "bare";
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::regex_match(err, std::regex(R"(\[INFO:logging_unittest\.cc\(\d+\)\] bare\n)"))) << err;
}

TEST_F(LoggingTest, StreamIsNotEvaluatedBelowMinimumLevel) {
  // The fixture does not reset this level, so it is restored below, ahead of the expectations.
  SetMinLogLevel(LOG_ERROR);
  int evaluated = 0;
  ::testing::internal::CaptureStderr();
  // The increment is a side effect that would show if the streamed expression ran for a suppressed
  // line.
  LOG(INFO) << ++evaluated;
  std::string err = ::testing::internal::GetCapturedStderr();
  SetMinLogLevel(LOG_INFO);
  EXPECT_EQ(0, evaluated);
  EXPECT_EQ("", err);
}

// The handler is a plain function with no argument for caller data, so it finds its vector here.
// It must be set before the handler is installed.
std::vector<std::string>* g_captured = nullptr;

// message_start is the offset at which the text after the prefix begins, so the stored entry has
// no pid, time or line number. Returning true claims the line.
bool Capture(int severity, const char* file, int line, size_t message_start, const std::string& str) {
  g_captured->push_back(std::to_string(severity) + ":" + str.substr(message_start));
  return true;
}

TEST_F(LoggingTest, HandlerCapturesLinesAtOrAboveTheMinimumLevel) {
  std::vector<std::string> captured;
  g_captured = &captured;
  SetLogMessageHandler(Capture);
  ::testing::internal::CaptureStderr();
  LOG(INFO) << "kept " << 1;
  LOG(ERROR) << "errors too";
  SetMinLogLevel(LOG_WARNING);
  LOG(INFO) << "below the level";
  SetMinLogLevel(LOG_INFO);
  std::string err = ::testing::internal::GetCapturedStderr();
  // The handler is removed before the pointer is cleared and the vector goes out of scope; a line
  // logged in between would otherwise be stored through a bad pointer.
  SetLogMessageHandler(nullptr);
  g_captured = nullptr;
  // The leading numbers are the severities: 0 for INFO and 2 for ERROR. The newline is part of the
  // message the handler receives.
  EXPECT_EQ((std::vector<std::string>{"0:kept 1\n", "2:errors too\n"}), captured);
  EXPECT_EQ("", err);  // a handler that takes a line keeps it from every destination
}

}  // namespace
}  // namespace logging
