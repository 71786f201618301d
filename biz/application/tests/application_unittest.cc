/*
 * Runs the application's start-up in forked children and judges every run by its exit status, its
 * standard error and the files it leaves behind. A StartupTest case arranges a temporary
 * installation and home, RunStartup forks a child that calls InitInstance, and ParseLog and
 * StepLines reduce the captured text to the step lines compared with kSuccessLines. Forking keeps
 * the singletons, environment and path overrides of one start-up from reaching the next.
 * RunStartup waits for its child, so logs and files are inspected only after it returns. The two
 * ApplicationTest cases need no child and call static functions directly.
 */
#include "biz/application/application.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/path_service.h"
#include "base/strings/stringprintf.h"
#include "biz/db/key_value_store.h"
#include "biz/im/im_testing.h"
#include "biz/pvnet/http_manager.h"
#include "platform/davidi/testing/davidi_testing.h"
#include "gtest/gtest.h"
#include "pylor/pylor_testing.h"

namespace biz {
namespace {

// Exit statuses of a start-up child that came back from InitInstance.
const int kStartedStatus = 10;
// Both statuses differ from 0 (the process ended inside start-up), 126 (a case could not arrange
// its store) and 127 (standard error could not be redirected), so a status tells which way the
// child ended.
const int kStoppedStatus = 11;

// In the order the steps report, so a count is also a position: the first 3 entries mean start-up
// got through InitGlobalDB.
const char* const kSuccessLines[] = {
    "InitAppPaths Success",
    "InitLogging Success",
    "InitGlobalDB Success",
    "InitI18N Success",
    "InitWebContent Success",
    "InitServerInformation Success",
    "InitZVGard Success",
    "InitIMSDK Success",
    "InitHttpManager Success",
    "InitCrypto Success",
    "Application::InitInstance() Success",
};
// 11, which includes the closing line for the whole of InitInstance.
const size_t kAllSteps = sizeof(kSuccessLines) / sizeof(kSuccessLines[0]);

struct LogLine {
  std::string severity;
  std::string message;
};

struct Outcome {
  bool exited = false;  // ended by exit, not by a signal
  // The exit status if exited is true, otherwise the negated signal number: a child killed by
  // signal 11 gives -11, which can match no expected status.
  int status = -1;
  std::string log;  // all the child wrote to standard error
  // The prefixed lines of log in the order written; text without a log prefix is found only in
  // log.
  std::vector<LogLine> lines;
};

// Splits the text at newlines and keeps only lines with a full log prefix. "[1:2:3:INFO:a.cc(7)]
// hi" gives severity INFO, the text between the last two colons of the prefix, and message "hi".
std::vector<LogLine> ParseLog(const std::string& log) {
  std::vector<LogLine> lines;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    // A last line without a newline still counts; start then moves past the end and the loop
    // stops.
    if (end == std::string::npos)
      end = log.size();
    const std::string line = log.substr(start, end - start);
    start = end + 1;
    // The first "] " ends the prefix, so a message may itself contain brackets.
    const size_t close = line.find("] ");
    if (line.empty() || line[0] != '[' || close == std::string::npos)
      continue;
    // "[pid:tid:time:LEVEL:file(line)] message"
    const std::string prefix = line.substr(0, close);
    const size_t last = prefix.rfind(':');
    // The prefix starts with '[', so a colon is found at position 1 or later and last - 1 cannot
    // wrap round.
    const size_t before = last == std::string::npos ? std::string::npos : prefix.rfind(':', last - 1);
    if (before == std::string::npos)
      continue;
    lines.push_back({prefix.substr(before + 1, last - before - 1), line.substr(close + 2)});
  }
  return lines;
}

// compare() clamps the length to the text, so a text shorter than the prefix is simply unequal.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  // The size test has to come first: with a longer suffix the subtraction would wrap and compare()
  // would throw.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The lines of the start-up record itself: each step's outcome and the failures the steps name.
std::vector<std::string> StepLines(const Outcome& outcome) {
  // Failure lines that end in a path or other detail, and so do not fit the "() failed." ending
  // tested below.
  static const char* const kStepFailurePrefixes[] = {
      "InitByConfigFile() failed.",
      "CreateDirectory() failed. path = ",
      "InitGlobalDB() failed",
      "I18NManager::Instance().Initialize() failed",
      "WebContentManager::Instance().Initialize() failed.",
      "Get(base::",
      "b_auto_start no need",
  };
  std::vector<std::string> steps;
  for (const LogLine& line : outcome.lines) {
    const std::string& text = line.message;
    // Both ends must fit. A line such as "InitGlobalDB() " followed by the data path starts like a
    // step but reports no outcome, so it is dropped.
    bool step = (StartsWith(text, "Init") || StartsWith(text, "Application::")) &&
                (EndsWith(text, " Success") || EndsWith(text, "() failed."));
    // The flag is accumulated so that a line matching twice, such as "InitGlobalDB() failed.", is
    // still recorded once.
    for (const char* prefix : kStepFailurePrefixes)
      step = step || StartsWith(text, prefix);
    if (step)
      steps.push_back(text);
  }
  return steps;
}

// count must not exceed kAllSteps, since the range is taken straight from the table; 0 gives an
// empty list.
std::vector<std::string> Successes(size_t count) {
  return std::vector<std::string>(kSuccessLines, kSuccessLines + count);
}

// System name and release are read from the running machine, so the expectation holds on any
// kernel while the rest stays literal.
std::string ExpectedUserAgent() {
  struct utsname name;
  // EXPECT rather than ASSERT, because a fatal assertion can only return from a void function.
  EXPECT_EQ(0, uname(&name));
  return std::string("Mozilla/5.0 (") + name.sysname + " " + name.release +
         ") AppleWebKit/537.36 (KHTML, like Gecko)  Chrome/83.0.4103.106 VonmirGov(1.0.0-Release.1)"
         " LyrnApp(vonmir/1.3.0.148) LyrnLanguage/zh_CN Zire/1.0.0 Native AppType(release) vonmir-win (Linux)";
}

bool CopyFile(const base::FilePath& from, const base::FilePath& to) {
  std::string content;
  return base::ReadFileToString(from, &content) && base::WriteFile(to, content);
}

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again: "a" to "aa" turns "aa" into "aaaa" and ends. `from` must not be empty, as an
// empty string is found at every position.
void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

// An installation (general.ini, localisation table and web-content index as shipped) and a home
// directory of the test's own; every start-up runs in a child process.
class StartupTest : public testing::Test {
 public:  // the cases' arrangements reach the layout through a pointer
  // Also called by hand in the table tests, after TearDown, to give each case a fresh tree under a
  // new root.
  void SetUp() override {
    ASSERT_TRUE(base::CreateNewTempDirectory("startup", &root_));
    install_ = root_.Append("install");
    home_ = root_.Append("home");
    // Creating i18n creates its parent resources too, where general.ini is copied next.
    ASSERT_TRUE(base::CreateDirectory(install_.Append("resources").Append("i18n")));
    ASSERT_TRUE(base::CreateDirectory(home_));
    const base::FilePath shipped = base::FilePath(VONMIR_SOURCE_DIR).Append("resources");
    ASSERT_TRUE(CopyFile(shipped.Append("general.ini"), ini_path()));
    ASSERT_TRUE(CopyFile(shipped.Append("i18n").Append("zh_CN.json"), i18n_path().Append("zh_CN.json")));
    ASSERT_TRUE(CopyFile(shipped.Append("app.json"), install_.Append("app.json")));
  }
  void TearDown() override { base::DeleteFile(root_, true); }

  base::FilePath ini_path() const { return install_.Append("resources").Append("general.ini"); }
  base::FilePath i18n_path() const { return install_.Append("resources").Append("i18n"); }
  // SetUp does not create this directory; either start-up does, or a case that needs something in
  // place beforehand.
  base::FilePath user_data_dir() const { return home_.Append("com.vonmirgov"); }
  base::FilePath data_path() const { return user_data_dir().Append("userdata"); }
  // The name follows the local date at the moment of the call, such as vonmircore_2024_01_05.log,
  // so two calls on either side of midnight name different files.
  base::FilePath log_file() const {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    return user_data_dir().Append("log").Append(
        base::StringPrintf("vonmircore_%4d_%02d_%02d.log", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
  }

  // "{ini}", "{data}", "{i18n}" and "{module}" stand for this test's paths.
  std::string Expand(std::string text) const {
    // Works on a copy, so a case table keeps its placeholders. Call it after SetUp, because the
    // paths change with each new root.
    ReplaceAll(&text, "{ini}", ini_path().value());
    ReplaceAll(&text, "{data}", data_path().value());
    ReplaceAll(&text, "{i18n}", i18n_path().value());
    ReplaceAll(&text, "{module}", install_.value());
    return text;
  }

  // Insists that `from` occurs, so a changed shipped general.ini fails the test instead of
  // starting up with an unaltered configuration.
  void ReplaceInIni(const std::string& from, const std::string& to) {
    std::string ini;
    ASSERT_TRUE(base::ReadFileToString(ini_path(), &ini));
    ASSERT_NE(std::string::npos, ini.find(from));
    ReplaceAll(&ini, from, to);
    ASSERT_TRUE(base::WriteFile(ini_path(), ini));
  }

  // Runs `prepare` and then InitInstance in a child process installed at install_ with HOME at
  // home_; a start-up that succeeds goes on with `shut_down`, by default ExitInstance.
  Outcome RunStartup(bool auto_start, const std::function<void()>& prepare = nullptr,
                     const std::function<void()>& shut_down = nullptr) {
    const base::FilePath capture = root_.Append("stderr.txt");
    // Output still buffered here would be copied into the child and written a second time if the
    // child ends through exit().
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      // Truncating gives each run its own capture, even when one test starts the application
      // twice. Redirecting the descriptor itself catches log output and direct writes alike.
      const int fd = open(capture.value().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, STDERR_FILENO) < 0)
        _exit(127);
      close(fd);
      // Set in the child only; the test process keeps its own HOME and module directory.
      setenv("HOME", home_.value().c_str(), 1);
      base::PathService::Override(base::DIR_MODULE, install_);
      // Comes after the redirection and the path override, so whatever prepare writes is captured
      // too.
      if (prepare)
        prepare();
      const bool started = Application::Instance().InitInstance(auto_start);
      // shut_down replaces ExitInstance instead of preceding it, so a caller that wants the
      // regular shutdown has to call it inside the function.
      if (started && shut_down)
        shut_down();
      else if (started)
        Application::Instance().ExitInstance();
      // _exit skips the exit handlers and keeps the child from running on into the rest of the
      // test program. Handlers therefore run only when start-up itself ends the process.
      _exit(started ? kStartedStatus : kStoppedStatus);
    }
    Outcome outcome;
    int status = 0;
    // The capture file is complete only once the child has ended, so the wait comes before reading
    // it.
    EXPECT_EQ(pid, waitpid(pid, &status, 0));
    outcome.exited = WIFEXITED(status);
    outcome.status = outcome.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
    EXPECT_TRUE(base::ReadFileToString(capture, &outcome.log));
    outcome.lines = ParseLog(outcome.log);
    return outcome;
  }

  base::FilePath root_;
  base::FilePath install_;
  base::FilePath home_;
};

// Writes straight to the descriptor, so no text is left in a buffer for _exit to drop. The text
// has no '[' prefix, so ParseLog passes over it and tests look for it in Outcome::log.
void SayOnStderr(const std::string& text) {
  const std::string line = text + "\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

TEST_F(StartupTest, StepsRunInOrderWithTheirLinesAndLeaveTheTreeAndLog) {
  // Shutdown is done by hand here so that the engine can be looked at on both sides of
  // ExitInstance.
  const Outcome outcome = RunStartup(false, nullptr, [] {
    SayOnStderr(std::string("engine before exit: ") + (im_testing::CurrentEngine() ? "yes" : "no"));
    Application::Instance().ExitInstance();
    SayOnStderr(std::string("engine after exit: ") + (im_testing::CurrentEngine() ? "yes" : "no"));
  });
  ASSERT_TRUE(outcome.exited) << outcome.log;
  EXPECT_EQ(kStartedStatus, outcome.status) << outcome.log;
  EXPECT_EQ(Successes(kAllSteps), StepLines(outcome)) << outcome.log;

  // The user agent is fixed before anything else is said.
  ASSERT_FALSE(outcome.lines.empty());
  EXPECT_EQ("INFO", outcome.lines.front().severity);
  EXPECT_EQ("SetCef UA :" + ExpectedUserAgent(), outcome.lines.front().message);

  for (const char* dir : {"userdata", "log", "temp"})
    EXPECT_TRUE(base::DirectoryExists(user_data_dir().Append(dir))) << dir;
  EXPECT_FALSE(base::PathExists(user_data_dir().Append("dump")));
  EXPECT_TRUE(base::PathExists(data_path().Append("GlobalStorage")));

  // Only what was said after logging was set up reaches the day's log file.
  std::string log;
  ASSERT_TRUE(base::ReadFileToString(log_file(), &log)) << log_file().value();
  // StepLines reads only the lines member; the status and exited values are fillers.
  const std::vector<std::string> logged = StepLines(Outcome{true, 0, log, ParseLog(log)});
  // Starts at the second entry, because InitAppPaths reports before the log file is in use; ten
  // lines remain.
  EXPECT_EQ(std::vector<std::string>(kSuccessLines + 1, kSuccessLines + kAllSteps), logged);
  EXPECT_NE(std::string::npos, log.find("InitGlobalDB() " + data_path().value()));

  // Shutting down lets go of the IM engine made at start-up.
  EXPECT_NE(std::string::npos, outcome.log.find("engine before exit: yes\nengine after exit: no\n")) << outcome.log;
}

TEST_F(StartupTest, ConfiguredCaBundleReachesEveryRequestAndWhatStartUpWritesIsTheOwnersAlone) {
  std::string ini;
  ASSERT_TRUE(base::ReadFileToString(ini_path(), &ini));
  // The newlines on both sides make this match only a whole line whose value is empty.
  const size_t key = ini.find("\ncabundle=\n");
  ASSERT_NE(std::string::npos, key);
  // 11 is the length of the matched text, both newlines included, so the neighbouring lines stay
  // intact.
  ini.replace(key, 11, "\ncabundle=certs/private-ca.pem\n");
  ASSERT_TRUE(base::WriteFile(ini_path(), ini));

  // Under umask 022, files and directories made with the usual modes would come out as 0644 and
  // 0755, so the tighter modes checked below have to come from start-up itself.
  const Outcome outcome = RunStartup(
      false, [] { umask(022); },
      [] {
        SayOnStderr("ca file: " + HttpManager::Instance().cacert_pem_file_path());
        Application::Instance().ExitInstance();
      });
  ASSERT_EQ(kStartedStatus, outcome.status) << outcome.log;
  // The relative path from the ini is expected to be resolved against the installation's resources
  // directory.
  const std::string expected = install_.Append("resources").Append("certs/private-ca.pem").value();
  EXPECT_NE(std::string::npos, outcome.log.find("ca file: " + expected + "\n")) << outcome.log;

  struct Case {
    base::FilePath path;
    mode_t mode;
  } cases[] = {
      {data_path(), 0700},
      {data_path().Append("GlobalStorage"), 0600},
      {log_file(), 0600},
  };
  for (const Case& c : cases) {
    struct stat info;
    ASSERT_EQ(0, stat(c.path.value().c_str(), &info)) << c.path.value();
    // Masks off the file type, leaving the permission bits.
    EXPECT_EQ(c.mode, info.st_mode & 0777) << c.path.value();
  }
}

// No input box of an earlier run holds its pasted pictures any more; what else lies in the temporary folder stays.
TEST_F(StartupTest, PicturesPastedInAnEarlierRunAreGoneAtStartUp) {
  const base::FilePath temp = user_data_dir().Append("temp");
  const base::FilePath pasted = temp.Append("vonmirgov_qt_pic");
  ASSERT_TRUE(base::CreateDirectory(pasted));
  // Two unlike names, so clearing by a file name pattern would not be enough.
  const base::FilePath pictures[] = {pasted.Append("vonmirgov_clipbord_pic_1.jpg"), pasted.Append("capture.png")};
  for (const base::FilePath& picture : pictures)
    ASSERT_TRUE(base::WriteFile(picture, "picture"));
  const base::FilePath other = temp.Append("download.part");
  ASSERT_TRUE(base::WriteFile(other, "part"));

  const Outcome outcome = RunStartup(false);
  ASSERT_EQ(kStartedStatus, outcome.status) << outcome.log;
  for (const base::FilePath& picture : pictures)
    EXPECT_FALSE(base::PathExists(picture)) << picture.value();
  EXPECT_TRUE(base::PathExists(other));
}

TEST_F(StartupTest, SecondStartOfTheDayAppendsToTheSameLogFile) {
  ASSERT_EQ(kStartedStatus, RunStartup(false).status);
  const base::FilePath first_file = log_file();
  ASSERT_EQ(kStartedStatus, RunStartup(false).status);
  // The name is computed anew here; after midnight the second start has written to another file
  // and the count below would not apply.
  if (log_file().value() != first_file.value())
    GTEST_SKIP() << "the day changed between the two starts";
  std::string log;
  ASSERT_TRUE(base::ReadFileToString(first_file, &log));
  size_t count = 0;
  // The leading "] " ties the match to the start of a message. One line per start gives 2, while a
  // truncated file would hold only 1.
  for (size_t at = log.find("] InitLogging Success"); at != std::string::npos;
       at = log.find("] InitLogging Success", at + 1))
    ++count;
  EXPECT_EQ(2u, count);
}

TEST_F(StartupTest, FirstFailingStepEndsStartUp) {
  const struct Case {
    const char* name;
    // Takes the fixture as an argument because the table's lambdas capture nothing. It runs after
    // SetUp, on the tree of the current case.
    std::function<void(StartupTest*)> arrange;  // in this process, before the child starts
    // What this switches on ends with the child, so the next case starts without it.
    std::function<void()> in_child;             // in the child, before InitInstance
    size_t successes;                           // lines of the success table that come first
    std::vector<std::string> tail;              // then exactly these, and nothing more
    // StepLines filters out unrelated lines; this asks for a check against the unfiltered messages
    // as well.
    bool in_a_row = false;                      // the tail's lines follow one another, nothing between them
  } kCases[] = {
      {"general.ini missing",
       [](StartupTest* t) { ASSERT_TRUE(base::DeleteFile(t->ini_path(), false)); },
       nullptr,
       0,
       {"InitByConfigFile() failed.{ini}, env_type : 0", "InitServerInformation() failed.", "InitAppPaths() failed."},
       true},
      {"general.ini a dangling link",
       [](StartupTest* t) {
         // The real file has to go first, since symlink() fails on a name that exists. The link's
         // target is relative to resources, where nothing has that name.
         ASSERT_TRUE(base::DeleteFile(t->ini_path(), false));
         ASSERT_EQ(0, symlink("nowhere.ini", t->ini_path().value().c_str()));
       },
       nullptr,
       0,
       {"InitByConfigFile() failed.{ini}, env_type : 0", "InitServerInformation() failed.", "InitAppPaths() failed."}},
      {"userdata blocked by a file",
       [](StartupTest* t) {
         // Only the parent is created, so a plain file can take the place where start-up needs a
         // directory.
         ASSERT_TRUE(base::CreateDirectory(t->user_data_dir()));
         ASSERT_TRUE(base::WriteFile(t->data_path(), "not a directory"));
       },
       nullptr,
       0,
       {"CreateDirectory() failed. path = {data}", "InitAppPaths() failed."},
       true},
      {"global database is not a database",
       [](StartupTest* t) {
         ASSERT_TRUE(base::CreateDirectory(t->data_path()));
         ASSERT_TRUE(base::WriteFile(t->data_path().Append("GlobalStorage"), std::string(8192, '\x5a')));
       },
       nullptr,
       2,
       {"InitGlobalDB() failed{data}", "InitGlobalDB() failed."}},
      {"localisation table missing",
       [](StartupTest* t) { ASSERT_TRUE(base::DeleteFile(t->i18n_path().Append("zh_CN.json"), false)); },
       nullptr,
       3,
       {"I18NManager::Instance().Initialize() failed{i18n}", "InitI18N() failed."}},
      {"web-content index missing",
       [](StartupTest* t) { ASSERT_TRUE(base::DeleteFile(t->install_.Append("app.json"), false)); },
       nullptr,
       4,
       {"WebContentManager::Instance().Initialize() failed.{module}", "InitWebContent() failed."}},
      {"IM engine cannot be created",
       nullptr,
       [] { davidi_testing::SetEngineCreationFails(true); },
       7,
       {"InitIMSDK() failed.", "InitIMSDK() failed."}},
      {"key server line left empty",
       [](StartupTest* t) { t->ReplaceInIni("zvcrypsvr=http://keysvr.vonmirgov.example\n", "zvcrypsvr=\n"); },
       nullptr,
       9,
       {"InitCrypto() failed."}},
      {"encryption SDK cannot start",
       nullptr,
       [] { sorrin::testing::SetInitThrows(true); },
       9,
       {"InitCrypto() failed."}},
      // A header without its bracket hides the section: its keys fall back to their defaults.
      {"server section header broken",
       [](StartupTest* t) { t->ReplaceInIni("[svr0]\n", "[svr0\n"); },
       nullptr,
       kAllSteps,
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Replaces the tree of the previous case. The first round drops the one the framework set up,
    // and the framework's own TearDown removes the last.
    TearDown();
    SetUp();
    if (c.arrange)
      c.arrange(this);
    const Outcome outcome = RunStartup(false, c.in_child);
    ASSERT_TRUE(outcome.exited) << outcome.log;
    // A full success count is the table's way of saying that start-up is expected to succeed.
    EXPECT_EQ(c.successes == kAllSteps ? kStartedStatus : kStoppedStatus, outcome.status) << outcome.log;

    std::vector<std::string> expected = Successes(c.successes);
    for (const std::string& line : c.tail)
      expected.push_back(Expand(line));
    // The whole list is compared, so a step that still ran after the failing one would show up as
    // an extra line.
    EXPECT_EQ(expected, StepLines(outcome)) << outcome.log;
    if (c.in_a_row && !c.tail.empty()) {
      std::vector<std::string> said;
      for (const LogLine& line : outcome.lines)
        said.push_back(line.message);
      const auto first = std::find(said.begin(), said.end(), Expand(c.tail.front()));
      ASSERT_NE(said.end(), first) << outcome.log;
      // The minimum keeps the range inside the log: with a tail of 3 and only 2 messages left, 2
      // are copied and the comparison fails cleanly.
      std::vector<std::string> run(first, first + std::min<size_t>(c.tail.size(), said.end() - first));
      // The last entries of expected are the tail with its placeholders already filled in.
      EXPECT_EQ(std::vector<std::string>(expected.end() - c.tail.size(), expected.end()), run) << outcome.log;
    }

    // Lines said before logging was set up reach standard error only.
    if (c.successes < 2) {
      EXPECT_FALSE(base::PathExists(log_file()));
    } else {
      std::string log;
      ASSERT_TRUE(base::ReadFileToString(log_file(), &log));
      EXPECT_NE(std::string::npos, log.find(expected.back())) << log;
    }
  }
}

TEST_F(StartupTest, AutoStartEndsTheProcessAfterTheGlobalDatabaseUnlessTheSettingIsOn) {
  enum Setting { kUnset, kOff, kOn };
  // Start-up ends early only when the switch is given and the setting is not on; an unset value
  // counts as off.
  const struct {
    Setting setting;
    bool switch_given;
    bool ends_early;
  } kCases[] = {
      {kUnset, true, true}, {kOff, true, true}, {kOn, true, false}, {kUnset, false, false}, {kOff, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "setting " << c.setting << ", switch " << c.switch_given);
    TearDown();
    SetUp();
    // Needs this-> because the new local already hides the method of the same name in its own
    // initialiser.
    const base::FilePath data_path = this->data_path();
    const Outcome outcome = RunStartup(c.switch_given, [c, data_path] {
      // The setting the client's settings dialog would have left in the global store.
      if (c.setting != kUnset) {
        // This runs before InitInstance, so the directory and the store have to be set up here. On
        // failure, 126 matches neither expected outcome.
        if (!base::CreateDirectory(data_path) || !GlobalStorage::Instance().Init(data_path.Append("GlobalStorage")) ||
            !GlobalStorage::Instance().SetBoolItem("auto_start", c.setting == kOn))
          _exit(126);
        GlobalStorage::Instance().Clear();
      }
      // A normal exit runs the registered exit handlers.
      atexit([] { SayOnStderr("exit handlers ran"); });
    });
    ASSERT_TRUE(outcome.exited) << outcome.log;
    if (c.ends_early) {
      // 0 comes from start-up ending the process itself; the _exit with this file's own statuses
      // is not reached.
      EXPECT_EQ(0, outcome.status) << outcome.log;
      // Three successes end with InitGlobalDB: the decision falls once the global store is open
      // and before InitI18N.
      std::vector<std::string> expected = Successes(3);
      expected.push_back("b_auto_start no need");
      EXPECT_EQ(expected, StepLines(outcome)) << outcome.log;
      EXPECT_EQ("WARNING", outcome.lines.back().severity);
      EXPECT_NE(std::string::npos, outcome.log.find("exit handlers ran"));
    } else {
      EXPECT_EQ(kStartedStatus, outcome.status) << outcome.log;
      EXPECT_EQ(Successes(kAllSteps), StepLines(outcome)) << outcome.log;
    }
  }
}

TEST_F(StartupTest, ReplacedExitFunctionSeesStatusZeroAndStartUpStops) {
  // The replacement returns instead of ending the process, so InitInstance must stop by returning
  // false, which the child reports as kStoppedStatus.
  const Outcome outcome = RunStartup(true, [] {
    Application::SetExitFunctionForTesting(
        [](int status) { SayOnStderr("exit asked with " + std::to_string(status)); });
  });
  ASSERT_TRUE(outcome.exited) << outcome.log;
  EXPECT_EQ(kStoppedStatus, outcome.status);
  EXPECT_NE(std::string::npos, outcome.log.find("exit asked with 0\n"));
  EXPECT_EQ("b_auto_start no need", StepLines(outcome).back());
  // Searches the raw text, so even a failure line from the next step would be noticed.
  EXPECT_EQ(std::string::npos, outcome.log.find("InitI18N"));
}

TEST(ApplicationTest, AutoStartSwitchMatchesOnlyWhole) {
  // The switch counts only after the first argument, as a whole argument and in this exact case.
  const struct {
    std::vector<const char*> argv;
    bool expected;
  } kCases[] = {
      {{"vonmir_launcher", "-autostart"}, true},
      {{"vonmir_launcher", "--restart", "-autostart"}, true},
      {{"vonmir_launcher"}, false},
      {{"-autostart"}, false},  // the program's own name
      {{"vonmir_launcher", "--autostart"}, false},
      {{"vonmir_launcher", "-autostarted"}, false},
      {{"vonmir_launcher", "-autostart=1"}, false},
      {{"vonmir_launcher", "x-autostart"}, false},
      {{"vonmir_launcher", "-AUTOSTART"}, false},
      {{"vonmir_launcher", "--dir=/tmp/-autostart"}, false},
  };
  for (const auto& c : kCases) {
    std::string joined;
    for (const char* arg : c.argv)
      joined += std::string(arg) + " ";
    SCOPED_TRACE(joined);
    // The vector holds no terminating null pointer, so argc alone bounds the arguments.
    EXPECT_EQ(c.expected, Application::HasAutoStartSwitch(static_cast<int>(c.argv.size()), c.argv.data()));
  }
}

TEST(ApplicationTest, UserAgentHasFixedFiguresAndSpacing) {
  const std::string agent = Application::ComposeUserAgent();
  EXPECT_EQ(ExpectedUserAgent(), agent);
  // Checks the double space after "Gecko)" separately, so that it cannot be tidied away in both
  // the code and ExpectedUserAgent unnoticed.
  EXPECT_NE(std::string::npos, agent.find("Gecko)  Chrome/83.0.4103.106 "));
}

}  // namespace
}  // namespace biz
