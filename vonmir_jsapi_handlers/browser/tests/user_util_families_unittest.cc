// The `util`, `app`, `my` and `auth` families from the client's own page, over the real usage-tracking facade,
// device-management client, IM service and token store.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <string>
#include <vector>

#include "YQForPCTesting.h"
#include "base/base_paths.h"
#include "base/files/file_path.h"
#include "base/path_service.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/media_id_ext.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/im/im_service.h"
#include "biz/login/guard_manager.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/tests/login_store_fixture.h"
#include "biz/testing/wait.h"
#include "biz/yq/yq_interface.h"
#include "cef_jsapi/browser/jsapi_origin_policy.h"
#include "include/cef_task.h"
#include "vonmir_jsapi_handlers/browser/tests/family_page_test_support.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using family_testing::FamilyPageTest;
using family_testing::Refused;

const char kMediaServer[] = "http://media.test/xvmedia/";

// The spelling "[sucessed]" is part of the text the dispatch prints, so it has to stay as it is
// for the comparison to hold.
std::string Handled(const std::string& path) {
  return "[jsapi][info] browser:\"" + path + "\" handled [sucessed] at OnQuery\n";
}

// The lines of one kind among those logged, each as "<severity> <message>".
std::vector<std::string> Lines(const std::vector<std::string>& logged, const std::string& part) {
  // Order and duplicates are kept, so comparing the result with an expected vector also checks how
  // often and in which order the lines were logged.
  std::vector<std::string> found;
  for (const std::string& line : logged)
    if (line.find(part) != std::string::npos)
      found.push_back(line);
  return found;
}

// The guard manager, the IM service and the trusted hosts are shared by the whole process and
// outlive a test. SetUp and TearDown therefore both put the guard manager and the chat-view flag
// back, so that no test depends on which one ran before it.
class UserUtilFamiliesTest : public FamilyPageTest {
 protected:
  void SetUp() override {
    FamilyPageTest::SetUp();
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/user_util_families_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before InitByConfigFile reads it.
    std::ofstream(dir_ + "/general.ini") << "[svr0]\nfilesvr=media.test\nfileport=80\n";
    ASSERT_TRUE(
        biz::AppContext::Instance().server_information().InitByConfigFile(dir_ + "/general.ini", biz::DISTRIBUTION));
    login_.Open();
    biz::GuardManager::Instance().ResetForTesting();
    biz::IMService::Instance().SetChatViewActived(false);
    OpenFamilyPage();
    // Opening the page may print and log lines of its own. Both buffers are emptied last, so a
    // test sees only what its own calls cause.
    TakeOutput();
    logs_->Take();
  }
  void TearDown() override {
    biz::IMService::Instance().SetChatViewActived(false);
    biz::GuardManager::Instance().ResetForTesting();
    login_.Close();
    // DirectoriesOnlyForPagesTheRouterServes adds a trusted host. Without this line, that host
    // would still be trusted in the tests that follow.
    SetJsapiTrustedHosts({});
    FamilyPageTest::TearDown();
    std::error_code ignored;
    // The overload with an error code reports a failure there instead of throwing, so a leftover
    // directory cannot break the teardown.
    std::filesystem::remove_all(dir_, ignored);
  }

  // The token store's account as a password sign-in leaves it.
  static void SignIn(int64_t uid) {
    // The sign-in runs as a task on the file thread, and the flush below waits for it, so the
    // account is in place when SignIn returns. An ASSERT here leaves only SignIn; the calling test
    // would go on.
    CefPostTask(TID_FILE_BACKGROUND, [uid] {
      biz::stLoginResult result;
      result.accessToken = "access";
      result.refreshToken = "refresh";
      result.accountId = uid;
      biz::KPWAuthManager::Instance().OnLogin(false);
      biz::KPWAuthManager::Instance().OnLoginWithPasswordResult(result);
    });
    ASSERT_TRUE(biz_testing::FlushFileThread());
  }

  biz::login_test::FreshLoginState login_;
  std::string dir_;
};

// Exactly two keys are answered, with an empty string, and the match is exact.
// 'setting.autotranlateAudio' is the known spelling, while 'setting.autotranslateAudio' and
// 'IsAppShowEmotion' are refused.
TEST_F(UserUtilFamiliesTest, GetItemAnswersTheTwoKnownKeysAfterLoggingEach) {
  const std::string path = "vonmir.util.getItem";
  // The number of arguments decides whether a line is logged. A single argument is logged even
  // when it is then refused, and 7, being no string, is logged as an empty key. With no argument
  // or two, the call is refused before anything is logged.
  struct Case {
    const char* arguments;
    const char* logged_key;  // null: no line
    bool answered;
  } cases[] = {
      {"'isAppShowEmotion'", "isAppShowEmotion", true},
      {"'setting.autotranlateAudio'", "setting.autotranlateAudio", true},
      {"'setting.autotranslateAudio'", "setting.autotranslateAudio", false},
      {"'IsAppShowEmotion'", "IsAppShowEmotion", false},
      {"''", "", false},
      {"7", "", false},
      {"'isAppShowEmotion', 'x'", nullptr, false},
      {"", nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call("util.getItem", c.arguments), c.answered ? R"([[null,""]])" : Refused(path)) << c.arguments;
    EXPECT_EQ(Lines(logs_->Take(), "web api GetItem"),
              c.logged_key
                  ? std::vector<std::string>{std::string("0 web api GetItem arg: key = ") + c.logged_key + "\n"}
                  : std::vector<std::string>())
        << c.arguments;
  }
}

// The arguments are counted but do not change the answer: 'im', 'k' and 1, 2 give the same text,
// while one or three items are refused.
TEST_F(UserUtilFamiliesTest, CloudSettingsAreOneFixedAnswerForTwoItems) {
  const char kFixed[] = R"([[null,{"effectScope":-1,"key":"","moduleName":"","settingValue":"","version":"-1"}]])";
  EXPECT_EQ(Call("util.getCloudSettings", "'im', 'k'"), kFixed);
  EXPECT_EQ(Call("util.getCloudSettings", "1, 2"), kFixed);
  // The index reads answers[call][callback run][callback argument], so this is the second argument
  // of the first answer to the first call. effectScope is the number -1, but version is the string
  // "-1", and the page must see that difference.
  EXPECT_EQ(Page(frame_, "typeof answers[0][0][1].effectScope + typeof answers[0][0][1].version"), R"("numberstring")");
  for (const char* arguments : {"'im'", "'im', 'k', 'x'"})
    EXPECT_EQ(Call("util.getCloudSettings", arguments), Refused("vonmir.util.getCloudSettings")) << arguments;
}

TEST_F(UserUtilFamiliesTest, MediaAddressesPerModeAndTheirOwnRefusal) {
  biz::MediaId picture;
  picture.media_id_type = biz::IMAGE_JPG;
  picture.sequence = 77;
  picture.width = 1080;
  picture.height = 720;
  const std::string at_id = biz::MediaIdManager::TransferToMediaId(picture);
  ASSERT_EQ(at_id[0], '@');
  mediaId::MediaIdExt record;
  record.set_idc(1);
  record.set_type("png");
  record.set_width(10);
  record.set_height(5000);
  record.set_randFactor("r4nd");
  const std::string dollar_id = biz::MediaIdManager::TransferToAuthMediaId(record);
  ASSERT_EQ(dollar_id[0], '$');
  // An '@' id loses its first character and gains the picture's size and type, here
  // "_1080_720.jpg". A '$' id gains only the type, so the 10 by 5000 of the record does not show
  // in its address.
  const std::string at_base = kMediaServer + at_id.substr(1) + "_1080_720.jpg";
  const std::string dollar_base = kMediaServer + dollar_id.substr(1) + ".png";
  const std::string refused = R"([[{"code":306,"message":"transferMediaIdToUrl invalid arguments"}]])";
  // The mode picks the suffix: 'thumb' adds "_60x60q90.jpg", 'big' adds "_720x720.jpg", and
  // 'origin' or an empty mode adds nothing. A wrong argument count logs only the error line. With
  // the right count, an empty or non-string id logs the info line first, with an empty id, and
  // then the error.
  struct Case {
    std::string arguments;
    std::string answer;  // the url, or the whole answer when it starts with "[["
    std::string info;    // the INFO line's tail after "media_id = ", empty: none
    std::string error;   // the ERROR line, empty: none
  } cases[] = {
      {"'" + at_id + "', 'thumb'", at_base + "_60x60q90.jpg", at_id + " mode:thumb", ""},
      {"'" + at_id + "', 'origin'", at_base, at_id + " mode:origin", ""},
      {"'" + at_id + "', ''", at_base, at_id + " mode:", ""},
      {"'" + at_id + "', 'big'", at_base + "_720x720.jpg", at_id + " mode:big", ""},
      {"'" + dollar_id + "', 'thumb'", dollar_base + "_60x60q90.jpg", dollar_id + " mode:thumb", ""},
      {"'" + dollar_id + "', 'origin'", dollar_base, dollar_id + " mode:origin", ""},
      {"'https://cdn.test/a.png', 'thumb'", "https://cdn.test/a.png_60x60q90.jpg", "https://cdn.test/a.png mode:thumb",
       ""},
      // No address can be formed: the same refusal, without a line of its own.
      {"'https://cdn.test/a.png', 'origin'", refused, "https://cdn.test/a.png mode:origin", ""},
      {"'', 'thumb'", refused, " mode:thumb", "2 web api TransferMediaIdToUrl, invalid arguments\n"},
      {"5, 'thumb'", refused, " mode:thumb", "2 web api TransferMediaIdToUrl, invalid arguments\n"},
      {"'" + at_id + "', 'thumb', 1", refused, "", "2 web api TransferMediaIdToUrl, invalid arg arg.GetSize() = 3\n"},
      {"'" + at_id + "'", refused, "", "2 web api TransferMediaIdToUrl, invalid arg arg.GetSize() = 1\n"},
  };
  // A thumbnail's address comes once the client has looked for its own copy of the picture (here it has none
  // and gets none): after the call has returned.
  const auto ask = [this](const std::string& arguments) {
    StartCapture();
    std::string slot;
    const std::string thrown = StartCall(frame_, "util.transferMediaIdToUrl", arguments, std::string(), &slot);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Flow runs at least once. The loop ends when the call threw, when the first answer is there
    // or after 20 seconds, so a missing answer shows up as a failed comparison and not as a hang.
    do
      Flow();
    while (thrown == "0" && Page(frame_, slot + ".length") == "0" && std::chrono::steady_clock::now() < deadline);
    StopCapture();
    // "0" means the call did not throw. Otherwise the thrown text is returned, so that it appears
    // in the failed comparison.
    return thrown == "0" ? Page(frame_, slot) : thrown;
  };
  for (const Case& c : cases) {
    // A bare address is wrapped as the callback's second argument after a null error. A refusal is
    // already a whole answer and is used unchanged.
    const std::string answer = c.answer.rfind("[[", 0) == 0 ? c.answer : R"([[null,")" + c.answer + R"("]])";
    EXPECT_EQ(ask(c.arguments), answer) << c.arguments;
    // Every call, refused or not, is the method's own answer.
    EXPECT_EQ(TakeOutput(), Handled("vonmir.util.transferMediaIdToUrl")) << c.arguments;
    const std::vector<std::string> logged = Lines(logs_->Take(), "TransferMediaIdToUrl");
    // The info line is expected before the error line, the order in which the method logs them for
    // '' or 5 with 'thumb'.
    std::vector<std::string> wanted;
    if (!c.info.empty())
      wanted.push_back("0 web api TransferMediaIdToUrl arg: media_id = " + c.info + "\n");
    if (!c.error.empty())
      wanted.push_back(c.error);
    EXPECT_EQ(logged, wanted) << c.arguments;
  }
}

TEST_F(UserUtilFamiliesTest, EventCommitReachesTheUsageRecordInTheFacadeOrder) {
  yqpc_testing::SetRecordDirectory(dir_ + "/yq");
  yqpc_testing::Reset();
  biz::YqInterface::Instance().ResetForTesting();
  biz::YqInterface::Instance().init("https://127.0.0.1/yq/upload", "40617253", "1.2.3.4");
  biz::YqInterface::Instance().set_user_type("staff");
  // Records are appended, and the setup above may have written some. Counting from here keeps them
  // out of the comparisons.
  const size_t started = yqpc_testing::ReadRecords().size();
  // The record puts the second argument before the first: 'chat', '2101' becomes "2101", "chat".
  // Of the dictionary {k: 'v', n: 5, userType: 'guest'}, k keeps its value, n becomes empty
  // because 5 is no string, and the page's userType gives way to the client's "staff". A
  // dictionary counts only as the fourth argument, so the one in fifth place is ignored.
  struct Case {
    const char* arguments;
    std::vector<std::string> recorded;  // the originalEvent's arguments; empty: nothing committed
    std::string answer;
  } cases[] = {
      {"'chat', '2101'", {"2101", "chat", "", "", "", "userType*F*staff#L#"}, "[[null]]"},
      {"'chat', '2101', 'c9', {k: 'v', n: 5, userType: 'guest'}",
       {"2101", "chat", "c9", "", "", "k*F*v#L#n*F*#L#userType*F*staff#L#"},
       "[[null]]"},
      {"'chat', '2101', 'c9', 'not a dictionary', {k: 'v'}",
       {"2101", "chat", "c9", "", "", "userType*F*staff#L#"},
       "[[null]]"},
      {"'chat', '2101', 4, {}", {"2101", "chat", "", "", "", "userType*F*staff#L#"}, "[[null]]"},
      {"'chat'", {}, R"([[{"code":306,"message":"YqEventCommit invalid arguments"}]])"},
  };
  size_t seen = started;
  for (const Case& c : cases) {
    // One answer each: the callback list holds exactly one entry.
    EXPECT_EQ(Call("util.yqEventCommit", c.arguments), c.answer) << c.arguments;
    const std::vector<yqpc_testing::Record> records = yqpc_testing::ReadRecords();
    // Exactly one new record is wanted for a taken call and none for a refused one. It must be an
    // ASSERT, since back() below needs a record to read.
    ASSERT_EQ(records.size(), seen + (c.recorded.empty() ? 0 : 1)) << c.arguments;
    if (!c.recorded.empty()) {
      EXPECT_EQ(records.back().function, "originalEvent");
      EXPECT_EQ(records.back().args, c.recorded) << c.arguments;
    }
    seen = records.size();
    EXPECT_EQ(Lines(logs_->Take(), "YqEventCommit"),
              c.recorded.empty() ? std::vector<std::string>{"2 web api YqEventCommit, arguments size error\n"}
                                 : std::vector<std::string>())
        << c.arguments;
  }
  // The facade is one instance for the process, so the user type and the init values set above are
  // dropped before other tests run.
  biz::YqInterface::Instance().ResetForTesting();
  yqpc_testing::Reset();
}

// "[]" is an empty callback list: a call with four items is taken, logs a warning and gives the
// page nothing. Any other count tried here is refused, which does reach the callback.
TEST_F(UserUtilFamiliesTest, StatCommitWarnsForFourItemsAndNeverAnswers) {
  struct Case {
    const char* arguments;
    bool taken;
  } cases[] = {{"1, 2, 3, 4", true}, {"1, 2, 3", false}, {"1, 2, 3, 4, 5", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(Call("util.yqStatCommit", c.arguments), c.taken ? "[]" : Refused("vonmir.util.yqStatCommit"))
        << c.arguments;
    EXPECT_EQ(
        Lines(logs_->Take(), "yqStatCommit, need todo"),
        c.taken ? std::vector<std::string>{"1 [jsapi][warning] yqStatCommit, need todo\n"} : std::vector<std::string>())
        << c.arguments;
  }
  // These two are taken with or without arguments and leave the callback uncalled in both cases.
  for (const char* api : {"util.log", "util.BILogWithRawMessage"}) {
    EXPECT_EQ(Call(api), "[]") << api;
    EXPECT_EQ(Call(api, "'a', 1"), "[]") << api;
  }
}

TEST_F(UserUtilFamiliesTest, DirectoriesOnlyForPagesTheRouterServes) {
  base::FilePath home, temp;
  ASSERT_TRUE(base::PathService::Get(base::DIR_HOME, &home));
  ASSERT_TRUE(base::PathService::Get(base::DIR_TEMP, &temp));
  // The home directory is expected without its trailing separators, while the temp directory is
  // compared as the path service gives it. Both are return values of the function, not callback
  // answers.
  EXPECT_EQ(Page(frame_, "vonmir.util.appDataDir()"), "\"" + home.StripTrailingSeparators().value() + "\"");
  EXPECT_EQ(Page(frame_, "vonmir.util.tempDir()"), "\"" + temp.value() + "\"");

  OpenFamilyPage("https://outside.example/app.html");
  for (const char* code : {"vonmir.util.appDataDir()", "vonmir.util.tempDir()"})
    EXPECT_EQ(Page(frame_, code), "undefined") << code;
  // The outside page still reaches what the router lets every page reach.
  EXPECT_EQ(Page(frame_, "typeof vonmir.app.getBrowserId()"), R"("number")");
  // Trusting the host takes effect on the page that is already open: the same frame that got
  // undefined above now gets the directory.
  SetJsapiTrustedHosts({"outside.example"});
  EXPECT_EQ(Page(frame_, "vonmir.util.tempDir()"), "\"" + temp.value() + "\"");
}

// The flag reaches the page as 0 or 1, not as false or true, and an argument does not matter.
TEST_F(UserUtilFamiliesTest, VisibilityFollowsTheChatViewAsAnInteger) {
  EXPECT_EQ(Call("app.getWebAppVisibilityState"), "[[null,0]]");
  biz::IMService::Instance().SetChatViewActived(true);
  EXPECT_EQ(Call("app.getWebAppVisibilityState", "'ignored'"), "[[null,1]]");
  EXPECT_EQ(Page(frame_, "typeof answers[1][0][1]"), R"("number")");
  biz::IMService::Instance().SetChatViewActived(false);
  EXPECT_EQ(Call("app.getWebAppVisibilityState"), "[[null,0]]");
}

TEST_F(UserUtilFamiliesTest, MicroAppIsNeverThereAndWithoutArgumentNeverAnswered) {
  EXPECT_EQ(Call("app.hasMicroApp", "'m1'"), "[[null,false]]");
  EXPECT_EQ(Lines(logs_->Take(), "need todo"),
            std::vector<std::string>{"1 OnHasMicroApp [jsapi][warning] hasMicroApp, need todo\n"});
  EXPECT_EQ(Call("app.hasMicroApp", "{}"), "[[null,false]]");
  // This drops the warning of the call with {}, so the check after the next call shows that a call
  // without arguments logs none.
  logs_->Take();
  EXPECT_EQ(Call("app.hasMicroApp"), "[]");
  EXPECT_EQ(Lines(logs_->Take(), "need todo"), std::vector<std::string>());
  // The render process answers the three synchronous names; a query for one is refused.
  EXPECT_EQ(Page(frame_, "vonmir.app.getenv('HOME')"), "undefined");
  // The page's own function does not send this query, so Forge sends it, and the last reply must
  // carry the refusal.
  EXPECT_EQ(Forge("app", "getVersion").back().find(R"("vonmir.app.getVersion invalid arguments")") != std::string::npos,
            true);
}

TEST_F(UserUtilFamiliesTest, OpenIdIsExactDecimalText) {
  // This uid is 2^53 + 1, which a JavaScript number cannot hold: it would arrive as
  // 9007199254740992. Only text keeps the last digit.
  SignIn(9007199254740993LL);
  EXPECT_EQ(Call("my.getMyOpenId"), R"([[null,"9007199254740993"]])");
  EXPECT_EQ(Call("my.getMyOpenId", "{}"), Refused("vonmir.my.getMyOpenId"));
}

TEST_F(UserUtilFamiliesTest, WatermarkBeforeAndAfterTheDeviceManagementSettings) {
  // The uid 123 comes back below as the account "0123", filled up with a zero to four digits.
  SignIn(123);
  EXPECT_EQ(Call("my.getWaterMarkConfig"), R"([[null,{"code":2,"message":"guard not active"}]])");
  EXPECT_EQ(Lines(logs_->Take(), "GetWatermarkConfig"),
            std::vector<std::string>{"2 GetWatermarkConfig failed. guard not active\n"});

  // What the device-management SDK hands the client once the server's policy arrived.
  biz::GuardManager::Instance().ParseWaterMarkConfig(
      R"({"watermark":{"watermarkStatus":1,"targetPages":[{"name":"chat","value":"1"},{"name":"web","value":"0"}],)"
      R"("contentType":[1,2,0],"watermarkShowDensity":3,"fontSize":16,"fontColor":255,"fontDiaphaneity":"0.3",)"
      R"("fontStyle":2,"contentCustom":"Internal","userName":"Server Name"}})");
  EXPECT_EQ(Call("my.getWaterMarkConfig"),
            R"([[null,{"account":"0123","contentCustom":"Internal","contentType":[1,2,0],"fontColor":255,)"
            R"("fontDiaphaneity":"0.3","fontSize":16,"fontStyle":2,"targetPages":[{"name":"chat","value":"1"},)"
            R"({"name":"web","value":"0"}],"userName":"Server Name","watermarkShowDensity":3,"watermarkStatus":1}]])");
  EXPECT_EQ(Lines(logs_->Take(), "GetWatermarkConfig"), std::vector<std::string>());
}

TEST_F(UserUtilFamiliesTest, AuthCodeLogsTheAddressWithoutTicketsAndRefuses) {
  const std::string path = "vonmir.auth.getAuthTmpCode";
  struct Case {
    const char* arguments;
    const char* logged;  // null: no line
  } cases[] = {
      {"'https://apps.example/sso?ticket=T-SECRET&x=1#code=C-SECRET'", "https://apps.example/sso"},
      {"'https://apps.example/p#frag-SECRET'", "https://apps.example/p"},
      {"'https://apps.example/p'", "https://apps.example/p"},
      {"", nullptr},
      {"'https://apps.example/a?ticket=T-SECRET', 'b'", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call("auth.getAuthTmpCode", c.arguments), Refused(path)) << c.arguments;
    const std::vector<std::string> logged = logs_->Take();
    EXPECT_EQ(Lines(logged, "GetAuthTmpCode"),
              c.logged ? std::vector<std::string>{std::string("0 web api GetAuthTmpCode arg: url=") + c.logged + "\n"}
                       : std::vector<std::string>())
        << c.arguments;
    // The search covers every line logged during the call, not just the method's own, because a
    // ticket in a line from the dispatch would be just as visible.
    EXPECT_EQ(Lines(logged, "SECRET"), std::vector<std::string>()) << c.arguments;
  }
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
