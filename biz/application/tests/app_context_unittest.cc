/*
 * Tests the folders AppContext lays out: their names, their permissions, the removal of leftover
 * partial files and the refusal of bad user ids. Each test works in its own temporary directory
 * with its own AppContext. InitUserDataPaths goes first and fixes the shared folders;
 * InitCurrentUserPaths then adds one user's folders below the data path.
 */
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "biz/application/app_context.h"
#include "gtest/gtest.h"

namespace biz {
namespace {

// Gives each test a new directory and deletes it with its contents afterwards, so no test sees
// another's tree.
class AppContextTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(base::CreateNewTempDirectory("appcore", &dir_)); }
  void TearDown() override { base::DeleteFile(dir_, true); }

  base::FilePath dir_;
};

TEST_F(AppContextTest, StartsWithFixedAppNameAndNoUserDirectories) {
  AppContext context;
  EXPECT_EQ("rzrcfbpvrv", context.im_pass_app_name());
  EXPECT_EQ(DISTRIBUTION, context.env_type());
  EXPECT_FALSE(context.build_type_debug());
  EXPECT_TRUE(context.locale().empty());
  EXPECT_TRUE(context.app_current_user_data_path().empty());
  EXPECT_TRUE(context.app_current_user_db_path().empty());
  EXPECT_TRUE(context.app_current_user_avatar_path().empty());
  EXPECT_TRUE(context.app_current_user_audio_path().empty());
  EXPECT_TRUE(context.app_current_user_gif_emotion_path().empty());
  // The -1 is the field's initial value; the default of 443 appears only once a configuration has
  // been loaded.
  EXPECT_EQ(-1, context.server_information().GetZVCryptoPort());
  EXPECT_FALSE(context.server_information().IsOrvoUseHttps());
}

TEST_F(AppContextTest, UserDataTreeIsLaidOutWithItsNames) {
  AppContext context;
  const base::FilePath root = dir_.Append("com.vonmirgov");
  ASSERT_TRUE(context.InitUserDataPaths(root));
  EXPECT_EQ(root.Append("dump").value(), context.app_dump_path().value());
  EXPECT_EQ(root.Append("userdata").value(), context.app_data_path().value());
  EXPECT_EQ(root.Append("log").value(), context.log_app_path().value());
  EXPECT_EQ(root.Append("temp").value(), context.tmp_files_dir().value());
  EXPECT_FALSE(base::PathExists(context.app_dump_path()));  // the crash handler makes it
  EXPECT_TRUE(base::DirectoryExists(context.app_data_path()));
  EXPECT_TRUE(base::DirectoryExists(context.log_app_path()));
  EXPECT_TRUE(base::DirectoryExists(context.tmp_files_dir()));

  ASSERT_TRUE(context.InitCurrentUserPaths("10086"));
  const base::FilePath user = root.Append("userdata").Append("10086");
  EXPECT_EQ(user.value(), context.app_current_user_data_path().value());
  // The names are what is on disk, "avater" included. A corrected spelling would no longer find
  // the folder existing installations have.
  const struct {
    const base::FilePath& path;
    const char* name;
  } per_user[] = {
      {context.app_current_user_db_path(), "db"},
      {context.app_current_user_avatar_path(), "avater"},
      {context.app_current_user_audio_path(), "audio"},
      {context.app_current_user_gif_emotion_path(), "gif_emotion"},
  };
  for (const auto& dir : per_user) {
    SCOPED_TRACE(dir.name);
    EXPECT_EQ(user.Append(dir.name).value(), dir.path.value());
    EXPECT_TRUE(base::DirectoryExists(dir.path));
  }

  // A second login of another user replaces the per-user directories.
  ASSERT_TRUE(context.InitCurrentUserPaths("20000"));
  EXPECT_EQ(root.Append("userdata").Append("20000").Append("db").value(), context.app_current_user_db_path().value());
}

TEST_F(AppContextTest, UserDataTreeIsItsOwnersAlone) {
  AppContext context;
  const base::FilePath root = dir_.Append("com.vonmirgov");
  // An older run made this one readable to everyone.
  ASSERT_EQ(0, system(("umask 022 && mkdir -p '" + root.Append("userdata").value() + "'").c_str()));
  // A loose umask makes sure the 0700 checked below comes from the code and not from the
  // environment the test runs in. The old mask is put back before the assertion, which would leave
  // the test on failure.
  const mode_t old_mask = umask(022);
  const bool laid_out = context.InitUserDataPaths(root) && context.InitCurrentUserPaths("10086");
  umask(old_mask);
  ASSERT_TRUE(laid_out);
  const base::FilePath user = root.Append("userdata").Append("10086");
  for (const base::FilePath& dir :
       {root.Append("userdata"), root.Append("log"), root.Append("temp"), user, user.Append("db"),
        user.Append("avater"), user.Append("audio"), user.Append("gif_emotion")}) {
    struct stat info;
    ASSERT_EQ(0, stat(dir.value().c_str(), &info)) << dir.value();
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(0700u, info.st_mode & 0777) << dir.value();
  }
}

// What a client killed while writing left beside its destinations in the client's own folders goes at the next start
// once it is old; a file being written now, and whatever is not named as the client names those files, stay.
TEST_F(AppContextTest, UnfinishedFilesAnEarlierRunLeftAreSweptAtStart) {
  const base::FilePath root = dir_.Append("com.vonmirgov");
  const base::FilePath user = root.Append("userdata").Append("10086");
  const base::FilePath temp = root.Append("temp");
  for (const base::FilePath& dir : {user.Append("avater"), user.Append("audio"), temp})
    ASSERT_TRUE(base::CreateDirectory(dir));
  const time_t now = time(nullptr);
  // The rows marked as swept are two hours old or older and named ".part-" plus exactly six
  // letters or digits. The others each break one condition: "fresh0" is new, "abcde" has five
  // characters, "abcdefg" seven, "ab.def" contains a dot, "x.part-abcdef" does not start with the
  // prefix, and "linked" is a symbolic link.
  const struct {
    base::FilePath dir;
    const char* name;
    time_t written;
    bool link;
    bool swept;
  } kCases[] = {
      {user, ".part-a1B2c3", now - 2 * 3600, false, true},
      {user.Append("avater"), ".part-Zz9yX8", now - 30 * 24 * 3600, false, true},
      {temp, ".part-000000", now - 2 * 3600, false, true},
      {user.Append("audio"), ".part-qwerty", now - 2 * 3600, false, true},
      {user, ".part-fresh0", now, false, false},
      {user, ".part-abcde", now - 2 * 3600, false, false},
      {user, ".part-abcdefg", now - 2 * 3600, false, false},
      {user, "x.part-abcdef", now - 2 * 3600, false, false},
      {user, ".part-ab.def", now - 2 * 3600, false, false},
      {user, "photo.jpg", now - 2 * 3600, false, false},
      {user, ".part-linked", now - 2 * 3600, true, false},
  };
  // The target of the link, outside the laid-out tree; it must outlive the sweep.
  const base::FilePath elsewhere = dir_.Append("users-own.txt");
  std::ofstream(elsewhere.value()) << "kept";
  for (const auto& c : kCases) {
    const std::string path = c.dir.Append(c.name).value();
    if (c.link)
      ASSERT_EQ(0, symlink(elsewhere.value().c_str(), path.c_str()));
    else
      std::ofstream(path) << "unfinished";
    // lutimes dates the link itself. utimes would follow it and date the target, and the link
    // would then stay for being new instead of for being a link.
    const timeval times[2] = {{c.written, 0}, {c.written, 0}};
    ASSERT_EQ(0, lutimes(path.c_str(), times));
  }
  // "folder" has six letters, so the name fits the pattern, yet a directory is expected to stay.
  ASSERT_TRUE(base::CreateDirectory(user.Append(".part-folder")));
  AppContext context;
  ASSERT_TRUE(context.InitUserDataPaths(root));
  // Both calls come before the checks because the cases lie in the shared temp folder as well as
  // in the user's folders.
  ASSERT_TRUE(context.InitCurrentUserPaths("10086"));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.dir.Append(c.name).value());
    struct stat info;
    // lstat looks at the link and not its target, so the entry itself has to be there exactly when
    // the row is not marked as swept.
    EXPECT_EQ(!c.swept, lstat(c.dir.Append(c.name).value().c_str(), &info) == 0);
  }
  EXPECT_TRUE(base::DirectoryExists(user.Append(".part-folder")));
  EXPECT_TRUE(base::PathExists(elsewhere));
}

TEST_F(AppContextTest, UserIdThatIsNotOneDirectoryNameIsRefused) {
  AppContext context;
  ASSERT_TRUE(context.InitUserDataPaths(dir_));
  // Each id is empty, names the folder itself or its parent, or contains a slash, so none is the
  // name of one new folder below userdata.
  for (const std::string& id :
       {std::string(".."), std::string("."), std::string("../evil"), std::string("a/b"), std::string()}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(context.InitCurrentUserPaths(id));
    EXPECT_TRUE(context.app_current_user_data_path().empty());
  }
  // Where "../evil" would have led: userdata/../evil is dir_/evil.
  EXPECT_FALSE(base::PathExists(dir_.Append("evil")));
}

TEST_F(AppContextTest, UncreatableDirectoryFailsTheLayout) {
  // A plain file where the tree's root should be.
  const base::FilePath root = dir_.Append("blocked");
  // No folder can be created below a plain file, so the first one, userdata, already fails. This
  // works for root as well, which a test based on permissions would not.
  ASSERT_TRUE(base::WriteFile(root, std::string("x")));
  AppContext context;
  // Capturing has to start before the call, since the message is written to stderr while it runs.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(context.InitUserDataPaths(root));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, log.find("CreateDirectory() failed. path = " + root.Append("userdata").value()));
}

}  // namespace
}  // namespace biz
