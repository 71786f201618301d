// The second client's script over a run folder as the run command leaves it (an installation whose launcher only
// notes where and how it was started, a configuration naming an IM server, a process named as the gateway serving
// it): whatever form its folders are named in, the launcher starts from the second installation, in the second data
// folder, both named whole. With a launcher that keeps running as a process of its own file: a second start while
// the client runs leaves that client and its folder alone, and the script stops the client it started, also after
// a restart, and no other client of that file.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "testing/child_program.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// A minute: far above what a loaded machine takes.
bool Until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The client: it notes its process id in its home, restarts in a session of its own when told to, once or the
// given number of times (as the real client's restart does, it ends once the new process runs), and otherwise
// waits until it is ended, with no process of its own beside it (nor a subshell: each would count as a client).
const char kClient[] =
    "echo $$ >> \"$HOME/clients\"; "
    "if [ -p \"$HOME/handover.$PPID\" ]; then echo > \"$HOME/handover.$PPID\"; fi; "
    "mapfile -t noted < \"$HOME/clients\"; "
    "if [ \"$1\" = restart ] && [ \"${#noted[@]}\" -le \"${2:-1}\" ]; then "
    "mkfifo \"$HOME/handover.$$\"; self=$(readlink /proc/$$/exe); "
    "setsid \"$self\" -c \"$BASH_EXECUTION_STRING\" client \"$1\" \"${2:-1}\" & "
    "read -r < \"$HOME/handover.$$\"; rm \"$HOME/handover.$$\"; exit 0; fi; "
    "mkfifo \"$HOME/wait.$$\"; read -r -t 3600 <> \"$HOME/wait.$$\"; :";

class RunSecondClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing_child::MakeTempFolder("run_second_client_test_");
    ASSERT_FALSE(dir_.empty());
    build_ = dir_ / "build";
    run_ = build_ / "run";
    fs::create_directories(run_ / "install/resources");
    std::ofstream(run_ / "install/resources/general.ini") << "[ServerConfig]\nimgo=tcp://127.0.0.1:1\n";
    const fs::path launcher = run_ / "install/vonmir_launcher";
    std::ofstream(launcher) << "#!/bin/sh\necho \"$0 $PWD\" >\"$HOME/started\"\n";
    fs::permissions(launcher, fs::perms::owner_all);
    // The first run's gateway as the script knows it: a process of that name.
    const fs::path gateway = dir_ / "vonmir_gateway";
    fs::copy_file("/bin/sleep", gateway);
    // Noted once it runs as the gateway: the script reads the process's program from /proc.
    gateway_ = testing_child::StartRunning({gateway.string(), "600"});
    ASSERT_GT(gateway_, 0);
    std::ofstream(run_ / "gateway.pid") << gateway_ << "\n";
  }
  void TearDown() override {
    if (gateway_ > 0) {
      kill(gateway_, SIGKILL);
      waitpid(gateway_, nullptr, 0);
    }
    fs::remove_all(dir_);
  }

  // The script run from `where` with `arguments`, as from a terminal without a display (the text walkthrough's
  // setting lets it go on); its exit status.
  int RunScript(const fs::path& where, const std::string& arguments) {
    const std::string command = "cd '" + where.string() + "' && VONMIR_RUN_WALKTHROUGH=1 bash '" +
                                std::string(VONMIR_SOURCE_DIR) + "/tools/demo/run_second_client.sh' " + arguments +
                                " >'" + (dir_ / "out").string() + "' 2>&1";
    const int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
  fs::path build_;
  fs::path run_;
  pid_t gateway_ = -1;
};

TEST_F(RunSecondClientTest, TheLauncherStartsFromTheSecondInstallationWhateverFormItsFoldersAreNamedIn) {
  const fs::path checkout = VONMIR_SOURCE_DIR;
  const struct {
    const char* label;
    fs::path where;
    std::string arguments;
  } cases[] = {
      {"whole folders", dir_, "'" + build_.string() + "' '" + run_.string() + "'"},
      {"relative folders from the checkout, as in the README's terminal", checkout,
       "'" + fs::relative(build_, checkout).string() + "' '" + fs::relative(run_, checkout).string() + "'"},
      {"relative folders from elsewhere", build_, ". ./run/../run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(run_ / "second");
    EXPECT_EQ(0, RunScript(c.where, c.arguments)) << Read(dir_ / "out");
    const fs::path second = run_ / "second";
    EXPECT_EQ((second / "install/vonmir_launcher").string() + " " + (second / "home").string() + "\n",
              Read(second / "home/started"))
        << Read(dir_ / "out");
  }
}

// The account chosen names the folder the client starts in and what the user is told to sign in with; an account
// the run has not is refused, saying which there are, and starts nothing.
TEST_F(RunSecondClientTest, TheAccountChosenStartsInAFolderOfItsOwn) {
  const std::string folders = "'" + build_.string() + "' '" + run_.string() + "'";
  const struct {
    const char* label;
    std::string arguments;
    int status;
    const char* folder;  // where the client started; none when refused
    const char* told;
  } cases[] = {
      {"the second by default", folders, 0, "second", "\"colleague\", password \"colleague-pass-2\""},
      {"the second by name", "--account colleague " + folders, 0, "second",
       "\"colleague\", password \"colleague-pass-2\""},
      {"the third", "--account colleague3 " + folders, 0, "third", "\"colleague3\", password \"colleague-pass-3\""},
      {"an unknown one", "--account demo " + folders, 2, nullptr, "--account colleague3 (the third)"},
      {"none named", "--account", 2, nullptr, "No demo account \"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(run_ / "second");
    fs::remove_all(run_ / "third");
    EXPECT_EQ(c.status, RunScript(dir_, c.arguments)) << Read(dir_ / "out");
    EXPECT_NE(std::string::npos, Read(dir_ / "out").find(c.told)) << Read(dir_ / "out");
    for (const char* folder : {"second", "third"}) {
      const fs::path home = run_ / folder / "home";
      if (c.folder && std::string(c.folder) == folder)
        EXPECT_EQ((run_ / folder / "install/vonmir_launcher").string() + " " + home.string() + "\n",
                  Read(home / "started"));
      else
        EXPECT_FALSE(fs::exists(run_ / folder)) << folder;
    }
  }
}

// The launcher a copy of the shell: each client is a process of the launcher's own file, as the real one is.
class SecondClientProcessTest : public RunSecondClientTest {
 protected:
  void SetUp() override {
    RunSecondClientTest::SetUp();
    fs::copy_file("/bin/bash", run_ / "install/vonmir_launcher", fs::copy_options::overwrite_existing);
  }

  // The scripts first, so that none stops or starts anything meanwhile; then every client of the folder.
  void TearDown() override {
    for (pid_t pid : started_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    EXPECT_TRUE(Until([this] {
      for (pid_t pid : ClientPids())
        kill(pid, SIGKILL);
      return ClientPids().empty();
    }));
    RunSecondClientTest::TearDown();
  }

  // Starts `argv` in a session of its own with its output in `out`, once it runs; the test ends and reaps it.
  pid_t Start(const std::vector<std::string>& argv, const fs::path& out) {
    const pid_t pid = testing_child::StartRunning(argv, [&out] {
      setsid();
      // As from a terminal: a program started in the background has these ignored, and a script cannot trap
      // what it was started ignoring.
      signal(SIGINT, SIG_DFL);
      signal(SIGQUIT, SIG_DFL);
      FILE* file = freopen(out.c_str(), "w", stdout);
      return file && dup2(STDOUT_FILENO, STDERR_FILENO) >= 0;
    });
    if (pid > 0)
      started_.push_back(pid);
    return pid;
  }

  // The script as from a terminal of its own; no display is needed as the text walkthrough is asked for.
  pid_t StartScript(const std::string& name, const std::vector<std::string>& client_arguments) {
    std::vector<std::string> argv = {"/usr/bin/env",
                                     "VONMIR_RUN_WALKTHROUGH=1",
                                     "bash",
                                     std::string(VONMIR_SOURCE_DIR) + "/tools/demo/run_second_client.sh",
                                     build_.string(),
                                     run_.string(),
                                     "-c",
                                     kClient};
    argv.insert(argv.end(), client_arguments.begin(), client_arguments.end());
    return Start(argv, run_ / (name + ".out"));
  }

  // The exit status of script `pid`, once it has ended; -1 when it does not end within the minute.
  int Ended(pid_t pid) {
    int status = 0;
    if (!Until([&] { return waitpid(pid, &status, WNOHANG) == pid; }))
      return -1;
    started_.erase(std::remove(started_.begin(), started_.end(), pid), started_.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Every process of the second folder's launcher file.
  std::vector<pid_t> ClientPids() {
    std::vector<pid_t> pids;
    const fs::path launcher = run_ / "second/install/vonmir_launcher";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos)
        continue;
      const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
      if (!error && exe == launcher)
        pids.push_back(std::stoi(name));
    }
    return pids;
  }

  // The process ids the clients noted, in order.
  std::vector<pid_t> Noted() {
    std::vector<pid_t> pids;
    std::ifstream in(run_ / "second/home/clients");
    for (pid_t pid; in >> pid;)
      pids.push_back(pid);
    return pids;
  }

  std::vector<pid_t> started_;
};

TEST_F(SecondClientProcessTest, ASecondStartWhileTheClientRunsLeavesItAndItsFolderAlone) {
  const pid_t first = StartScript("first", {});
  ASSERT_TRUE(Until([this] { return Noted().size() == 1 && ClientPids().size() == 1; })) << Read(run_ / "first.out");
  const pid_t client = Noted()[0];
  std::ofstream(run_ / "second/home/kept") << "the client's data";

  const pid_t again = StartScript("again", {});
  EXPECT_EQ(1, Ended(again));
  const std::string said = Read(run_ / "again.out");
  EXPECT_NE(std::string::npos, said.find("A second client already runs from " + (run_ / "second").string() +
                                         " (process " + std::to_string(client) + ")"))
      << said;
  EXPECT_EQ("the client's data", Read(run_ / "second/home/kept"));
  EXPECT_EQ(std::vector<pid_t>{client}, ClientPids());

  // Its own script still ends it.
  kill(first, SIGINT);
  EXPECT_EQ(0, Ended(first)) << Read(run_ / "first.out");
  EXPECT_TRUE(ClientPids().empty());
}

TEST_F(SecondClientProcessTest, TheScriptStopsTheClientItStartedAfterARestartAndNoOther) {
  const pid_t script = StartScript("script", {"client", "restart"});
  ASSERT_TRUE(Until([this] { return Noted().size() == 2 && ClientPids().size() == 1; })) << Read(run_ / "script.out");
  const pid_t restarted = Noted()[1];
  ASSERT_EQ(std::vector<pid_t>{restarted}, ClientPids());
  // A client of the same file that this script did not start.
  const pid_t other = Start({"/usr/bin/env", "HOME=" + (run_ / "second/home").string(),
                             (run_ / "second/install/vonmir_launcher").string(), "-c", kClient, "other"},
                            run_ / "other.out");
  ASSERT_TRUE(Until([this] { return Noted().size() == 3; }));

  // The script follows the restarted client: it runs on, and its Ctrl+C or SIGTERM ends that one alone.
  ASSERT_EQ(0, waitpid(script, nullptr, WNOHANG)) << Read(run_ / "script.out");
  kill(script, SIGTERM);
  EXPECT_EQ(0, Ended(script)) << Read(run_ / "script.out");
  EXPECT_TRUE(Until([&] {
    const std::vector<pid_t> left = ClientPids();
    return std::find(left.begin(), left.end(), restarted) == left.end();
  }));
  EXPECT_EQ(0, waitpid(other, nullptr, WNOHANG));
  EXPECT_EQ(std::vector<pid_t>{other}, ClientPids()) << Read(run_ / "script.out") << Read(run_ / "second/home/clients");
}

// However many times the client restarts, the script follows it, and the end of the last one (its tray's exit)
// ends the script, saying so.
TEST_F(SecondClientProcessTest, TheScriptFollowsItsClientAcrossEveryRestart) {
  const pid_t script = StartScript("script", {"client", "restart", "3"});
  ASSERT_TRUE(Until([this] { return Noted().size() == 4 && ClientPids().size() == 1; })) << Read(run_ / "script.out");
  EXPECT_EQ(std::vector<pid_t>{Noted()[3]}, ClientPids());
  EXPECT_EQ(0, waitpid(script, nullptr, WNOHANG)) << Read(run_ / "script.out");
  EXPECT_EQ(std::string::npos, Read(run_ / "script.out").find("has ended"));
  kill(Noted()[3], SIGKILL);
  EXPECT_EQ(0, Ended(script)) << Read(run_ / "script.out");
  EXPECT_NE(std::string::npos, Read(run_ / "script.out").find("The second client has ended."));
}

}  // namespace
