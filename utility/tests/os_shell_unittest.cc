#include "utility/os_shell.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "biz/testing/wait.h"
#include "gtest/gtest.h"
#include "utility/os_shell_internal.h"
#include "utility/process_seam.h"

namespace utility {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class OsShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/os_shell_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
  }
  void TearDown() override { ASSERT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str())); }

  // A stand-in opener that records how many arguments it got and the first one.
  std::string InstallFakeOpener(const std::string& opener_dir) {
    EXPECT_EQ(0, mkdir(opener_dir.c_str(), 0700));
    std::string opener = opener_dir + "/corvel_shell";
    WriteFile(opener,
              "#!/bin/sh\n"
              "printf '%s' \"$#\" > \"" +
                  dir_ +
                  "/argc\"\n"
                  "printf '%s' \"$1\" > \"" +
                  dir_ + "/argv1\"\n");
    EXPECT_EQ(0, chmod(opener.c_str(), 0700));
    return opener;
  }

  std::string dir_;
};

TEST_F(OsShellTest, OpenerGetsPathAsOneBase64ArgumentWhateverThePathHolds) {
  // Injected commands would leave their marker files in the working directory.
  char previous_dir[4096];
  ASSERT_NE(nullptr, getcwd(previous_dir, sizeof(previous_dir)));
  ASSERT_EQ(0, chdir(dir_.c_str()));

  // The opener's own directory carries shell syntax too: nothing may run from it but the opener.
  std::string opener_dir = dir_ + "/in 'st\"all; $(touch pwned1) `touch pwned2`";
  InstallFakeOpener(opener_dir);
  const std::string paths[] = {
      "/home/u/my doc's \"file\".txt",
      "/tmp/a;touch pwned3;b",
      "/tmp/$(touch pwned4)",
      "/tmp/`touch pwned5`\nnext line & | > <",
      "",
  };
  for (const std::string& path : paths) {
    unlink((dir_ + "/argv1").c_str());
    os_shell_internal::RunOpener(opener_dir, path);
    EXPECT_EQ("1", ReadFile(dir_ + "/argc")) << path;
    std::string argument = ReadFile(dir_ + "/argv1");
    EXPECT_EQ(base::Base64Encode(path), argument) << path;
    std::string decoded;
    ASSERT_TRUE(base::Base64Decode(argument, &decoded)) << argument;
    EXPECT_EQ(path, decoded);
  }
  for (const char* marker : {"pwned1", "pwned2", "pwned3", "pwned4", "pwned5"})
    EXPECT_FALSE(Exists(dir_ + "/" + marker)) << marker;
  ASSERT_EQ(0, chdir(previous_dir));
}

// The installed program's directory as the process seam names it.
class ExecutableIn : public ProcessSeam {
 public:
  explicit ExecutableIn(const std::string& dir) : dir_(dir) {}
  std::string ExecutablePath() override { return dir_ + "/vonmirgov"; }
  bool StartDetached(const std::vector<std::string>& argv) override { return RealProcessSeam().StartDetached(argv); }
  void KillSelf() override { ADD_FAILURE() << "KillSelf"; }
  void Sleep(std::chrono::milliseconds) override {}

 private:
  std::string dir_;
};

// What each way of opening hands the opener: a file or address whole, a folder cut after its last "/".
struct OpenCase {
  bool folder;
  std::string path;
  std::string opened;
};
const OpenCase kOpenCases[] = {
    {false, "/home/u/report 1.pdf", "/home/u/report 1.pdf"},
    {false, "https://map.example/regeo?lng=1&lat=2", "https://map.example/regeo?lng=1&lat=2"},
    {true, "/home/u/report 1.pdf", "/home/u/"},
    {true, "report.pdf", "report.pdf"},
};

TEST_F(OsShellTest, OpeningUsesTheOpenerBesideTheRunningProgram) {
  const std::string bin = dir_ + "/bin";
  InstallFakeOpener(bin);
  ExecutableIn seam(bin);
  ProcessSeam* previous = SetProcessSeamForTesting(&seam);
  for (const OpenCase& c : kOpenCases) {
    unlink((dir_ + "/argv1").c_str());
    EXPECT_TRUE(c.folder ? OsShell::ShellOpenForder(c.path) : OsShell::ShellOpenFile(c.path));
    EXPECT_EQ("1", ReadFile(dir_ + "/argc")) << c.path;
    EXPECT_EQ(base::Base64Encode(c.opened), ReadFile(dir_ + "/argv1")) << c.path;
  }
  SetProcessSeamForTesting(previous);
}

// Lines of a file, none when it is not there.
size_t LinesOf(const std::string& path) {
  std::ifstream in(path);
  size_t count = 0;
  for (std::string line; std::getline(in, line);)
    ++count;
  return count;
}

// A desktop that is slow to open keeps no caller waiting: the opener runs on in a session of its own.
TEST_F(OsShellTest, StartingTheOpenerReturnsWhileItRuns) {
  const std::string bin = dir_ + "/bin";
  ASSERT_EQ(0, mkdir(bin.c_str(), 0700));
  const std::string opener = bin + "/corvel_shell";
  WriteFile(opener, "#!/bin/sh\nprintf '%s %s\\n' \"$#\" \"$1\" >> '" + dir_ +
                        "/started'\n"
                        "i=0\nwhile [ ! -e '" +
                        dir_ + "/release' ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i+1)); done\necho >> '" + dir_ +
                        "/ended'\n");
  ASSERT_EQ(0, chmod(opener.c_str(), 0700));
  ExecutableIn seam(bin);
  ProcessSeam* previous = SetProcessSeamForTesting(&seam);
  std::multiset<std::string> expected;
  for (const OpenCase& c : kOpenCases) {
    EXPECT_TRUE(c.folder ? OsShell::ShellStartOpenFolder(c.path) : OsShell::ShellStartOpenFile(c.path));
    expected.insert("1 " + base::Base64Encode(c.opened));
  }
  const size_t count = std::size(kOpenCases);
  EXPECT_TRUE(biz_testing::WaitUntil([&] { return LinesOf(dir_ + "/started") == count; }, std::chrono::minutes(1)));
  // The openers run side by side, so they may write in any order.
  std::istringstream started(ReadFile(dir_ + "/started"));
  std::multiset<std::string> lines;
  for (std::string line; std::getline(started, line);)
    lines.insert(line);
  EXPECT_EQ(expected, lines);
  EXPECT_EQ(0u, LinesOf(dir_ + "/ended"));
  WriteFile(dir_ + "/release", "go");
  EXPECT_TRUE(biz_testing::WaitUntil([&] { return LinesOf(dir_ + "/ended") == count; }, std::chrono::minutes(1)));
  SetProcessSeamForTesting(previous);
  // No opener beside the program: nothing starts, and the caller hears so.
  EXPECT_FALSE(OsShell::ShellStartOpenFile("/definitely/not/opened"));
}

// The address opener is started as the file openers are: the descriptors the client holds without close-on-exec
// (the page engine's sockets, shared memory, storage locks) do not reach it, nor does an address that is not one.
TEST_F(OsShellTest, TheAddressOpenerGetsTheAddressAndNoneOfTheCallersDescriptors) {
  const std::string bin = dir_ + "/bin";
  ASSERT_EQ(0, mkdir(bin.c_str(), 0700));
  // It records its arguments and its process id, then becomes a program that waits to be ended.
  WriteFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + dir_ + "/args'\necho $$ > '" + dir_ +
                                   "/pid.part'\nmv '" + dir_ + "/pid.part' '" + dir_ + "/pid'\nexec sleep 600\n");
  ASSERT_EQ(0, chmod((bin + "/xdg-open").c_str(), 0700));
  const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin + ":" + old_path).c_str(), 1);
  // Held the way the page engine holds its own.
  const int leaked_file = open("/dev/null", O_RDONLY);
  int leaked_pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, leaked_pair));
  ASSERT_GE(leaked_file, 0);

  for (const char* refused : {"file:///etc/passwd", "-h", "javascript:alert(1)", ""})
    EXPECT_FALSE(OsShell::ShellStartOpenUrl(refused)) << refused;
  EXPECT_FALSE(Exists(dir_ + "/args"));
  const std::string url = "https://example.test/policy?a=1&b=$(id) x";
  EXPECT_TRUE(OsShell::ShellStartOpenUrl(url));
  setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return Exists(dir_ + "/pid"); }, std::chrono::minutes(1)));
  const std::string pid = ReadFile(dir_ + "/pid").substr(0, ReadFile(dir_ + "/pid").find('\n'));
  const std::string proc = "/proc/" + pid;
  // Once it runs the waiting program, what it holds is what the start gave it.
  char sleeper[PATH_MAX] = {};
  ASSERT_TRUE(biz_testing::WaitUntil(
      [&] {
        const ssize_t length = readlink((proc + "/exe").c_str(), sleeper, sizeof(sleeper) - 1);
        return length > 0 && std::string(sleeper, length).find("sleep") != std::string::npos;
      },
      std::chrono::minutes(1)));
  // The loader opens and closes the waiting program's libraries after the exec: a descriptor handed over by the
  // start never closes, one of the loader's soon does.
  std::set<std::string> held;
  const auto only_standard = [&] {
    held.clear();
    if (DIR* fds = opendir((proc + "/fd").c_str())) {
      while (dirent* entry = readdir(fds)) {
        if (entry->d_name[0] != '.')
          held.insert(entry->d_name);
      }
      closedir(fds);
    }
    return held == std::set<std::string>{"0", "1", "2"};
  };
  biz_testing::WaitUntil(only_standard, std::chrono::seconds(30));
  EXPECT_EQ((std::set<std::string>{"0", "1", "2"}), held);
  EXPECT_EQ("1|" + url + "|", ReadFile(dir_ + "/args"));
  EXPECT_EQ(0, kill(std::stoi(pid), SIGKILL));
  close(leaked_file);
  close(leaked_pair[0]);
  close(leaked_pair[1]);
}

TEST_F(OsShellTest, MissingOpenerIsAbsorbed) {
  os_shell_internal::RunOpener(dir_ + "/nowhere", "/tmp/x");
  EXPECT_TRUE(OsShell::ShellOpenFile("/definitely/not/opened"));  // no opener beside the test program
}

TEST_F(OsShellTest, RunAndWaitReportsExitStatusAndStartFailure) {
  int status = os_shell_internal::RunAndWait({"/bin/sh", "-c", "exit 7"});
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(7, WEXITSTATUS(status));
  EXPECT_EQ(-1, os_shell_internal::RunAndWait({dir_ + "/missing"}));
  EXPECT_EQ(-1, os_shell_internal::RunAndWait({}));
}

TEST_F(OsShellTest, CopyFileCopiesEveryByte) {
  std::string content;
  for (int i = 0; i < 5000; ++i)
    content.push_back(static_cast<char>(i * 7));
  for (size_t size : {size_t(0), size_t(1), size_t(1024), size_t(1025), content.size()}) {
    WriteFile(dir_ + "/src", content.substr(0, size));
    WriteFile(dir_ + "/dest", "old content");
    EXPECT_TRUE(OsShell::ShellCopyFile(dir_ + "/src", dir_ + "/dest")) << size;
    EXPECT_EQ(content.substr(0, size), ReadFile(dir_ + "/dest")) << size;
  }
}

TEST_F(OsShellTest, CopyFileWithMissingSourceKeepsDestination) {
  WriteFile(dir_ + "/dest", "keep me");
  EXPECT_FALSE(OsShell::ShellCopyFile(dir_ + "/missing", dir_ + "/dest"));
  EXPECT_EQ("keep me", ReadFile(dir_ + "/dest"));
  EXPECT_FALSE(OsShell::ShellCopyFile(dir_ + "/missing", dir_ + "/new"));
  EXPECT_FALSE(Exists(dir_ + "/new"));
}

// The names in `dir`, sorted.
std::vector<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* listed = opendir(dir.c_str())) {
    while (const dirent* entry = readdir(listed)) {
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
        names.insert(entry->d_name);
    }
    closedir(listed);
  }
  return std::vector<std::string>(names.begin(), names.end());
}

TEST_F(OsShellTest, CopyFileReportsWriteFailures) {
  WriteFile(dir_ + "/src", std::string(3000, 'x'));
  EXPECT_FALSE(OsShell::ShellCopyFile(dir_ + "/src", "/dev/full"));
  EXPECT_FALSE(OsShell::ShellCopyFile(dir_ + "/src", dir_ + "/no/such/dir/dest"));
  EXPECT_FALSE(OsShell::ShellCopyFile(dir_, dir_ + "/from_dir"));  // a directory does not read
  EXPECT_TRUE(Exists("/dev/full"));
  EXPECT_EQ(NamesIn(dir_), (std::vector<std::string>{"src"}));
}

// A copy replaces its destination only once whole, and never writes into it: a reader holding the old file keeps
// what it had, a copy that fails midway (the file-size limit reached) leaves the destination as it was or absent,
// and nothing is left beside it.
TEST_F(OsShellTest, CopyFileReplacesTheDestinationWholeOrLeavesItAsItWas) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string content(64 * 1024, 'n');
  WriteFile(dir_ + "/src", content);
  const struct {
    const char* name;
    bool existed;
    bool fails_midway;
  } kCases[] = {
      {"over a file", true, false},
      {"new", false, false},
      {"over a file, failing midway", true, true},
      {"new, failing midway", false, true},
  };
  int made = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir_ + "/dest-" + std::to_string(++made);
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    const std::string dest = folder + "/picture.png";
    if (c.existed)
      WriteFile(dest, "the old bytes");
    std::ifstream held(dest, std::ios::binary);
    if (c.fails_midway) {
      // In a child of its own: the limit is the process's.
      const auto copy_at_limit = [this, &dest] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = 16 * 1024;
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(OsShell::ShellCopyFile(dir_ + "/src", dest) ? 1 : 0);
      };
      EXPECT_EXIT(copy_at_limit(), testing::ExitedWithCode(0), "");
    } else {
      EXPECT_TRUE(OsShell::ShellCopyFile(dir_ + "/src", dest));
    }
    if (c.existed) {
      EXPECT_EQ("the old bytes", std::string(std::istreambuf_iterator<char>(held), std::istreambuf_iterator<char>()));
    }
    EXPECT_EQ(c.fails_midway ? (c.existed ? "the old bytes" : "") : content, ReadFile(dest));
    EXPECT_EQ(NamesIn(folder),
              c.fails_midway && !c.existed ? std::vector<std::string>{} : std::vector<std::string>{"picture.png"});
  }
}

// The copy is written beside the destination under a short name of its own, so that a name as long as the file
// system allows still copies; the copy has the mode the umask gives any new file.
TEST_F(OsShellTest, ACopyMayHaveTheLongestNameAndTakesTheUmasksMode) {
  std::string chinese;
  while (chinese.size() < 249)
    chinese += "\xe6\x96\x87";  // a Chinese character, 3 bytes
  WriteFile(dir_ + "/src", "copied bytes");
  const mode_t earlier = umask(022);
  const mode_t masks[] = {022, 027, 077};
  for (size_t i = 0; i < sizeof(masks) / sizeof(masks[0]); ++i) {
    umask(masks[i]);
    const std::string name = chinese + static_cast<char>('a' + i);
    ASSERT_EQ(250u, name.size());
    const std::string dest = dir_ + "/" + name;
    EXPECT_TRUE(OsShell::ShellCopyFile(dir_ + "/src", dest)) << masks[i];
    EXPECT_EQ("copied bytes", ReadFile(dest)) << masks[i];
    struct stat info = {};
    EXPECT_EQ(0, stat(dest.c_str(), &info));
    EXPECT_EQ(0666 & ~masks[i], info.st_mode & 0777) << masks[i];
    EXPECT_EQ(0, unlink(dest.c_str()));
  }
  umask(earlier);
  EXPECT_EQ(NamesIn(dir_), (std::vector<std::string>{"src"}));
}

TEST_F(OsShellTest, CopyFileOntoItselfKeepsContent) {
  WriteFile(dir_ + "/same", "content");
  EXPECT_FALSE(OsShell::ShellCopyFile(dir_ + "/same", dir_ + "/./same"));
  EXPECT_EQ("content", ReadFile(dir_ + "/same"));
}

TEST_F(OsShellTest, DeleteFileReportsOutcome) {
  WriteFile(dir_ + "/f", "x");
  EXPECT_TRUE(OsShell::ShellDeleteFile(dir_ + "/f"));
  EXPECT_FALSE(Exists(dir_ + "/f"));
  EXPECT_FALSE(OsShell::ShellDeleteFile(dir_ + "/f"));
}

TEST(OsShellHelpersTest, DirectoryOfPath) {
  EXPECT_EQ("/opt/app", os_shell_internal::DirectoryOf("/opt/app/vonmir_launcher"));
  EXPECT_EQ("", os_shell_internal::DirectoryOf("/launcher"));
  EXPECT_EQ("", os_shell_internal::DirectoryOf("launcher"));
  std::string exe;
  ASSERT_TRUE(os_shell_internal::ReadExecutablePath(&exe));
  EXPECT_EQ('/', exe[0]);
}

TEST(OsShellHelpersTest, MachineCodes) {
  EXPECT_EQ("amd64", os_shell_internal::MachineCodeFor("x86_64"));
  EXPECT_EQ("arm64", os_shell_internal::MachineCodeFor("aarch64"));
  EXPECT_EQ("mips64el", os_shell_internal::MachineCodeFor("mips64"));
  EXPECT_EQ("loongarch64", os_shell_internal::MachineCodeFor("loongarch64"));
#if defined(__x86_64__)
  EXPECT_EQ("amd64", OsShell::GetCurrentMachineCode());
#endif
}

TEST(OsShellHelpersTest, OsReleaseValues) {
  const std::string release = "ID=uos\nNAME=\"UOS\"\nVERSION_ID=\"20\"\nVERSION=\"20\"\n";
  EXPECT_EQ("uos", os_shell_internal::OsReleaseValue(release, "ID"));
  EXPECT_EQ("\"20\"", os_shell_internal::OsReleaseValue(release, "VERSION_ID"));
  EXPECT_EQ("", os_shell_internal::OsReleaseValue(release, "BUILD_ID"));
  EXPECT_EQ("kylin", os_shell_internal::OsReleaseValue("NAME=K\nID=kylin", "ID"));
  EXPECT_EQ("", os_shell_internal::OsReleaseValue("", "ID"));

  OsInfo info;
  ASSERT_TRUE(OsShell::GetOsInfo(info));
  EXPECT_EQ(OsShell::GetCurrentOsName(), info.name);
  EXPECT_FALSE(info.name.empty());
  EXPECT_EQ(std::string::npos, info.version.find('"'));
}

TEST(OsShellHelpersTest, ExecCollectsWholeOutput) {
  EXPECT_EQ("hi\n", exec("echo hi"));
  std::string long_line(1000, 'a');
  EXPECT_EQ(long_line + "\nend\n", exec(("printf '%s\\nend\\n' " + long_line).c_str()));
  EXPECT_EQ("", exec("true"));
}

TEST(OsShellHelpersTest, TrimRemovesRunsOnBothSides) {
  EXPECT_EQ("20", TrimLeftAndRight("\"\"20\"", '"'));
  EXPECT_EQ("a b", TrimLeftAndRight("  a b ", ' '));
  EXPECT_EQ("", TrimLeftAndRight("xxx", 'x'));
}

void CountSignal(int) {}

TEST(OsShellHelpersTest, PoxSystemGivesStatusAndRestoresChildHandler) {
  struct sigaction mine = {};
  struct sigaction saved = {};
  mine.sa_handler = &CountSignal;
  sigemptyset(&mine.sa_mask);
  ASSERT_EQ(0, sigaction(SIGCHLD, &mine, &saved));

  int result = pox_system("exit 3");
  ASSERT_TRUE(WIFEXITED(result));
  EXPECT_EQ(3, WEXITSTATUS(result));
  struct sigaction now = {};
  ASSERT_EQ(0, sigaction(SIGCHLD, nullptr, &now));
  EXPECT_EQ(&CountSignal, now.sa_handler);

  sigaction(SIGCHLD, &saved, nullptr);
}

}  // namespace
}  // namespace utility
