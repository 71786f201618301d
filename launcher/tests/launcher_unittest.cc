// The launcher as a real process, copied into an installation of its own beside recording libraries: which
// library it loads, what that library's RunMain receives, and how the process ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/launcher_log.h"
#include "testing/child_program.h"
#include "utility/process_runner.h"

namespace {

namespace fs = std::filesystem;

// A line end at the very end adds no entry, but an empty line within does: "a\n\n" gives "a" and
// "".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The temporary stream is destroyed at the end of the statement, so the content is flushed and the
// file closed before a launcher is started to read it.
void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Standard output of a tool run over one file.
std::string ToolOutput(const std::vector<std::string>& argv) {
  // mkstemp writes the chosen name over the X's, so this has to be a writable array.
  char path[] = "/tmp/launcher_tool_XXXXXX";
  const int fd = mkstemp(path);
  close(fd);
  const std::string command_out = path;
  // The shell takes the first word after the script as $0 and the rest as $@, so the tool and its
  // arguments reach it unsplit, whatever characters they hold. Only the output path is pasted into
  // the script.
  std::vector<std::string> shell = {"/bin/sh", "-c", "\"$0\" \"$@\" > " + command_out};
  shell.insert(shell.end(), argv.begin(), argv.end());
  utility::RunProcess(shell);
  const std::string out = testing_child::ReadWhole(command_out);
  unlink(path);
  return out;
}

// Gives each test a fresh installation: the launcher and both recording libraries in bin_, with
// the record file and the version file one level up in root_. Tests change that tree, call Launch,
// then compare what Record returns.
class LauncherTest : public ::testing::Test {
 protected:
  // No version file is written here, so a test that needs a certain version writes its own.
  void SetUp() override {
    char dir[] = "/tmp/launcher_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    root_ = dir;
    bin_ = root_ + "/bin";
    fs::create_directories(bin_);
    launcher_ = bin_ + "/vonmir_launcher";
    fs::copy_file(LAUNCHER_PROGRAM, launcher_);
    fs::copy_file(RECORDING_CORE, bin_ + "/vonmircore.so");
    fs::copy_file(RECORDING_CLEANER, bin_ + "/corvel_cleaner.so");
    record_ = root_ + "/record.txt";
  }
  // The error_code overload keeps a failed removal from throwing out of the teardown.
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The launcher's own path goes first as argv[0], so the library sees one argument more than
  // `args` holds. The child starts in root_, not in bin_ where the libraries lie.
  testing_child::Finished Launch(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {launcher_};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing_child::Run(launcher_, argv, {{"LAUNCHER_RECORD", record_}}, root_);
  }
  // The order is fixed by the recording library: [0] library, [1] version, [2] argc, then one
  // entry for each argument.
  std::vector<std::string> Record() const { return Lines(testing_child::ReadWhole(record_)); }

  std::string root_;
  std::string bin_;
  std::string launcher_;
  std::string record_;
};

// The switch counts at any position, but only as a whole argument: "--type=cleaner2", a link
// containing it and "--type=cleaner --restart" passed as one argument all load the client.
TEST_F(LauncherTest, CleanerOnlyForTheWholeSwitch) {
  WriteFile(root_ + "/version", "3.4.5\n");
  struct Case {
    std::vector<std::string> args;
    const char* library;
  } cases[] = {
      {{}, "core"},
      {{"--type=renderer", "--lang=zh"}, "core"},
      {{"--type=cleaner", "--restart"}, "cleaner"},
      {{"--restart", "--type=cleaner", "--clean-cache", "--dir=vonmirgov"}, "cleaner"},
      {{"--type=cleaner2"}, "core"},
      {{"vonmirgov://vonmirclient/open?x=--type=cleaner"}, "core"},
      {{"a b", "--type=cleaner --restart"}, "core"},
  };
  for (const Case& c : cases) {
    // Without this, a launch that recorded nothing could pass on the lines of the case before.
    std::remove(record_.c_str());
    testing_child::Finished run = Launch(c.args);
    ASSERT_TRUE(run.ran);
    // The recording RunMain returns 5, so 0 also shows that its result is not passed on.
    EXPECT_EQ(0, run.exit_code) << c.args.size() << run.err;
    // For {"a b", "--type=cleaner --restart"} this expects argc=3: the launcher's path and two
    // arguments, their spaces intact.
    std::vector<std::string> expected = {std::string("library=") + c.library, "version=3.4.5",
                                         "argc=" + std::to_string(c.args.size() + 1), launcher_};
    expected.insert(expected.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(expected, Record());
  }
}

TEST_F(LauncherTest, NoArgumentsAtAllLoadsTheClient) {
  // Bypasses Launch, which would put the launcher's path in argv[0].
  testing_child::Finished run = testing_child::Run(launcher_, {}, {{"LAUNCHER_RECORD", record_}}, root_);
  ASSERT_TRUE(run.ran);
  EXPECT_EQ(0, run.exit_code) << run.err;
  std::vector<std::string> record = Record();
  ASSERT_GE(record.size(), 3u);
  EXPECT_EQ("library=core", record[0]);
  // The kernel may hand the program one empty argument where it got none.
  EXPECT_TRUE(record[2] == "argc=0" || (record[2] == "argc=1" && record.size() == 4 && record[3].empty())) << record[2];
}

TEST_F(LauncherTest, VersionIsTheFirstWordOfTheFileAboveTheDirectory) {
  struct Case {
    const char* content;  // nullptr: no file
    const char* version;
  } cases[] = {
      {"2.1.0 beta\n", "2.1.0"}, {"  \n\n 2.1.0\nnext", "2.1.0"}, {"", "1.0.0.1"}, {" \n\t\n", "1.0.0.1"},
      {nullptr, "1.0.0.1"},
  };
  for (const Case& c : cases) {
    // Clears the previous case's file, so that the nullptr case really runs without one.
    std::remove((root_ + "/version").c_str());
    if (c.content)
      WriteFile(root_ + "/version", c.content);
    testing_child::Finished run = Launch({"--flag"});
    EXPECT_EQ(0, run.exit_code) << run.err;
    std::vector<std::string> record = Record();
    ASSERT_GE(record.size(), 2u);
    EXPECT_EQ(std::string("version=") + c.version, record[1]) << (c.content ? c.content : "(no file)");
  }
}

TEST_F(LauncherTest, LoadFailuresEndWithStatusOneAndTheLoaderMessage) {
  // The client library stays in place, so a fallback to it would leave a record file behind.
  std::remove((bin_ + "/corvel_cleaner.so").c_str());
  testing_child::Finished missing = Launch({"--type=cleaner"});
  EXPECT_EQ(1, missing.exit_code);
  // The loader's message and a line end, on standard output.
  EXPECT_NE(std::string::npos, missing.out.find("corvel_cleaner.so")) << missing.out;
  // The 0 stands in for an empty output, on which back() must not be called; the check then fails
  // as it should.
  EXPECT_EQ('\n', missing.out.empty() ? 0 : missing.out.back());
  // No fallback to the other library.
  EXPECT_FALSE(fs::exists(record_));

  // This library loads but exports no RunMain, so the launch gets past dlopen and ends at the
  // symbol lookup. copy_file would throw on the existing target without the overwrite option.
  fs::copy_file(RECORDING_NO_ENTRY, bin_ + "/vonmircore.so", fs::copy_options::overwrite_existing);
  testing_child::Finished no_entry = Launch({});
  EXPECT_EQ(1, no_entry.exit_code);
  // A missing entry is not reported (the lines on standard error are the missing version file's).
  EXPECT_EQ("", no_entry.out);
  EXPECT_EQ(std::string::npos, no_entry.err.find("RunMain")) << no_entry.err;
  EXPECT_FALSE(fs::exists(record_));
}

TEST_F(LauncherTest, LibraryComesFromTheLaunchersDirectoryNotTheWorkingDirectory) {
  // A planted client library in the working directory is never loaded.
  fs::copy_file(RECORDING_CLEANER, root_ + "/vonmircore.so");
  // The planted file is the recording cleaner under the client's name, so loading it would show as
  // "library=cleaner".
  testing_child::Finished run = Launch({});
  EXPECT_EQ(0, run.exit_code) << run.err;
  std::vector<std::string> record = Record();
  ASSERT_FALSE(record.empty());
  EXPECT_EQ("library=core", record[0]);
}

// $ORIGIN is expanded by the loader to the directory of the program itself, so the installation
// can be moved. The match includes readelf's column spacing.
TEST(LauncherBinaryTest, SearchesItsOwnDirectoryAndNeedsNoClientLibraries) {
  const std::string dynamic = ToolOutput({"readelf", "-d", LAUNCHER_PROGRAM});
  EXPECT_NE(std::string::npos, dynamic.find("(RUNPATH)            Library runpath: [$ORIGIN]")) << dynamic;
  EXPECT_EQ(std::string::npos, dynamic.find("(RPATH)")) << dynamic;
  for (const char* forbidden : {"vonmircore", "pylor", "qtk_cipher", "davidi", "Qt5"})
    EXPECT_EQ(std::string::npos, dynamic.find(forbidden)) << forbidden;
}

#ifdef CLIENT_LIBRARY_HAS_ENTRY
TEST(LauncherBinaryTest, ClientLibraryExportsRunMain) {
  // T marks a defined global function in nm's listing; the line end in the pattern rules out
  // longer names that begin with RunMain.
  const std::string symbols = ToolOutput({"nm", "-D", "--defined-only", CLIENT_LIBRARY});
  EXPECT_NE(std::string::npos, symbols.find(" T RunMain\n")) << symbols.size();
}
#endif

// Date parts are padded in the file name (7 becomes 07), time parts in the line are not (10:9:3).
// tm_year counts from 1900 and tm_mon from 0.
TEST(LauncherTraceTest, TraceNamesTheDayAndTimesWithoutPadding) {
  std::tm when = {};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 0;
  when.tm_mday = 7;
  when.tm_hour = 10;
  when.tm_min = 9;
  when.tm_sec = 3;
  EXPECT_EQ("/d/cef_debug_2026_01_07.log", launcher_log::FilePath("/d/", when));
  EXPECT_EQ("[42 10:9:3] hello\n", launcher_log::Line(42, when, "hello"));
}

TEST(LauncherTraceTest, TracedLauncherWritesTheStartTrace) {
  std::error_code ignored;
  // The trace appends, so files left by an earlier run would upset both the file count and the
  // line count below.
  fs::remove_all(LAUNCHER_TRACE_DIR, ignored);
  fs::create_directories(LAUNCHER_TRACE_DIR);
  // "traced" is argv[0] here, which is why argc is 3 and the first traced argument is not the
  // program's path.
  testing_child::Finished run = testing_child::Run(LAUNCHER_TRACED_PROGRAM, {"traced", "--type=renderer", "two words"});
  // Nothing beside it to load: the trace comes first all the same.
  EXPECT_EQ(1, run.exit_code);
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(LAUNCHER_TRACE_DIR))
    files.push_back(entry.path().filename().string());
  ASSERT_EQ(1u, files.size());
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(0u, files[0].rfind("cef_debug_", 0)) << files[0];
  struct stat info;
  // The directory and name are joined without a slash, so LAUNCHER_TRACE_DIR must end in one.
  ASSERT_EQ(0, stat((std::string(LAUNCHER_TRACE_DIR) + files[0]).c_str(), &info));
  // fopen asks for 0666, and the trace's mask of 077 leaves 0600.
  EXPECT_EQ(0600u, info.st_mode & 0777);

  // The " s = " line is expected twice because the first argument after the program name is
  // exactly "--type=renderer"; another first argument is traced once.
  const std::vector<std::string> texts = {std::string(33, '='),   "argc = 3",
                                          " argc[0] = traced",    " argc[1] = --type=renderer",
                                          " argc[2] = two words", " s = --type=renderer",
                                          " s = --type=renderer", " " + std::string(33, '-')};
  std::vector<std::string> lines = Lines(testing_child::ReadWhole(std::string(LAUNCHER_TRACE_DIR) + files[0]));
  ASSERT_EQ(texts.size(), lines.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    // The stamp holds no "] " before its own end, so the first match closes it, and the text
    // starts two characters on.
    const size_t close = lines[i].find("] ");
    ASSERT_NE(std::string::npos, close) << lines[i];
    // The stamp must carry the child's process id, not the test's.
    EXPECT_EQ(0u, lines[i].rfind("[" + std::to_string(run.pid) + " ", 0)) << lines[i];
    EXPECT_EQ(texts[i], lines[i].substr(close + 2));
  }
  // Standard output carries the same lines, then the loader's message of the failed load.
  const std::string trace = testing_child::ReadWhole(std::string(LAUNCHER_TRACE_DIR) + files[0]);
  // The search for the library's name starts after the trace, which proves the order as well as
  // the presence of the message.
  ASSERT_EQ(0u, run.out.rfind(trace, 0)) << run.out;
  EXPECT_NE(std::string::npos, run.out.find("vonmircore.so", trace.size())) << run.out;
  fs::remove_all(LAUNCHER_TRACE_DIR, ignored);
}

}  // namespace
