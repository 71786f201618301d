// corvel_updater as a real process in an installation of its own: the log directory taken whole from the
// argument vector, and the user directories under VONMIRGOV_CONFIG_HOME.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "base/files/file_path.h"
#include "biz/application/general_config.h"
#include "utility/process_runner.h"
#include "vonmirgov_exe/updater/updater_startup.h"

namespace {

namespace fs = std::filesystem;

TEST(UpdaterProcessTest, LogsIntoTheGivenDirectoryAndLaysOutItsUserData) {
  char dir[] = "/tmp/updater_process_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  const std::string root = dir;
  fs::create_directories(root + "/install/resources");
  // The program runs as a copy with its own resources folder beside it. The packageName written
  // there, pkgtest, is what shows up below in the directory name com.pkgtest.
  fs::copy_file(UPDATER_PROGRAM, root + "/install/corvel_updater");
  std::ofstream(root + "/install/resources/general.ini") << "[com]\npackageName=pkgtest\nenv=0\n[svr0]\norvo=x\n";
  const std::string log_dir = root + "/log dir with blanks";
  fs::create_directories(log_dir);

  // The child inherits these, so they must be set before RunProcess. The first is removed right
  // after the start, to keep it out of this process's later tests.
  setenv("VONMIRGOV_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  utility::ProcessOptions detached;
  // Waiting would block, since the open dialog keeps the program alive.
  detached.wait = false;
  detached.discard_output = true;
  utility::ProcessOutcome started =
      utility::RunProcess({root + "/install/corvel_updater", "-log_dir", log_dir, "-version", "2.0"}, detached);
  unsetenv("VONMIRGOV_CONFIG_HOME");
  ASSERT_TRUE(started.started);

  // The dialog keeps the program running; the log's first line says start-up is through.
  const std::string log_file = log_dir + "/" + client_updater::LogFileName();
  // Reads the whole file anew on each call; a file not yet created reads as empty, so polling may
  // begin at once.
  auto logged = [&] {
    std::ifstream in(log_file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Running out of time is no failure here; the expectation below then fails and prints what was
  // logged.
  while (logged().find("LogingFile") == std::string::npos && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Ended and reaped before remove_all deletes the directories it writes to.
  kill(started.pid, SIGKILL);
  int status = 0;
  waitpid(started.pid, &status, 0);

  EXPECT_NE(std::string::npos, logged().find("LogingFile " + log_file)) << logged();
  EXPECT_TRUE(fs::is_directory(root + "/config/com.pkgtest/userdata"));
  EXPECT_TRUE(fs::is_directory(root + "/config/com.pkgtest/log"));
  fs::remove_all(root);
}

TEST(UpdaterProcessTest, UserDataGoesOnlyUnderAnAbsoluteDirectory) {
  // The variables are tried in the order own, xdg, home, and an empty or relative value is passed
  // over. With "relative", "relative" and "/home/u" the result is /home/u/.config plus the package
  // name; only home gets .config added.
  const struct {
    const char* own;  // null: unset
    const char* xdg;
    const char* home;
    const char* expected;  // null: no directory
  } kCases[] = {
      {"/own", "/xdg", "/home/u", "/own"},
      {nullptr, "/xdg", "/home/u", "/xdg"},
      {"", "", "/home/u", "/home/u/.config"},
      {"relative", "relative", "/home/u", "/home/u/.config"},
      {nullptr, nullptr, "/home/u", "/home/u/.config"},
      {nullptr, "", "", nullptr},
      {nullptr, nullptr, "relative", nullptr},
  };
  const char* const kNames[] = {"VONMIRGOV_CONFIG_HOME", "XDG_CONFIG_HOME", "HOME"};
  std::string saved[3];
  // Tells unset from set but empty, so the environment is restored exactly.
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* value = getenv(kNames[i]);
    had[i] = value != nullptr;
    saved[i] = value ? value : "";
  }
  // Taken from this process's own configuration, so the expected paths hold whatever name it
  // gives.
  const std::string package = biz::GeneralConfig::Instance().package_name();
  for (const auto& c : kCases) {
    const char* values[] = {c.own, c.xdg, c.home};
    for (int i = 0; i < 3; ++i) {
      if (values[i])
        setenv(kNames[i], values[i], 1);
      else
        unsetenv(kNames[i]);
    }
    base::FilePath dir;
    const bool found = client_updater::GetDefaultUserDataDirectory(&dir);
    SCOPED_TRACE(std::string(c.own ? c.own : "-") + " " + (c.xdg ? c.xdg : "-") + " " + (c.home ? c.home : "-"));
    EXPECT_EQ(c.expected != nullptr, found);
    if (c.expected) {
      EXPECT_EQ(base::FilePath(c.expected).Append(package).value(), dir.value());
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (had[i])
      setenv(kNames[i], saved[i].c_str(), 1);
    else
      unsetenv(kNames[i]);
  }
}

}  // namespace
