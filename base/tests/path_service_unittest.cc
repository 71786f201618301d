/*
 * Checks how path keys turn into paths: from the running binary, from environment variables, from
 * the desktop entry in user-dirs.dirs, and from overrides. Environment and overrides are shared by
 * the whole process, so both are undone before a test ends, the first by ScopedEnv and the second
 * by RemoveOverride. Keys without an answer must fail and leave the output alone.
 */
#include "base/path_service.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "base/files/file_util.h"

namespace base {
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = getenv(name);
    // An unset variable and an empty one both leave old_ empty, so this flag decides whether the
    // destructor sets the variable again or removes it.
    had_old_ = old != nullptr;
    if (old)
      old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_old_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object, as string literals do.
  const char* name_;
  bool had_old_;
  std::string old_;
};

TEST(PathServiceTest, ExecutableAndModuleAreTheRunningBinary) {
  char resolved[PATH_MAX];
  // On Linux /proc/self/exe links to the running binary, which gives an answer independent of
  // PathService.
  ASSERT_NE(nullptr, realpath("/proc/self/exe", resolved));
  FilePath exe, module, exe_dir, module_dir, assets;
  ASSERT_TRUE(PathService::Get(FILE_EXE, &exe));
  ASSERT_TRUE(PathService::Get(FILE_MODULE, &module));
  ASSERT_TRUE(PathService::Get(DIR_EXE, &exe_dir));
  ASSERT_TRUE(PathService::Get(DIR_MODULE, &module_dir));
  ASSERT_TRUE(PathService::Get(DIR_ASSETS, &assets));
  EXPECT_EQ(resolved, exe.value());
  EXPECT_EQ(exe, module);
  EXPECT_EQ(exe.DirName(), exe_dir);
  EXPECT_EQ(exe_dir, module_dir);
  EXPECT_EQ(exe_dir, assets);
  // This ties the test to the name of its executable, so renaming the binary means changing this
  // line.
  EXPECT_EQ("vonmir_base_tests", exe.BaseName().value());
}

TEST(PathServiceTest, EnvironmentDrivenDirectories) {
  // The test does not create these directories; Get is expected to report what the variables say.
  ScopedEnv home("HOME", "/home/someone");
  ScopedEnv tmp("TMPDIR", "/var/tmp/x");
  FilePath path;
  ASSERT_TRUE(PathService::Get(DIR_HOME, &path));
  EXPECT_EQ("/home/someone", path.value());
  ASSERT_TRUE(PathService::Get(DIR_TEMP, &path));
  EXPECT_EQ("/var/tmp/x", path.value());

  char cwd[PATH_MAX];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
  ASSERT_TRUE(PathService::Get(DIR_CURRENT, &path));
  EXPECT_EQ(cwd, path.value());
}

TEST(PathServiceTest, DesktopFollowsUserDirsFile) {
  FilePath config;
  ASSERT_TRUE(CreateNewTempDirectory("", &config));
  ScopedEnv home("HOME", "/home/someone");
  ScopedEnv xdg("XDG_CONFIG_HOME", config.value());
  FilePath path;
  // The config directory is still empty here, so the answer falls back to Desktop under HOME.
  ASSERT_TRUE(PathService::Get(DIR_USER_DESKTOP, &path));
  EXPECT_EQ("/home/someone/Desktop", path.value());

  // Written after the first lookup, so the second one passes only if the file is read again and
  // not remembered. The comment and the download entry must be skipped and $HOME expanded.
  ASSERT_TRUE(
      WriteFile(config.Append("user-dirs.dirs"),
                "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Dl\"\nXDG_DESKTOP_DIR=\"$HOME/\xe6\xa1\x8c\xe9\x9d\xa2\"\n"));
  ASSERT_TRUE(PathService::Get(DIR_USER_DESKTOP, &path));
  EXPECT_EQ("/home/someone/\xe6\xa1\x8c\xe9\x9d\xa2", path.value());
  EXPECT_TRUE(DeleteFile(config, true));
}

TEST(PathServiceTest, SourceTreeKeysHaveNoAnswer) {
  // The preset value shows whether a failed lookup touches the output.
  FilePath path("unchanged");
  EXPECT_FALSE(PathService::Get(DIR_SOURCE_ROOT, &path));
  EXPECT_FALSE(PathService::Get(DIR_TEST_DATA, &path));
  EXPECT_FALSE(PathService::Get(PATH_END + 5, &path));
  EXPECT_EQ("unchanged", path.value());
}

TEST(PathServiceTest, OverrideMovesOnlyItsKeyUntilRemoved) {
  FilePath exe_dir, module_dir;
  ASSERT_TRUE(PathService::Get(DIR_EXE, &exe_dir));
  ASSERT_TRUE(PathService::Override(DIR_MODULE, FilePath("/opt/elsewhere")));
  ASSERT_TRUE(PathService::Get(DIR_MODULE, &module_dir));
  EXPECT_EQ("/opt/elsewhere", module_dir.value());
  FilePath path;
  // DIR_EXE and DIR_MODULE normally give the same directory, so this shows that the override is
  // kept per key.
  ASSERT_TRUE(PathService::Get(DIR_EXE, &path));
  EXPECT_EQ(exe_dir, path);

  // A key without a computed answer gets one while overridden.
  ASSERT_TRUE(PathService::Override(DIR_SOURCE_ROOT, FilePath("/src")));
  ASSERT_TRUE(PathService::Get(DIR_SOURCE_ROOT, &path));
  EXPECT_EQ("/src", path.value());
  // PATH_END only marks the end of the keys and cannot be overridden.
  EXPECT_FALSE(PathService::Override(PATH_END, FilePath("/x")));

  // Overrides left in place would change the answers in later tests, such as the one comparing the
  // module with the executable.
  PathService::RemoveOverride(DIR_MODULE);
  PathService::RemoveOverride(DIR_SOURCE_ROOT);
  ASSERT_TRUE(PathService::Get(DIR_MODULE, &module_dir));
  EXPECT_EQ(exe_dir, module_dir);
  EXPECT_FALSE(PathService::Get(DIR_SOURCE_ROOT, &path));
}

}  // namespace
}  // namespace base
