/*
 * Checks path lookups against the real file system. Because the answers depend on where the
 * running program lies, the install tests copy this binary into a temporary tree, start the copy
 * with an environment variable set, and pick values out of the lines it prints. The other tests
 * call the helpers in this process and compare them with what the system itself reports.
 */
#include "utility/path_helper.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "gtest/gtest.h"

namespace utility {
namespace {

// Its presence is what counts: the value is not compared, so even an empty one makes a child.
const char kChildSwitch[] = "VONMIR_PATH_HELPER_CHILD";

// A copy of this program started from another directory reports what it sees and ends before any
// test runs: the executable's own location is what the functions under test read.
bool ReportAsChildIfAsked() {
  if (!getenv(kChildSwitch))
    return false;
  std::printf("exe=%s\nusing=%s\nversion=%s\n", PathHelper::GetExePath().c_str(), PathHelper::GetUsingPath().c_str(),
              PathHelper::GetCurrentVersion().c_str());
  // _exit does not flush stdio, and output to a pipe is buffered: without this the report would be
  // lost.
  std::fflush(stdout);
  _exit(0);
}
// The initializer makes the call before main; in the parent it just yields false.
const bool kReportedAsChild = ReportAsChildIfAsked();

std::string RealExePath() {
  char buffer[PATH_MAX] = {0};
  // readlink adds no terminator, so the string is built from the length returned; failure gives an
  // empty string.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  return n > 0 ? std::string(buffer, n) : std::string();
}

class InstallTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/path_helper_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    root_ = dir;
  }
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

  // Installs a copy of this program as <install>/bin/client and returns the directory "bin".
  std::string Install(const std::string& install) {
    // ASSERT cannot be used in a function that returns a value, so after a failed copy the test
    // goes on and Report returns a placeholder.
    EXPECT_EQ(0, std::system(("mkdir -p '" + install + "/bin'").c_str()));
    const std::string bin = install + "/bin";
    EXPECT_EQ(0, std::system(("cp '" + RealExePath() + "' '" + bin + "/client'").c_str()));
    return bin;
  }

  // Runs the installed copy and returns the value it reported under `name`.
  std::string Report(const std::string& bin, const std::string& name) {
    const std::string command = std::string(kChildSwitch) + "=1 '" + bin + "/client' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
      return "<no child>";
    std::string out;
    char buffer[1024];
    while (fgets(buffer, sizeof(buffer), pipe))
      out += buffer;
    pclose(pipe);
    const std::string key = name + "=";
    const size_t at = out.find(key);
    if (at == std::string::npos)
      return "<missing>";
    return out.substr(at + key.size(), out.find('\n', at) - at - key.size());
  }

  std::string root_;
};

TEST_F(InstallTreeTest, VersionIsTheFirstWordOfTheFileAboveTheExecutable) {
  const std::string bin = Install(root_ + "/app");
  EXPECT_EQ(bin + "/", Report(bin, "exe"));
  // The path already ends in a slash and gains another, so the doubled one is expected.
  EXPECT_EQ(bin + "//", Report(bin, "using"));

  struct Case {
    const char* content;  // null: no file
    const char* version;
  } const cases[] = {
      {nullptr, "1.0.0.1"},     {"2.3.4.5 built today\n", "2.3.4.5"},
      {"\n  7.0.1\n", "7.0.1"}, {"\n", "1.0.0.1"},
      {"", "1.0.0.1"},          {"nightly", "nightly"},  // the form is not checked
  };
  for (const Case& c : cases) {
    const std::string file = root_ + "/app/version";
    // Clears the previous case's file, so that the null case really finds none.
    unlink(file.c_str());
    if (c.content)
      std::ofstream(file) << c.content;
    EXPECT_EQ(c.version, Report(bin, "version")) << (c.content ? c.content : "<none>");
  }
}

TEST_F(InstallTreeTest, LongExecutablePathIsCutAt255Bytes) {
  std::string install = root_;
  // A 28-byte root plus fifteen 15-byte parts gives 253 bytes, and the full path 264. The cut at
  // 255 falls after "/b" of "/bin", so the directory expected is the install directory with its
  // slash, not "bin".
  while (install.size() < 240)
    install += "/deep_directory";
  const std::string bin = Install(install);
  const std::string full = bin + "/client";
  ASSERT_GT(full.size(), 255u);
  const std::string cut = full.substr(0, 255);
  EXPECT_EQ(cut.substr(0, cut.rfind('/') + 1), Report(bin, "exe"));
}

TEST(PathHelperTest, ExePathIsTheDirectoryWithItsSeparator) {
  const std::string exe = RealExePath();
  if (exe.size() > 255)
    GTEST_SKIP() << "build directory path too long for this check";
  EXPECT_EQ(exe.substr(0, exe.rfind('/') + 1), PathHelper::GetExePath());
  EXPECT_EQ(PathHelper::GetExePath() + "/libupdkit.so", PathHelper::GetUpdaterModulePath());
}

// The log handler is a plain function pointer and can capture nothing, so its findings are kept
// here.
std::vector<std::pair<int, std::string>>& VersionLines() {
  static std::vector<std::pair<int, std::string>> lines;
  return lines;
}

bool KeepVersionLine(int severity, const char*, int, size_t message_start, const std::string& text) {
  const std::string message = text.substr(message_start);
  if (message.rfind("ver = ", 0) == 0)
    VersionLines().emplace_back(severity, message);
  // True marks the message as handled, which keeps it from the usual log output.
  return true;
}

// The version found is logged at error level, read or not.
TEST(PathHelperTest, TheVersionFoundIsLoggedAtErrorLevel) {
  VersionLines().clear();
  logging::SetLogMessageHandler(&KeepVersionLine);
  const std::string version = PathHelper::GetCurrentVersion();
  // The handler is global to the process: it is removed before the assertions, which may leave the
  // test early.
  logging::SetLogMessageHandler(nullptr);
  ASSERT_EQ(1u, VersionLines().size());
  EXPECT_EQ(logging::LOG_ERROR, VersionLines()[0].first);
  EXPECT_EQ("ver = " + version + "\n", VersionLines()[0].second);
}

TEST(PathHelperTest, CacheDirectoryComesOnlyFromTheEnvironment) {
  const char* old = getenv("XDG_CACHE_HOME");
  // Copied before setenv, which may invalidate the pointer getenv gave.
  const std::string saved = old ? old : "";
  setenv("XDG_CACHE_HOME", "/var/cache/someone", 1);
  EXPECT_EQ("/var/cache/someone", PathHelper::GetTempDirectory());
  EXPECT_EQ("/var/cache/someone", PathHelper::GetAppCachePath());
  unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ("", PathHelper::GetTempDirectory());
  EXPECT_EQ("", PathHelper::GetAppCachePath());
  if (old)
    setenv("XDG_CACHE_HOME", saved.c_str(), 1);
}

TEST(PathHelperTest, PathServiceDirectories) {
  char cwd[PATH_MAX];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
  EXPECT_EQ(cwd, PathHelper::GetCurrentDirectory());
  EXPECT_EQ(RealExePath(), PathHelper::GetExecutablePath());
  // Without the trailing slash here, unlike GetExePath.
  const std::string exe_dir = RealExePath().substr(0, RealExePath().rfind('/'));
  EXPECT_EQ(exe_dir, PathHelper::GetExecutableDirectory());
  EXPECT_EQ(exe_dir, PathHelper::GetModuleDirectory());
}

TEST(PathHelperTest, AppendAndFileHelpers) {
  EXPECT_EQ("/a/b/c.txt", PathHelper::PathAppend("/a/b", "c.txt"));
  EXPECT_EQ("/a/b/c.txt", PathHelper::PathAppend("/a/b/", "c.txt"));

  char dir[] = "/tmp/path_helper_files_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  const std::string file = PathHelper::PathAppend(dir, "data.bin");
  EXPECT_FALSE(PathHelper::PathExists(file));
  std::string contents = "stale";
  EXPECT_FALSE(PathHelper::ReadFileToString(file, &contents));
  // The explicit length keeps the zero byte, so a read that stops at it would fail the comparison
  // below.
  std::ofstream(file, std::ios::binary) << std::string("x\0y", 3);
  EXPECT_TRUE(PathHelper::PathExists(file));
  EXPECT_TRUE(PathHelper::PathExists(dir));
  ASSERT_TRUE(PathHelper::ReadFileToString(file, &contents));
  EXPECT_EQ(std::string("x\0y", 3), contents);
  std::system((std::string("rm -rf ") + dir).c_str());
}

}  // namespace
}  // namespace utility
