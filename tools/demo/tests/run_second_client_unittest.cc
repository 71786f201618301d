// The second client's script over a run folder as the run command leaves it (an installation whose launcher only
// notes where and how it was started, a configuration naming an IM server, a process named as the gateway serving
// it): whatever form its folders are named in, the launcher starts from the second installation, in the second data
// folder, both named whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

class RunSecondClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/run_second_client_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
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
    gateway_ = fork();
    ASSERT_GE(gateway_, 0);
    if (gateway_ == 0) {
      execl(gateway.c_str(), "vonmir_gateway", "600", static_cast<char*>(nullptr));
      _exit(127);
    }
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

}  // namespace
