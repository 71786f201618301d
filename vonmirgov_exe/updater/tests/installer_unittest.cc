// The install step with recording stand-ins for the installers and the package's script, and a running client
// that holds the single-instance lock: what ends, what runs, with which arguments, in which order, and what
// does not run at all.
#include "vonmirgov_exe/updater/installer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/lock_holder.h"

namespace client_updater {
namespace {

namespace fs = std::filesystem;

// Gives each test a temporary tree of its own: bin with the recorders, apps with the package's
// script, runtime for the client's lock, and the record that every recorder appends to. The
// environment points the code under test at this tree, and TearDown puts it back.
class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/installer_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    fs::create_directories(dir_ + "/bin");
    fs::create_directories(dir_ + "/runtime");
    // Exactly 0700, whatever the umask left: the XDG specification demands that mode of a runtime
    // directory.
    fs::permissions(dir_ + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
    // killall stays a recorder: nothing may call it any more.
    for (const char* tool : {"killall", "deepin-deb-installer", "kylin-installer"})
      Recorder(dir_ + "/bin/" + tool, tool);
    fs::create_directories(dir_ + "/apps/com.vonmirgov/files");
    Recorder(dir_ + "/apps/com.vonmirgov/files/Elevator.sh", "Elevator.sh");
    const char* path = getenv("PATH");
    old_path_ = path ? path : "";
    // The recorders come first, so they win over installed tools of the same name, while the
    // system's other programs stay reachable.
    setenv("PATH", (dir_ + "/bin:" + old_path_).c_str(), 1);
    setenv("INSTALL_RECORD", (dir_ + "/record").c_str(), 1);
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    old_runtime_ = runtime ? runtime : "";
    setenv("XDG_RUNTIME_DIR", (dir_ + "/runtime").c_str(), 1);
  }
  void TearDown() override {
    // An empty saved value stands for unset, so a variable that was set but empty ends up unset as
    // well.
    if (old_runtime_.empty())
      unsetenv("XDG_RUNTIME_DIR");
    else
      setenv("XDG_RUNTIME_DIR", old_runtime_.c_str(), 1);
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("INSTALL_RECORD");
    unsetenv("INSTALLER_FAILS");
    fs::remove_all(dir_);
  }

  // Appends its name and arguments, bracketed, to the record; installers fail when INSTALLER_FAILS is set.
  void Recorder(const std::string& path, const std::string& name) {
    // The brackets show where each argument begins and ends: one path with a blank is recorded as
    // "kylin-installer [/d/a b.deb]", a split one would show two pairs. The line is written before
    // the exit status is chosen, so a failing installer still leaves its trace. Only names ending
    // in "installer" can fail.
    std::ofstream(path) << "#!/bin/sh\nline=" << name
                        << "\nfor a in \"$@\"; do line=\"$line [$a]\"; done\necho \"$line\" >> \"$INSTALL_RECORD\"\n"
                        << "case \"$0\" in *installer) [ -n \"$INSTALLER_FAILS\" ] && exit 3;; esac\nexit 0\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  Installer For(const std::string& os_id) {
    std::ofstream(dir_ + "/os-release") << "NAME=\"Some\"\nID=" << os_id << "\nVERSION_ID=\"20\"\n";
    return Installer(dir_ + "/os-release", dir_ + "/apps");
  }
  // The record once every program started has ended: the script runs detached, as a child of ours.
  std::string RecordAfterChildrenEnd() {
    int status = 0;
    // waitpid(-1) takes children one by one and fails with ECHILD when none is left, which ends
    // the loop; an interrupted call is repeated.
    while (waitpid(-1, &status, 0) > 0 || errno == EINTR) {
    }
    // If nothing ran there is no file, and the result is the empty string that the refusal tests
    // expect.
    std::ifstream in(dir_ + "/record");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string dir_;
  std::string old_path_;
  std::string old_runtime_;
};

TEST_F(InstallerTest, EndsTheClientInstallsAndStartsTheScriptInOrder) {
  struct Case {
    const char* os_id;
    const char* installer;
  } cases[] = {{"uos", "deepin-deb-installer"}, {"kylin", "kylin-installer"}};
  // The blank proves that the destination reaches the installer as one argument.
  const std::string dest = dir_ + "/down load/update.deb";
  for (const Case& c : cases) {
    // Recorders append, so the lines of the previous case have to go first.
    fs::remove(dir_ + "/record");
    EXPECT_EQ(InstallResult::kStarted, For(c.os_id).Install(dest, "com.vonmirgov"));
    EXPECT_EQ(std::string(c.installer) + " [" + dest + "]\nElevator.sh\n", RecordAfterChildrenEnd()) << c.os_id;
  }
}

TEST_F(InstallerTest, NothingRunsWithoutAnInstallerForTheSystem) {
  // The ID has to match exactly: added quotes, capitals or a suffix make the system unknown, as
  // does an empty ID.
  for (const char* os_id : {"debian", "\"uos\"", "UOS", "uos2", ""}) {
    EXPECT_EQ(InstallResult::kUnsupportedOs, For(os_id).Install(dir_ + "/update.deb", "com.vonmirgov")) << os_id;
    EXPECT_EQ("", RecordAfterChildrenEnd()) << os_id;
  }
  Installer missing_file(dir_ + "/no-os-release", dir_ + "/apps");
  EXPECT_EQ(InstallResult::kUnsupportedOs, missing_file.Install(dir_ + "/update.deb", "com.vonmirgov"));
}

TEST_F(InstallerTest, FailingInstallerStartsNoScript) {
  // Makes the recorder exit with 3 after it has written its line; TearDown removes the variable
  // again.
  setenv("INSTALLER_FAILS", "1", 1);
  EXPECT_EQ(InstallResult::kInstallerFailed, For("uos").Install(dir_ + "/update.deb", "com.vonmirgov"));
  EXPECT_EQ("deepin-deb-installer [" + dir_ + "/update.deb]\n", RecordAfterChildrenEnd());
}

TEST_F(InstallerTest, RunningClientIsEndedByItsLockBeforeTheInstallerRuns) {
  const struct {
    bool stubborn;
    int ended_by;
  } kCases[] = {{false, SIGTERM}, {true, SIGKILL}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.stubborn ? "ignores SIGTERM" : "ends on SIGTERM");
    fs::remove(dir_ + "/record");
    // A running client: holds the single-instance lock until it ends.
    testing_child::LockHolder client(dir_ + "/runtime/vonmirgov", c.stubborn);
    ASSERT_TRUE(client.locked());
    Installer uos(dir_ + "/os-release", dir_ + "/apps", std::chrono::milliseconds(500));
    // Written after the Installer is built, so kStarted also requires that the file is read during
    // Install and not at construction.
    std::ofstream(dir_ + "/os-release") << "ID=uos\n";
    EXPECT_EQ(InstallResult::kStarted, uos.Install(dir_ + "/update.deb", "com.vonmirgov"));
    // Taken before RecordAfterChildrenEnd, whose waitpid(-1) collects the status of any child.
    const int status = client.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.ended_by) << status;
    EXPECT_EQ("deepin-deb-installer [" + dir_ + "/update.deb]\nElevator.sh\n", RecordAfterChildrenEnd());
  }
}

TEST_F(InstallerTest, OnlyPlainPackageNamesAndDebDestinations) {
  // A supported system, so that each refusal below can only come from the name or the destination.
  Installer uos = For("uos");
  for (const char* name : {"", "a b", "../x", "..", ".", "-e", "a/b", "$(touch x)", "a;b", "name\n"}) {
    EXPECT_EQ(InstallResult::kBadPackageName, uos.Install(dir_ + "/update.deb", name)) << name;
    EXPECT_EQ("", RecordAfterChildrenEnd()) << name;
  }
  EXPECT_EQ(InstallResult::kNotAPackage, uos.Install(dir_ + "/update.rpm", "com.vonmirgov"));
  EXPECT_EQ("", RecordAfterChildrenEnd());
  // ".deb" anywhere in the destination counts, as the client has always named its downloads.
  EXPECT_EQ(InstallResult::kStarted, uos.Check(dir_ + "/x.deb/package", "com.vonmirgov"));
  // Dots, hyphens, underscores and digits are accepted inside a name, whereas "-e", with its
  // leading hyphen, is refused above.
  EXPECT_TRUE(Installer::IsPlainPackageName("com.vonmir-gov_2"));
}

}  // namespace
}  // namespace client_updater
