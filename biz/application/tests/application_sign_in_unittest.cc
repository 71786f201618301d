// The sign-in steps before the IM engine logs in: the user's directories, the key-value store under the
// user's key and the contact database under the global key, with what is logged when one cannot be had.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "base/files/file_path.h"
#include "base/logging.h"
#include "biz/testing/log_file.h"
#include "biz/testing/wait.h"
#include "biz/application/app_context.h"
#include "biz/application/application.h"
#include "biz/biz_others/local_file_url.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/contact/user_profile.h"
#include "biz/db/contact_db_manager.h"
#include "biz/db/key_value_store.h"
#include "biz/db/security_key.h"
#include "utility/fatal_pictures.h"
#include "utility/picture_file.h"

namespace biz {
namespace {

// Points the process-wide singletons at a new temporary directory and sends the log to a file in
// it, so that tests can search the messages. The singletons outlive each test; TearDown therefore
// signs out, so that the next test starts without a user.
class ApplicationSignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // string literal.
    char dir[] = "/tmp/sign_in_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    std::filesystem::create_directories(dir_ + "/userdata");
    AppContext::Instance().set_app_data_path(base::FilePath(dir_ + "/userdata"));
    logging::LoggingSettings settings;
    settings.logging_dest = logging::LOG_TO_FILE;
    log_file_ = dir_ + "/client.log";
    settings.log_file = log_file_.c_str();
    ASSERT_TRUE(logging::InitLogging(settings));
  }

  // The order matters: logging leaves the file first, the sign-out comes next, and the flush lets
  // work queued on the file thread finish before the directory those writes go to is removed.
  void TearDown() override {
    logging::LoggingSettings back;
    back.logging_dest = logging::LOG_TO_STDERR;
    logging::InitLogging(back);
    Application::Instance().OnSignOut();
    ASSERT_TRUE(biz_testing::FlushFileThread());
    // With an error code remove_all reports failure instead of throwing, so a leftover file does
    // not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string Log() const { return biz_testing::ReadLogFile(log_file_); }
  std::filesystem::path UserDir(const std::string& uid) const { return dir_ + "/userdata/" + uid; }

  std::string dir_;
  std::string log_file_;
};

TEST_F(ApplicationSignInTest, OpensTheUsersStoresUnderTheirKeys) {
  Application::Instance().OnIMWillLogin("10001");
  EXPECT_EQ("10001", Application::Instance().uid_current());
  for (const char* sub : {"db", "avater", "audio", "gif_emotion"})
    EXPECT_TRUE(std::filesystem::is_directory(UserDir("10001") / sub)) << sub;
  EXPECT_EQ(UserDir("10001").string(), AppContext::Instance().app_current_user_data_path().value());

  // Using both stores proves that the sign-in opened them; closing them afterwards leaves the
  // files free for the separate connections below.
  ASSERT_TRUE(UserStorage::Instance().SetStringItem("probe", "1"));
  ASSERT_TRUE(ContactDBManager::Instance()->user_profile_db() != nullptr);
  UserStorage::Instance().Clear();
  ContactDBManager::Instance()->Close();

  // Each file opens under its own key and under no other.
  const base::FilePath db_dir((UserDir("10001") / "db").string());
  struct Case {
    const char* file;
    std::string key;
    bool opens;
  };
  // Two files with two keys each: the user's key must open UserStorage and fail on contact, the
  // global key the other way round. The failing rows show that the files really are bound to their
  // keys.
  const Case cases[] = {
      {"UserStorage", security_key::UserDBKey("10001"), true},
      {"UserStorage", security_key::GlobalDBKey(), false},
      {"contact", security_key::GlobalDBKey(), true},
      {"contact", security_key::UserDBKey("10001"), false},
  };
  for (const Case& c : cases) {
    // A new Storage for each row, so no connection or key carries over from the row before.
    Storage storage;
    EXPECT_EQ(c.opens, storage.Init(db_dir.Append(c.file), c.key)) << c.file << " " << c.opens;
  }
}

TEST_F(ApplicationSignInTest, ExistingDirectoriesAreUsedAsTheyAre) {
  std::filesystem::create_directories(UserDir("20002") / "db");
  // A marker file: were the folder removed and made again at sign-in, it would be gone.
  std::ofstream(UserDir("20002") / "db" / "keep.txt") << "kept";
  Application::Instance().OnIMWillLogin("20002");
  EXPECT_TRUE(std::filesystem::exists(UserDir("20002") / "db" / "keep.txt"));
  EXPECT_EQ(std::string::npos, Log().find("CreateDirectory() failed."));
  EXPECT_EQ(std::string::npos, Log().find("Open contact db failed."));
}

TEST_F(ApplicationSignInTest, UnreadableContactDatabaseIsLoggedAndTheSignInGoesOn) {
  std::filesystem::create_directories(UserDir("30003") / "db");
  // 8192 bytes of 'x' are no database under any key, so opening the contact file has to fail.
  std::ofstream(UserDir("30003") / "db" / "contact") << std::string(8192, 'x');
  Application::Instance().OnIMWillLogin("30003");
  EXPECT_NE(std::string::npos, Log().find("Open contact db failed."));
  // The failure stays with the contact database: the key-value store accepts writes and the
  // contact manager is initialised all the same.
  EXPECT_TRUE(UserStorage::Instance().SetStringItem("probe", "1"));
  EXPECT_TRUE(ContactManager::Instance().IsInitialized());
}

TEST_F(ApplicationSignInTest, ProfilesStoredEarlierAreKnownFromTheStartOfTheSignIn) {
  // What an earlier run of the client stored for this user.
  std::filesystem::create_directories(UserDir("40004") / "db");
  DBErrorResult error;
  // Open reports success as 1, not as 0.
  ASSERT_EQ(1, ContactDBManager::Instance()->Open(base::FilePath((UserDir("40004") / "db" / "contact").string()),
                                                  security_key::GlobalDBKey(), error));
  auto colleague = std::make_shared<UserProfile>();
  colleague->set_uid(5150);
  colleague->set_nick("同事");
  ContactDBManager::Instance()->user_profile_db()->BulkMergeUser({colleague}, nullptr, nullptr);
  // The merge is finished on the file thread, so the test waits for it; closing earlier could lose
  // the profile.
  ASSERT_TRUE(biz_testing::FlushFileThread());
  ContactDBManager::Instance()->Close();
  // Without this the nickname could be answered from memory, and the test would pass although
  // nothing had been read from the file.
  ContactManager::Instance().ClearCache();

  Application::Instance().OnIMWillLogin("40004");
  EXPECT_EQ("同事", ContactManager::Instance().GetNickByUid(5150));
}

// The first sign-in opens the stores of 10001. The refused second one must not leave them open, or
// its writes would go to the first user's files.
TEST_F(ApplicationSignInTest, AnIdThatIsNoDirectoryNameLeavesNoUsersStoresOpen) {
  Application::Instance().OnIMWillLogin("10001");
  ASSERT_TRUE(UserStorage::Instance().SetStringItem("probe", "1"));

  Application::Instance().OnIMWillLogin("../outside");
  // userdata/../outside would be this path.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/outside"));
  EXPECT_FALSE(UserStorage::Instance().SetStringItem("probe", "2"));
  EXPECT_FALSE(ContactDBManager::Instance()->IsOpened());
}

TEST_F(ApplicationSignInTest, ASecondSignInWithoutASignOutForgetsWhatTheFirstUserLeft) {
  Application::Instance().OnIMWillLogin("10001");
  const std::string shown = LocalFileUrl("/home/first/picture.png");
  MediaIdManager::Instance().SetMediaFile("@first-media", "thumb", "/home/first/media.jpg");
  CurrentUser::Instance().setAvatarMediaId("@first-avatar");
  // Each predicate tells whether one trace of the first user is still there. The same table is
  // evaluated before and after the second sign-in.
  struct Case {
    const char* what;
    std::function<bool()> left;
  };
  const Case cases[] = {
      {"addresses of shown files",
       [&shown] {
         std::string path;
         return LocalFileOfUrl(shown, &path);
       }},
      {"record of downloaded media", [] { return MediaIdManager::Instance().HasMediaFile("@first-media", "thumb"); }},
      {"own avatar id", [] { return !CurrentUser::Instance().avatarMediaId().empty(); }},
  };
  // The traces must exist first; otherwise their absence afterwards would prove nothing.
  for (const Case& c : cases)
    ASSERT_TRUE(c.left()) << c.what;

  Application::Instance().OnIMWillLogin("20002");
  for (const Case& c : cases)
    EXPECT_FALSE(c.left()) << c.what;
}

// A picture that killed a decoder for one user is that user's: another user's pictures are tried, the first user
// finds it again at the next sign-in, in a folder of theirs the cache's clear takes away.
TEST_F(ApplicationSignInTest, PicturesThatKilledADecoderAreRememberedForTheirUserOnly) {
  // The picture lies outside the users' folders and does not change, so a different answer in the
  // steps below can come only from who is signed in.
  const std::string path = dir_ + "/picture.png";
  std::ofstream(path) << "bytes that killed a decoder";
  Application::Instance().OnIMWillLogin("10001");
  utility::RememberFatalPicture(utility::PictureFile::Open(path));
  // The record is written to disk at once, not at sign-out, so it would survive the client being
  // killed.
  EXPECT_TRUE(std::filesystem::is_regular_file(UserDir("10001") / "fatal_pictures" / "list"));

  // Traced after 10001 has marked the picture: 20002 does not know the mark, nobody does while
  // signed out, and 10001 gets it back from the stored list.
  struct Step {
    const char* uid;  // nullptr: signed out
    bool fatal;
  } steps[] = {{"20002", false}, {nullptr, false}, {"10001", true}};
  for (const Step& step : steps) {
    if (step.uid)
      Application::Instance().OnIMWillLogin(step.uid);
    else
      Application::Instance().OnSignOut();
    EXPECT_EQ(step.fatal, utility::IsFatalPicture(utility::PictureFile::Open(path))) << (step.uid ? step.uid : "out");
  }
  Application::Instance().OnSignOut();
}

// What each user's own files hold, read back under their keys with fresh connections.
struct UserFiles {
  std::string setting;
  std::string nick_5150;
};

TEST_F(ApplicationSignInTest, ASecondSignInWritesToTheSecondUsersFilesOnly) {
  // ASSERT_ macros leave only this lambda, not the test, so a failure here is recorded and the
  // test runs on to the checks.
  auto sign_in_and_write = [](const std::string& uid, const std::string& nick) {
    Application::Instance().OnIMWillLogin(uid);
    ASSERT_TRUE(UserStorage::Instance().SetStringItem("owner", uid));
    auto profile = std::make_shared<UserProfile>();
    profile->set_uid(5150);
    profile->set_nick(nick);
    ASSERT_TRUE(ContactDBManager::Instance()->user_profile_db());
    ContactDBManager::Instance()->user_profile_db()->BulkMergeUser({profile}, nullptr, nullptr);
    // Waits until the profile has been written, so the next sign-in does not move the stores while
    // the merge is still queued.
    ASSERT_TRUE(biz_testing::FlushFileThread());
  };
  // Both users write the same setting name and the same uid, 5150, so a write that went to the
  // wrong file would replace the other's value: "10001" would read back "seen by B".
  sign_in_and_write("10001", "seen by A");
  // No log-out in between: the next sign-in alone must move every store.
  sign_in_and_write("20002", "seen by B");
  // Closes what the second sign-in opened, so the values are read from the files by connections
  // opened afterwards.
  Application::Instance().CloseUserStores();

  // Uses EXPECT_ throughout: the lambda returns a value, and the plain return inside an ASSERT_
  // macro would not compile in it.
  auto read_back = [this](const std::string& uid) {
    UserFiles files;
    const base::FilePath db_dir((UserDir(uid) / "db").string());
    Storage storage;
    EXPECT_TRUE(storage.Init(db_dir.Append("UserStorage"), security_key::UserDBKey(uid))) << uid;
    files.setting = storage.GetStringItem("owner");
    DBErrorResult error;
    EXPECT_EQ(1, ContactDBManager::Instance()->Open(db_dir.Append("contact"), security_key::GlobalDBKey(), error));
    // The cache goes before Initialize loads from the database just opened; otherwise the nickname
    // read for the first user could be returned for the second.
    ContactManager::Instance().ClearCache();
    ContactManager::Instance().Initialize();
    files.nick_5150 = ContactManager::Instance().GetNickByUid(5150);
    // The manager is one shared object, so it is closed here before the next call opens another
    // user's file.
    ContactDBManager::Instance()->Close();
    return files;
  };
  const UserFiles a = read_back("10001");
  EXPECT_EQ("10001", a.setting);
  EXPECT_EQ("seen by A", a.nick_5150);
  const UserFiles b = read_back("20002");
  EXPECT_EQ("20002", b.setting);
  EXPECT_EQ("seen by B", b.nick_5150);
}

}  // namespace
}  // namespace biz
