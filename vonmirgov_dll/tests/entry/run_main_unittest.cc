// The entry in real processes: sub-process roles, a start-up that fails, and a whole start on an X server that
// pumps the web runtime from the Qt loop and shuts down in order.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cef/testing/xvfb_environment.h"
#include "testing/child_program.h"

namespace {

namespace fs = std::filesystem;

// The initialiser registers the X server environment before main starts the tests. googletest
// takes ownership of the object and deletes it, so nothing here may free it; the constant only
// gives the call a place at namespace scope.
const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

// Splits a child's captured output. Blank lines inside the text are kept, but a closing newline
// adds no extra entry: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Compares whole lines, not parts. A check for "version " therefore passes only when nothing
// follows the blank, and "returned 0" is not satisfied by a longer line.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Returns the remainder of each matching line in output order, so comparing the result with a list
// checks order, repeats and gaps at once. "step lock released" with the prefix "step " gives "lock
// released". A line shorter than the prefix simply does not match.
std::vector<std::string> WithPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.compare(0, prefix.size(), prefix) == 0)
      out.push_back(line.substr(prefix.size()));
  }
  return out;
}

void CopyFile(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// A home, a private runtime directory and, on request, an installation of the shipped resources whose servers
// are all on loopback, where nothing listens.
class RunMainTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/run_main_XXXXXX";
    // mkdtemp writes the chosen name into its argument, which is why the pattern is a writable
    // array and is read back only afterwards.
    ASSERT_NE(nullptr, mkdtemp(pattern));
    root_ = pattern;
    for (const char* dir : {"home", "runtime", "install"})
      fs::create_directories(root_ / dir);
    // The single-instance step turns down a runtime directory that is open to others and falls
    // back to a folder of the user's own under /tmp. Without this mode, the lock and socket would
    // land there and the checks on the runtime directory would look in the wrong place.
    chmod((root_ / "runtime").c_str(), 0700);
  }
  void TearDown() override { fs::remove_all(root_); }

  void Install() {
    const fs::path shipped = fs::path(VONMIR_SOURCE_DIR) / "resources";
    const fs::path resources = root_ / "install" / "resources";
    CopyFile(shipped / "app.json", root_ / "install" / "app.json");
    // This copy also creates the resources directory, which the recursive font copy and the
    // writing of general.ini below need to find in place.
    CopyFile(shipped / "i18n" / "zh_CN.json", resources / "i18n" / "zh_CN.json");
    fs::copy(shipped / "fonts", resources / "fonts", fs::copy_options::recursive);
    std::ifstream in(shipped / "general.ini");
    std::ostringstream ini;
    for (std::string line; std::getline(in, line);) {
      const size_t example = line.find(".vonmirgov.example");
      const size_t equals = line.find('=');
      // Replaces just the host, from after "://" or, without a scheme, from after the equals sign,
      // up to the end of the example domain. For "host=a.vonmirgov.example:80" the equals sign is
      // at 4 and the match at 6, so 19 characters from 5 on are replaced and ":80" stays. Other
      // lines are copied as they are.
      if (example != std::string::npos && equals != std::string::npos) {
        const size_t scheme = line.find("://", equals);
        const size_t host_start = scheme == std::string::npos ? equals + 1 : scheme + 3;
        line.replace(host_start, example + std::string(".vonmirgov.example").size() - host_start, "127.0.0.1");
      }
      ini << line << "\n";
    }
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // child is started.
    std::ofstream(resources / "general.ini") << ini.str();
  }

  // Starts the test program in its own process with the fixture's directories. emplace leaves a
  // key that is already there alone, so a value passed by the test wins: QT_QPA_PLATFORM given as
  // "xcb" is not replaced by "offscreen".
  testing_child::Finished Run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
    env.emplace("HOME", (root_ / "home").string());
    env.emplace("XDG_RUNTIME_DIR", (root_ / "runtime").string());
    env.emplace("RUN_MAIN_INSTALL", (root_ / "install").string());
    env.emplace("QT_QPA_PLATFORM", "offscreen");
    std::vector<std::string> argv = {RUN_MAIN_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing_child::Run(RUN_MAIN_PROGRAM, argv, env);
  }

  bool RuntimeDirEmpty() const { return fs::is_empty(root_ / "runtime"); }

  fs::path root_;
};

// The steps of a whole run, from the event loop to the end of the shutdown.
const std::vector<std::string> kOrderedShutdown = {
    "event loop",
    "IPC server stopped",
    "ExitInstance",
    "runtime shut down",
    "message loop deleted",
    "main context deleted",
    "crash handler removed",
    "lock released",
    "Qt application destroyed",
};

const char* const kRoleLines[] = {"Before Enable High DPI Support", "Before Create a ClientApp of the correct type",
                                  "Before CefExecuteProcess"};

TEST_F(RunMainTest, SubProcessRolesGoToTheRuntimeAndReturnBeforeQt) {
  const struct {
    const char* type;
    const char* version;  // what the render side keeps
  } kCases[] = {
      {"--type=renderer", "2.5.0.7"},
      {"--type=zygote", "2.5.0.7"},
      {"--type=gpu-process", ""},
      {"--type=utility", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.type);
    // All four roles are given the same version, so an empty one in the output comes from the role
    // and not from a missing input.
    testing_child::Finished run = Run({c.type, "--lang=zh-CN"}, {{"RUN_MAIN_VERSION", "2.5.0.7"}});
    ASSERT_EQ(0, run.exit_code) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    std::vector<std::string> expected(std::begin(kRoleLines), std::end(kRoleLines));
    expected.push_back("returned 0");
    expected.push_back(std::string("version ") + c.version);
    // Must stop the test on failure: with fewer lines than expected, the iterator range below
    // would run past the end of the vector.
    ASSERT_LE(expected.size(), lines.size()) << run.out;
    EXPECT_EQ(expected, std::vector<std::string>(lines.begin(), lines.begin() + expected.size())) << run.out;
    EXPECT_TRUE(Has(lines, "runtime settings given 0")) << run.out;
    // Neither the lock file nor the IPC socket: the single-instance step never ran.
    EXPECT_TRUE(RuntimeDirEmpty());
  }
}

// Calls the launcher directly instead of through Run(), so the variables meant for the test
// program are not added. The output is compared as a whole: the launcher may print nothing beyond
// the three role lines.
TEST_F(RunMainTest, LauncherReachesTheClientLibrarysEntry) {
  std::map<std::string, std::string> env = {{"HOME", (root_ / "home").string()},
                                            {"XDG_RUNTIME_DIR", (root_ / "runtime").string()}};
  testing_child::Finished run = testing_child::Run(LAUNCHER_PROGRAM, {LAUNCHER_PROGRAM, "--type=renderer"}, env);
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ(std::vector<std::string>(std::begin(kRoleLines), std::end(kRoleLines)), Lines(run.out)) << run.err;
  EXPECT_TRUE(RuntimeDirEmpty());
}

// The argument counts as an auto start only when it equals "-autostart" exactly. The same text
// inside a link, or as part of a longer option such as "-autostart-x", leaves the flag at 0.
TEST_F(RunMainTest, FailedStartUpReturnsMinusOneWithTheLockFreeAndTheRuntimeUntouched) {
  // Nothing installed: the business layer finds no configuration.
  const struct {
    std::vector<std::string> args;
    const char* auto_start;
  } kCases[] = {
      {{}, "b_auto_start 0"},
      {{"-autostart"}, "b_auto_start 1"},
      {{"vonmirgov://open?x=-autostart"}, "b_auto_start 0"},
      {{"--no-autostart-here", "-autostart-x"}, "b_auto_start 0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    testing_child::Finished run = Run(c.args);
    // The test program reports the entry's result as a printed line, so its own exit code is 0
    // even though the entry returned -1.
    ASSERT_EQ(0, run.exit_code) << run.out << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    EXPECT_TRUE(Has(lines, c.auto_start)) << run.out;
    EXPECT_TRUE(Has(lines, "returned -1")) << run.out;
    EXPECT_FALSE(Has(lines, "After VonmirApplication InitInstance")) << run.out;
    // The first step of a whole run is "event loop", so an empty list shows that the start failed
    // before the loop was entered.
    EXPECT_TRUE(WithPrefix(lines, "step ").empty()) << run.out;
    EXPECT_TRUE(Has(lines, "runtime settings given 0")) << run.out;
    EXPECT_TRUE(Has(lines, "lock free 1")) << run.out;
    // The lock was taken: its file stays, and the server's socket is gone with the server.
    EXPECT_TRUE(fs::exists(root_ / "runtime" / "vonmirgov"));
  }
}

TEST_F(RunMainTest, WholeStartShowsTheLoginWindowPumpsTheRuntimeAndShutsDownInOrder) {
  Install();
  testing_child::Finished run = Run(
      {},
      {{"QT_QPA_PLATFORM", "xcb"}, {"RUN_MAIN_QUIT", "1"}, {"DISPLAY", cef_testing::XvfbEnvironment::display_name()}});
  ASSERT_EQ(0, run.exit_code) << run.out << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  const std::vector<std::string> traces = {
      "Before Enable High DPI Support",
      "Before Create a ClientApp of the correct type",
      "Before CefExecuteProcess",
      "b_auto_start 0",
      "After VonmirApplication InitInstance",
      "After messageLoopReset",
  };
  // Keeps only the lines that are known traces, in the order printed. Other output may come
  // between them, but a trace that is missing, repeated or out of order makes the comparison fail.
  std::vector<std::string> seen;
  for (const std::string& line : lines) {
    if (std::find(traces.begin(), traces.end(), line) != traces.end())
      seen.push_back(line);
  }
  EXPECT_EQ(traces, seen) << run.out;
  EXPECT_TRUE(Has(lines, "login window visible")) << run.out;
  EXPECT_TRUE(Has(lines, "page SDK described 1")) << run.out;

  const std::vector<std::string> pumps = WithPrefix(lines, "pumps ");
  // Has to hold before pumps[0] is read, and also checks that the count is reported once.
  ASSERT_EQ(1u, pumps.size()) << run.out;
  EXPECT_GT(std::stoul(pumps[0]), 0u);

  EXPECT_EQ(kOrderedShutdown, WithPrefix(lines, "step ")) << run.out;
  EXPECT_TRUE(Has(lines, "returned 0")) << run.out;
  EXPECT_TRUE(Has(lines, "version ")) << run.out;
  EXPECT_TRUE(Has(lines, "runtime settings given 1")) << run.out;
  EXPECT_TRUE(Has(lines, "lock free 1")) << run.out;
}

// The Qt loop sleeps while the runtime has nothing to do; a task posted to the runtime's UI thread from another
// thread wakes it and runs on the main thread, in posting order, a delayed one when due.
TEST_F(RunMainTest, IdleLoopSleepsAndATaskPostedFromAnotherThreadWakesIt) {
  Install();
  testing_child::Finished run = Run({}, {{"QT_QPA_PLATFORM", "xcb"},
                                         {"RUN_MAIN_POST_WHILE_IDLE", "1"},
                                         {"DISPLAY", cef_testing::XvfbEnvironment::display_name()}});
  ASSERT_EQ(0, run.exit_code) << run.out << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  EXPECT_TRUE(Has(lines, "loop slept 1")) << run.out;
  // The numbers give the posting order and the final 1 the main-thread check. The outer
  // parentheses keep the commas of the braced list from being taken as macro argument separators.
  EXPECT_EQ((std::vector<std::string>{"1 on the UI thread 1", "2 on the UI thread 1", "3 on the UI thread 1"}),
            WithPrefix(lines, "task "))
      << run.out;
  EXPECT_EQ(kOrderedShutdown, WithPrefix(lines, "step ")) << run.out;
}

TEST_F(RunMainTest, TerminationSignalEndsTheClientInOrderWithTheLockReleased) {
  Install();
  // Both children use the same installation and runtime directory, so the SIGTERM run also needs
  // the SIGINT run to have left the lock free.
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    testing_child::Finished run = Run({}, {{"QT_QPA_PLATFORM", "xcb"},
                                           {"RUN_MAIN_SIGNAL", std::to_string(signal)},
                                           {"DISPLAY", cef_testing::XvfbEnvironment::display_name()}});
    ASSERT_EQ(0, run.exit_code) << run.out << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    EXPECT_EQ(kOrderedShutdown, WithPrefix(lines, "step ")) << run.out;
    EXPECT_TRUE(Has(lines, "returned 0")) << run.out;
    EXPECT_TRUE(Has(lines, "lock free 1")) << run.out;
    EXPECT_NE(std::string::npos, run.err.find("Received termination signal: " + std::to_string(signal))) << run.err;
  }
}

// Pictures queued for decoding when the user quits are dropped: only the decode under way holds up the end.
TEST_F(RunMainTest, QuittingWithSlowDecodesQueuedDropsThemAndWaitsOnlyForTheOneUnderWay) {
  Install();
  testing_child::Finished run = Run({}, {{"QT_QPA_PLATFORM", "xcb"},
                                         {"RUN_MAIN_SLOW_DECODES", "1"},
                                         {"DISPLAY", cef_testing::XvfbEnvironment::display_name()}});
  ASSERT_EQ(0, run.exit_code) << run.out << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  // Four decodes are accounted for: one that had begun and was finished, none of the queued ones
  // run, and three dropped.
  EXPECT_TRUE(Has(lines, "decodes: under way finished 1, queued run 0, dropped 3")) << run.out;
  EXPECT_EQ(kOrderedShutdown, WithPrefix(lines, "step ")) << run.out;
  EXPECT_TRUE(Has(lines, "lock free 1")) << run.out;
}

TEST_F(RunMainTest, SecondStartHandsItsLinkToTheRunningClientAndEnds) {
  Install();
  const std::map<std::string, std::string> env = {{"QT_QPA_PLATFORM", "xcb"},
                                                  {"RUN_MAIN_QUIT_ON_LINK", "1"},
                                                  {"DISPLAY", cef_testing::XvfbEnvironment::display_name()}};
  testing_child::Finished first;
  // Set from the thread that runs the first client and polled here, hence atomic. The result in
  // first is a plain object and may be read only after the join.
  std::atomic<bool> first_ended{false};
  std::thread first_run([&] {
    first = Run({}, env);
    first_ended = true;
  });
  // The first instance serves once its socket is there.
  const fs::path socket = root_ / "runtime" / "vonmirgov.socket";
  // Also ends when the first client has exited early, as otherwise a failed start would leave this
  // loop waiting for a socket that never appears.
  while (!fs::exists(socket) && !first_ended)
    usleep(10000);
  testing_child::Finished second = Run({"vonmirgov://open?app=1", "-autostart-not"}, env);
  first_run.join();

  // The second ends itself once the first has answered; it never starts its business layer.
  EXPECT_EQ(-1, second.exit_code) << second.out;
  EXPECT_EQ(std::string::npos, second.out.find("After VonmirApplication InitInstance")) << second.out;
  ASSERT_EQ(0, first.exit_code) << first.out << first.err;
  const std::vector<std::string> lines = Lines(first.out);
  // The later start was also given "-autostart-not", yet the single link reported is the bare
  // address: the other argument is not taken as part of it.
  EXPECT_EQ(std::vector<std::string>({"vonmirgov://open?app=1"}), WithPrefix(lines, "link ")) << first.out;
  EXPECT_TRUE(Has(lines, "returned 0")) << first.out;
}

}  // namespace
