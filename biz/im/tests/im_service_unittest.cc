// The IM engine service: creation and configuration of the engine, its start and the user's manager, the
// message hook that comes with each manager, the service getters and the engine's own log file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "biz/application/device_info.h"
#include "biz/im/im_message_hook.h"
#include "biz/im/tests/im_test_support.h"

namespace biz {
namespace im_test {
namespace {

using ostrel::yorb::OVXError;

// A path that cannot be opened gives an empty string rather than an error, so a search for text
// that must be there fails on a missing file, while a search for text that must be absent passes.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

using IMServiceTest = ImServiceTest;

TEST_F(IMServiceTest, NullEngineFailsInitializeAndEveryStartFailsAtOnce) {
  davidi_testing::SetEngineCreationFails(true);
  EXPECT_FALSE(IMService::Instance().Initialize());
  EXPECT_EQ(nullptr, im_testing::CurrentEngine());

  int failures = 0;
  // Starts with code 77 and reason "x", so the later checks for code 0 and an empty reason pass
  // just when the failure callback has overwritten both.
  OVXError seen = ostrel::yorb::MakeOVXError(ostrel::yorb::OVX_ERR_DOMAIN_SERVER, 77, "x");
  IMService::Instance().StartOVXEngine(
      "1001", [] { ADD_FAILURE() << "started without an engine"; },
      [&](const OVXError& error) {
        ++failures;
        seen = error;
      });
  // Answered inside the call, with the empty engine error.
  EXPECT_EQ(1, failures);
  EXPECT_EQ(0, seen.code);
  EXPECT_TRUE(seen.reason.empty());
  EXPECT_EQ(nullptr, IMService::Instance().GetOVXAuthService());
  EXPECT_EQ(nullptr, IMService::Instance().GetOVXConvService());
}

TEST_F(IMServiceTest, SettingsArriveInTheirOrderBeforeStart) {
  AppContext::Instance().set_locale("zh_CN");
  ASSERT_TRUE(IMService::Instance().Initialize());
  // Read before StartOVXEngine is called, so whatever is listed here was set during Initialize.
  std::vector<std::string> calls = davidi_testing::SettingCalls(im_testing::CurrentEngine());
  const ServerInformation& server = AppContext::Instance().server_information();
  const std::string media = server.GetMediaHostVkp();
  // Entry 8 is copied from the recorded list itself, because the kernel's text differs between
  // machines. That keeps the comparison of the whole list possible, in which a missing, extra or
  // swapped setting shows up.
  const std::vector<std::string> expected = {
      "SetAppKey",
      "SetAppName=" + AppContext::Instance().im_pass_app_name(),
      "SetAppVersion=1.0.0.1",
      "SetAppLocale=zh_CN",
      "SetOSName=linux",
      "SetOSVersion=" + CDeviceInfor::GetDeviceModel(),
      "SetDeviceLocale=zh_CN",
      "SetDeviceId=" + CDeviceInfor::GetDeviceHardID(),
      calls.size() > 8 ? calls[8] : "SetDeviceName=",  // the kernel's version text
      "SetDeviceType=windows",
      "SetTimeZone=Asia/Shanghai",
      "SetLonglinkServerAddress=" + server.GetImSdkServerAddress(),
      "SetFileUploadConnectionType=2",
      "SetFileUploadServerAddress=" + server.GetFileUploadVkpUrl(),
      "SetMultiConvSupport=true",
      "SetMediaHost=0:" + media + ",1:" + media,
      "SetDataPath=" + dir_ + "/userdata",
      "SetAuthTokenCallback",
      "SetSyncProtocolSetting=synca/50/BizVonmirGov/reliable,synca/51/BizVonmirGov/reliable,"
      "para/50/BizVonmirGov/unreliable,para/51/BizVonmirGov/unreliable",
  };
  EXPECT_EQ(expected, calls);
  // Covers what the copied entry cannot prove: it must begin with "SetDeviceName=", for which find
  // gives 0. With eight calls or fewer the 1 stands in and the check fails.
  EXPECT_EQ(0u, calls.size() > 8 ? calls[8].find("SetDeviceName=") : 1u);
}

TEST_F(IMServiceTest, MissingSettingServiceStillGivesAWorkingEngine) {
  davidi_testing::SetSettingServiceMissing(true);
  ASSERT_TRUE(IMService::Instance().Initialize());
  ASSERT_NE(nullptr, im_testing::CurrentEngine());
  // With no setting service nothing is recorded, so the start below runs on an engine that
  // received no settings.
  EXPECT_TRUE(davidi_testing::SettingCalls(im_testing::CurrentEngine()).empty());

  Answer<Done> started;
  IMService::Instance().StartOVXEngine("1001", OnDone(started),
                                       [&](const OVXError&) { started.OnFailure()(ErrorResult()); });
  ASSERT_TRUE(started.Wait());
  EXPECT_TRUE(started.succeeded());
  EXPECT_NE(nullptr, IMService::Instance().GetOVXManager());
}

TEST_F(IMServiceTest, StartCreatesTheManagerWithAHookAndAnswersOnTheEngineThread) {
  ASSERT_TRUE(IMService::Instance().Initialize());
  // Kept from before the start, so that the comparison below shows the hook was replaced together
  // with the manager. Merely finding a hook afterwards would not show that.
  std::shared_ptr<IMMessageHook> earlier_hook = IMService::Instance().GetMessageHook();
  Answer<Done> started;
  IMService::Instance().StartOVXEngine("1001", OnDone(started),
                                       [&](const OVXError&) { started.OnFailure()(ErrorResult()); });
  ASSERT_TRUE(started.Wait());
  ASSERT_TRUE(started.succeeded());
  EXPECT_FALSE(started.on_file_thread());
  std::shared_ptr<ostrel::yorb::OVXManager> manager = IMService::Instance().GetOVXManager();
  ASSERT_NE(nullptr, manager);
  EXPECT_EQ("1001", manager->GetUserId().uid);
  EXPECT_NE(nullptr, IMService::Instance().GetMessageHook());
  EXPECT_NE(earlier_hook, IMService::Instance().GetMessageHook());
  EXPECT_NE(nullptr, IMService::Instance().GetOVXAuthService());
  EXPECT_NE(nullptr, IMService::Instance().GetOVXSyncService());
}

TEST_F(IMServiceTest, EngineFailuresReachTheCallerOnceWithTheEngineCode) {
  struct Case {
    const char* method;
    int32_t code;
  };
  // The two steps of a start that can be refused. In the second case the engine itself starts and
  // the creation of the manager fails, yet the caller must see the same kind of answer, with 500
  // instead of 1001. Both run on one engine, so a failed start must leave it able to start again.
  const Case cases[] = {{"OVXEngine::Start", 1001}, {"OVXEngine::CreateIMManager", 500}};
  ASSERT_TRUE(IMService::Instance().Initialize());
  for (const Case& c : cases) {
    davidi_testing::FailNextCall(c.method,
                                 ostrel::yorb::MakeOVXError(ostrel::yorb::OVX_ERR_DOMAIN_CLIENT, c.code, "refused"));
    Answer<int32_t> answer;
    IMService::Instance().StartOVXEngine(
        "1001", [&] { answer.OnSuccess()(0); },
        [&](const OVXError& error) {
          ErrorResult result(error);
          answer.OnFailure()(result);
        });
    ASSERT_TRUE(answer.Wait()) << c.method;
    // Lets work already queued on the file thread finish before the answers are counted, so that a
    // second answer coming from there would be noticed.
    ASSERT_TRUE(FlushFileThread());
    EXPECT_EQ(1, answer.answers()) << c.method;
    EXPECT_FALSE(answer.succeeded()) << c.method;
    EXPECT_EQ(c.code, answer.error().code()) << c.method;
    EXPECT_EQ(nullptr, IMService::Instance().GetOVXManager()) << c.method;
  }
}

TEST_F(IMServiceTest, AnEmptyManagerKeepsTheHookAndANewManagerGetsAFreshOne) {
  User first("1001");
  User second("1002");
  IMService::Instance().SetOVXManager(first.manager);
  std::shared_ptr<IMMessageHook> first_hook = IMService::Instance().GetMessageHook();
  ASSERT_NE(nullptr, first_hook);

  // Clearing the manager takes the services away but leaves the hook in place; the hook changes
  // when another manager arrives.
  IMService::Instance().SetOVXManager(nullptr);
  EXPECT_EQ(nullptr, IMService::Instance().GetOVXManager());
  EXPECT_EQ(first_hook, IMService::Instance().GetMessageHook());
  EXPECT_EQ(nullptr, IMService::Instance().GetOVXMsgService());

  IMService::Instance().SetOVXManager(second.manager);
  std::shared_ptr<IMMessageHook> second_hook = IMService::Instance().GetMessageHook();
  EXPECT_NE(first_hook, second_hook);
  // A holder of the old hook can still use it after the replacement.
  ostrel::yorb::OVXMsgSendMessage record;
  // Binding a handler marks the record with a token in its local extension. Finding the token
  // shows that first_hook still works although the service now holds second_hook; the shared
  // pointer held here keeps the old one alive.
  first_hook->BindProccessHandler(record,
                                  [](ostrel::yorb::OVXMessage&, std::function<void(ostrel::yorb::OVXMessage&)>) {});
  EXPECT_EQ(1u, record.local_extension.count(kProccessHandlerTokenKey));
}

TEST_F(IMServiceTest, ChatViewFlagIsSharedAcrossThreads) {
  EXPECT_FALSE(IMService::Instance().IsChatViewActived());
  std::thread writer([] { IMService::Instance().SetChatViewActived(true); });
  writer.join();
  EXPECT_TRUE(IMService::Instance().IsChatViewActived());
  // The service is one instance for the whole process, so the flag is put back for tests that
  // expect it to start as false.
  IMService::Instance().SetChatViewActived(false);
}

TEST_F(IMServiceTest, EngineLogGoesToItsOwnFileEmptiedAtTheFirstLine) {
  const std::string path = dir_ + "/log/imsdk.log";
  {
    std::ofstream stale(path);
    stale << "line of an earlier run\n";
  }
  // Makes the next engine line count as the first one again. This has to happen before Initialize,
  // because creating the engine already writes a line, and that first line is what empties the
  // stale file.
  im_testing::ResetImsdkLog();
  ASSERT_TRUE(IMService::Instance().Initialize());
  Answer<Done> started;
  IMService::Instance().StartOVXEngine("1001", OnDone(started),
                                       [&](const OVXError&) { started.OnFailure()(ErrorResult()); });
  ASSERT_TRUE(started.Wait());
  std::string text = ReadFile(path);
  EXPECT_EQ(std::string::npos, text.find("earlier run"));
  EXPECT_NE(std::string::npos, text.find("engine created, build 8e61a0c\n"));
  EXPECT_NE(std::string::npos, text.find("engine started\n"));
  // Each engine line keeps its own newline; nothing is added.
  EXPECT_EQ(std::string::npos, text.find("\n\n"));
}

}  // namespace
}  // namespace im_test
}  // namespace biz
