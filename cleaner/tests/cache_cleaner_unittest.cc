/*
 * Checks the cache cleaner at two levels, both on a throwaway folder tree on the real file system.
 * The first fixture calls the parsing, path and clearing functions directly, then compares which
 * cache files, kept files and files outside the data folder are still there. The second installs a
 * launcher in that tree and runs it as a child process, checking the wait, the clearing and the
 * restart through exit codes, logs and a record file. Both rely on the same two file lists, so a
 * change there shifts the expected folder counts.
 */
#include "cleaner/cache_cleaner.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "testing/child_program.h"
#include "testing/lock_holder.h"
#include "testing/process_under_test.h"

namespace {

namespace fs = std::filesystem;

// The files of a data folder after a few runs of two users: caches, and what must outlive a cache clearing.
const char* const kCacheFiles[] = {
    "temp/upload.tmp",
    "userdata/1001/avater/a.png",
    "userdata/1001/audio/v.amr",
    "userdata/1001/gif_emotion/g.gif",
    "userdata/1001/page_previews/0123abcd-480x480.png",
    "userdata/1001/fatal_pictures/list",
    "userdata/1002/avater/b.png",
};
// The log entry has a second use: it creates the log folder, and StartLog writes a log file only
// where that folder already exists.
const char* const kKeptFiles[] = {
    "log/vonmircore_2026_01_02.log",
    "userdata/GlobalStorage",
    "userdata/1001/db/UserStorage",
    "userdata/1001/db/contact",
    "userdata/1001/@demo-avatar",
    "userdata/1002/report.docx",
    "guard/device.dat",
    "dump/1.dmp",
};

void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

class CacheCleanerTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/cache_cleaner_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    root_ = pattern;
    data_ = root_ / "home" / "com.vonmirgov";
    Populate();
  }
  void TearDown() override { fs::remove_all(root_); }

  // Puts back whatever is gone, so a test can call it between rows. The outside folder holds an
  // avater of its own: a cleaner that followed a link there would find a folder with a cache name
  // and delete it.
  void Populate() {
    for (const char* file : kCacheFiles)
      Touch(data_ / file);
    for (const char* file : kKeptFiles)
      Touch(data_ / file);
    Touch(root_ / "outside" / "avater" / "precious.png");
    Touch(root_ / "outside" / "precious.txt");
  }

  // Keeps the order of the list, so results compare with == against expected vectors, which must
  // name their files in that same order.
  std::vector<std::string> Present(const char* const* files, size_t count) const {
    std::vector<std::string> present;
    for (size_t i = 0; i < count; ++i) {
      if (fs::exists(data_ / files[i]))
        present.push_back(files[i]);
    }
    return present;
  }
  std::vector<std::string> CachePresent() const { return Present(kCacheFiles, std::size(kCacheFiles)); }
  std::vector<std::string> KeptPresent() const { return Present(kKeptFiles, std::size(kKeptFiles)); }
  std::vector<std::string> AllKept() const { return {std::begin(kKeptFiles), std::end(kKeptFiles)}; }
  bool OutsideIntact() const {
    return fs::exists(root_ / "outside" / "avater" / "precious.png") && fs::exists(root_ / "outside" / "precious.txt");
  }

  fs::path root_;
  fs::path data_;
};

// The last four rows give an empty string: two homes that do not begin with a slash, an empty
// package name, and one holding a slash, which could otherwise lead out of the home folder.
TEST_F(CacheCleanerTest, DataFolderIsTheHomesComFolderOfThePackage) {
  const struct {
    const char* home;
    const char* package;
    const char* expected;
  } kCases[] = {
      {"/home/u", "vonmirgov", "/home/u/com.vonmirgov"},
      {"/home/u/", "vonmirgov", "/home/u/com.vonmirgov"},
      {"relative", "vonmirgov", ""},
      {"", "vonmirgov", ""},
      {"/home/u", "", ""},
      {"/home/u", "../etc", ""},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.expected, cleaner::ClientDataDir(c.home, c.package)) << c.home << " " << c.package;
}

// Switches are compared exactly, apart from the --dir= prefix, so --clean-cache-now sets nothing.
// An empty --dir= still sets has_dir, which is how RunCleaner tells a missing folder from an empty
// one.
TEST_F(CacheCleanerTest, SwitchesAreWholeArguments) {
  const struct {
    std::vector<std::string> args;
    bool clean_cache;
    bool restart;
    bool has_dir;
    const char* dir;
  } kCases[] = {
      {{"l", "--type=cleaner", "--restart"}, false, true, false, ""},
      {{"l", "--type=cleaner", "--clean-cache", "--dir=vonmirgov", "--restart"}, true, true, true, "vonmirgov"},
      {{"l", "--type=cleaner", "--clean-cache", "--dir="}, true, false, true, ""},
      {{"l", "--clean-cache-now", "--restarting", "-dir=x"}, false, false, false, ""},
  };
  for (const auto& c : kCases) {
    std::vector<char*> argv;
    for (const std::string& arg : c.args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    const cleaner::Switches switches = cleaner::ParseSwitches(static_cast<int>(argv.size()), argv.data());
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(c.clean_cache, switches.clean_cache);
    EXPECT_EQ(c.restart, switches.restart);
    EXPECT_EQ(c.has_dir, switches.has_dir);
    EXPECT_EQ(c.dir, switches.dir);
  }
}

// A cache folder goes when it lies at or below the named one. For userdata/1001 that takes the
// five folders of that user; for userdata/1001/db no folder matches, and the call still returns
// kCleaned.
TEST_F(CacheCleanerTest, OnlyTheCacheFoldersUnderTheNamedFolderGo) {
  const std::string data = data_.string();
  const struct {
    std::string dir;
    std::vector<std::string> cache_left;
  } kCases[] = {
      {"vonmirgov", {}},
      {data, {}},
      {data + "/", {}},
      {data + "/userdata/1001", {"temp/upload.tmp", "userdata/1002/avater/b.png"}},
      {data + "/temp",
       {"userdata/1001/avater/a.png", "userdata/1001/audio/v.amr", "userdata/1001/gif_emotion/g.gif",
        "userdata/1001/page_previews/0123abcd-480x480.png", "userdata/1001/fatal_pictures/list",
        "userdata/1002/avater/b.png"}},
      // Nothing there is a cache: nothing goes.
      {data + "/userdata/1001/db", std::vector<std::string>(std::begin(kCacheFiles), std::end(kCacheFiles))},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.dir);
    EXPECT_EQ(cleaner::CleanOutcome::kCleaned, cleaner::CleanCache(data, "vonmirgov", c.dir, nullptr));
    EXPECT_EQ(c.cache_left, CachePresent());
    EXPECT_EQ(AllKept(), KeptPresent());
    EXPECT_TRUE(OutsideIntact());
    Populate();
  }
}

// The refusals come from different checks: the form of the name, a ".." found before the path is
// normalised, containment in the data folder, and a missing folder. Each returns before remove_all
// is reached, so removed stays empty.
TEST_F(CacheCleanerTest, AnythingButTheClientsOwnDataIsRefusedAndNothingGoes) {
  const std::string data = data_.string();
  const std::string outside = (root_ / "outside").string();
  const char* const kDirs[] = {"", "other", "com.vonmirgov", "userdata", "../outside", "/", "/etc"};
  std::vector<std::string> dirs(std::begin(kDirs), std::end(kDirs));
  dirs.push_back(outside);
  dirs.push_back(data + "/../../outside");
  dirs.push_back(data + "/userdata/../../com.other");
  // Shares the data folder's text as a prefix but not its last component, com.vonmirgov-other
  // against com.vonmirgov, so a plain string prefix test would let it through.
  dirs.push_back(data + "-other");
  dirs.push_back(data + "/userdata/1003");  // missing
  const std::vector<std::string> all_cache(std::begin(kCacheFiles), std::end(kCacheFiles));
  for (const std::string& dir : dirs) {
    SCOPED_TRACE(dir);
    std::vector<std::string> removed;
    EXPECT_EQ(cleaner::CleanOutcome::kRefused, cleaner::CleanCache(data, "vonmirgov", dir, &removed));
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(all_cache, CachePresent());
    EXPECT_EQ(AllKept(), KeptPresent());
    EXPECT_TRUE(OutsideIntact());
  }
  EXPECT_EQ(cleaner::CleanOutcome::kRefused, cleaner::CleanCache("", "vonmirgov", "vonmirgov", nullptr));
  EXPECT_EQ(all_cache, CachePresent());
}

TEST_F(CacheCleanerTest, LinksAreNeverFollowedOutOfTheDataFolder) {
  const fs::path outside = root_ / "outside";
  // A user folder and a cache folder that are links: what they point at stays.
  fs::create_directory_symlink(outside, data_ / "userdata" / "1004");
  // The real folder has to go first, since a link cannot be created over an existing folder.
  fs::remove_all(data_ / "userdata" / "1002" / "avater");
  fs::create_directory_symlink(outside / "avater", data_ / "userdata" / "1002" / "avater");
  std::vector<std::string> removed;
  EXPECT_EQ(cleaner::CleanOutcome::kCleaned, cleaner::CleanCache(data_.string(), "vonmirgov", "vonmirgov", &removed));
  EXPECT_TRUE(OutsideIntact());
  // Seven cache folders less the linked avater of user 1002 leaves six: temp and the five of user
  // 1001. The linked user 1004 is skipped before its folders are looked at.
  EXPECT_EQ(6u, removed.size());
  EXPECT_EQ(AllKept(), KeptPresent());
  // A folder named through a link inside the data folder is refused.
  EXPECT_EQ(cleaner::CleanOutcome::kRefused,
            cleaner::CleanCache(data_.string(), "vonmirgov", (data_ / "userdata" / "1004").string(), nullptr));
  EXPECT_TRUE(OutsideIntact());

  // A data folder that is itself a link is not cleared either.
  const fs::path linked_home = root_ / "linked";
  fs::create_directories(linked_home);
  // The link itself exists, so CleanCache does not take the early return for a missing data
  // folder; ReachableWithoutLinks then refuses at its first step, even for the package name.
  fs::create_directory_symlink(outside, linked_home / "com.vonmirgov");
  EXPECT_EQ(cleaner::CleanOutcome::kRefused,
            cleaner::CleanCache((linked_home / "com.vonmirgov").string(), "vonmirgov", "vonmirgov", nullptr));
  EXPECT_TRUE(OutsideIntact());
}

// The launcher with the cleaner beside it, and the recording library as the client: what the cleaner starts
// again writes down how it was called.
class CleanerRunTest : public CacheCleanerTest {
 protected:
  // The base must run first, since it sets root_, on which the paths here are built. The 2.1.0
  // written here is what the log line and the record are expected to show.
  void SetUp() override {
    CacheCleanerTest::SetUp();
    install_ = root_ / "install";
    runtime_ = root_ / "runtime";
    fs::create_directories(install_ / "resources");
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(LAUNCHER_PROGRAM, install_ / "vonmir_launcher");
    fs::copy_file(CLEANER_LIBRARY, install_ / "corvel_cleaner.so");
    fs::copy_file(RECORDING_CORE, install_ / "vonmircore.so");
    std::ofstream(install_ / "resources" / "general.ini") << "[com]\npackageName=vonmirgov\n";
    std::ofstream(root_ / "version") << "2.1.0\n";
  }

  std::map<std::string, std::string> Env() const {
    return {{"HOME", (root_ / "home").string()},
            {"XDG_RUNTIME_DIR", runtime_.string()},
            {"LAUNCHER_RECORD", (root_ / "record").string()}};
  }
  std::string Launcher() const { return (install_ / "vonmir_launcher").string(); }
  std::string Record() const { return testing_child::ReadWhole((root_ / "record").string()); }

  fs::path install_;
  fs::path runtime_;
};

TEST_F(CleanerRunTest, RestartStartsTheClientAgainWithoutSwitchesAndLeavesTheCache) {
  // execv replaces the cleaner in the same process, so this exit code is the restarted client's;
  // the cleaner itself returns 1 when the exec fails.
  testing_child::Finished run = testing_child::Run(Launcher(), {Launcher(), "--type=cleaner", "--restart"}, Env());
  ASSERT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("library=core\nversion=2.1.0\nargc=1\n" + Launcher() + "\n", Record()) << run.err;
  EXPECT_EQ(std::vector<std::string>(std::begin(kCacheFiles), std::end(kCacheFiles)), CachePresent());
}

TEST_F(CleanerRunTest, ClearingWaitsForTheOldClientThenClearsAndStartsItAgain) {
  // The old client: holds the single-instance lock as the client does until it ends.
  testing_child::LockHolder old_client((runtime_ / "vonmirgov").string());
  ASSERT_TRUE(old_client.locked());

  std::map<std::string, std::string> env = Env();
  // The shell takes the launcher as $0 and the switches as $@, and joins stderr to stdout so the
  // log lines can be read. Its exec keeps the process, so Wait sees the launcher's own status.
  std::vector<std::string> argv = {
      "sh",       "-c", "exec \"$0\" \"$@\" 2>&1", Launcher(), "--type=cleaner", "--clean-cache", "--dir=vonmirgov",
      "--restart"};
  shell_testing::ProcessUnderTest cleaner_run(argv, env);
  ASSERT_TRUE(cleaner_run.started());
  // Its first line comes before the wait: the old client still runs, so nothing may have gone yet.
  std::string line;
  // Skips lines logged from elsewhere. An empty line ends the loop too, and the expectation below
  // then fails.
  do {
    line = cleaner_run.ReadLine();
  } while (!line.empty() && line.find(":INFO:cache_cleaner.cc") == std::string::npos);
  EXPECT_NE(std::string::npos, line.find("cleaner 2.1.0: clean cache 1, restart 1")) << line;
  EXPECT_EQ(std::vector<std::string>(std::begin(kCacheFiles), std::end(kCacheFiles)), CachePresent());
  EXPECT_TRUE(Record().empty());

  // This has to come within kClientEndTimeout, 30 seconds, or the cleaner gives up and returns 1
  // with nothing cleared or started.
  const int old_status = old_client.Release();  // the old client ends
  ASSERT_TRUE(WIFEXITED(old_status) && WEXITSTATUS(old_status) == 0);
  const std::string rest = cleaner_run.ReadRest();
  const int status = cleaner_run.Wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << rest;
  EXPECT_TRUE(CachePresent().empty()) << rest;
  EXPECT_EQ(AllKept(), KeptPresent());
  EXPECT_EQ("library=core\nversion=2.1.0\nargc=1\n" + Launcher() + "\n", Record()) << rest;
  // The cleaner wrote down what it did in the client's log folder.
  const std::string log = testing_child::ReadWhole((data_ / "log" / "corvel_cleaner.log").string());
  // One folder for each entry in kCacheFiles: temp, five for user 1001 and one for user 1002.
  EXPECT_NE(std::string::npos, log.find("CleanCache: removed 7 cache folders")) << log;
}

// CleanCache refuses the relative path, so done is false, but RunCleaner returns that only without
// --restart. Here it goes on to execv, and the exit code 0 is the client's.
TEST_F(CleanerRunTest, RefusedFolderIsLoggedAndTheClientStillComesBack) {
  testing_child::Finished run = testing_child::Run(
      Launcher(), {Launcher(), "--type=cleaner", "--clean-cache", "--dir=../../outside", "--restart"}, Env());
  ASSERT_EQ(0, run.exit_code) << run.err;
  EXPECT_NE(std::string::npos, run.err.find("CleanCache refused")) << run.err;
  EXPECT_EQ(std::vector<std::string>(std::begin(kCacheFiles), std::end(kCacheFiles)), CachePresent());
  EXPECT_TRUE(OutsideIntact());
  EXPECT_EQ("library=core\nversion=2.1.0\nargc=1\n" + Launcher() + "\n", Record());
}

}  // namespace
