// Password sign-in end to end (local gateway over TLS, engine stand-in): tokens stored, the user's databases
// open before the IM login, the main window only once the engine has authenticated the user; failures,
// kick-out and log-out.
#include "biz/login/login_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "biz/contact/zzell_status_store.h"
#include "biz/db/contact_db_manager.h"
#include "biz/db/key_value_store.h"
#include "biz/im/im_service.h"
#include "biz/im/message_box/message_box_manager.h"
#include "biz/login/auth_persistence.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/user_profile.h"
#include "biz/login/last_user.h"
#include "biz/login/tests/login_flow_fixture.h"
#include "biz/yq/yq_interface.h"
#include "YQForPCTesting.h"

namespace biz {
namespace login_test {
namespace {

const char kLoginPath[] = "/rpc/oauth2/access_token.json";

// How many threads of this process carry the name.
int ThreadsNamed(const std::string& name) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name)
      ++count;
  }
  return count;
}

class LoginServiceTest : public LoginFlowTest {
 protected:
  // The form of the first request the gateway received on `path`.
  gateway::Form FormOf(const std::string& path) {
    for (const auto& request : server_->requests())
      if (request.path == path)
        return request.form;
    return gateway::Form();
  }
};

TEST_F(LoginServiceTest, PasswordSignInReachesAuthedAndOpensTheUsersDatabases) {
  // The engine's login is held until the request has answered, so that the answer cannot come after it.
  davidi_testing::HoldNextCall("OVXAuthService::Login");
  Answer<Done> answer;
  bool logined_at_im_start = true;
  LoginService::LoginRequest(
      "demo", "", "", accounts_->password(), false,
      [&answer, &logined_at_im_start] {
        logined_at_im_start = LoginService::Instance().islogined();
        OnDone(answer)();
      },
      answer.OnFailure());
  ASSERT_TRUE(answer.Wait());
  ASSERT_TRUE(answer.succeeded()) << answer.error().debugString();
  EXPECT_TRUE(answer.on_file_thread());
  // Issuing the IM login is not being signed in: only the engine's authenticated state is.
  EXPECT_FALSE(logined_at_im_start);

  ASSERT_TRUE(UiUntil([] { return davidi_testing::HeldCallCount("OVXAuthService::Login") == 1; }));
  davidi_testing::ReleaseHeldCalls("OVXAuthService::Login");
  ASSERT_TRUE(SignedIn());
  EXPECT_EQ(1u, shell_->Count("main"));
  EXPECT_TRUE(shell_->AllOnUiThread());

  // The password travelled as its SM3 digest, and the tokens the gateway granted are the store's.
  const gateway::Form form = FormOf(kLoginPath);
  EXPECT_EQ(std::vector<std::string>{gateway::AccountService::Sm3Base64(accounts_->password())}, form.at("password"));
  EXPECT_EQ(std::vector<std::string>{"SM3"}, form.at("passwordHashType"));
  EXPECT_EQ(tokens_->access_token(), store().GetToken(kTokenTypeOrvo));
  EXPECT_EQ(KPWAuthManager::kTokenStatusNormal, store().GetTokenStatus(kTokenTypeOrvo));
  EXPECT_EQ(KPWAuthManager::kTokenStatusNormal, store().GetTokenStatus(kTokenTypeIm));

  // The user's directories and both databases, under the user's id.
  const std::filesystem::path user_dir = Path("userdata") + "/" + std::to_string(kDemoUid);
  for (const char* sub : {"db", "avater", "audio", "gif_emotion"})
    EXPECT_TRUE(std::filesystem::is_directory(user_dir / sub)) << sub;
  EXPECT_TRUE(std::filesystem::exists(user_dir / "db" / "UserStorage"));
  EXPECT_TRUE(std::filesystem::exists(user_dir / "db" / "contact"));
  EXPECT_TRUE(UserStorage::Instance().SetStringItem("probe", "kept"));
  EXPECT_EQ("kept", UserStorage::Instance().GetStringItem("probe"));
  EXPECT_TRUE(ContactDBManager::Instance()->user_profile_db() != nullptr);

  std::shared_ptr<LastUser> last = AuthPersistence::GetLastUser();
  ASSERT_TRUE(last);
  EXPECT_EQ(0, last->login_type());
  EXPECT_EQ("demo", last->account());
  EXPECT_EQ(kDemoUid, last->user_id());
}

// Nothing stands in for the directory: the user's name, account, tenant and plain mobile number come from the
// gateway's directory routes through the contact controller.
TEST_F(LoginServiceTest, SignInFetchesTheUsersOwnProfileAndMobileNumberFromTheDirectory) {
  SignInByPassword(false);
  ASSERT_TRUE(UiUntil([this] {
    std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
    return store()
               .GetCurrentLoginAccount()
               ->gov_employee_account_->employee.govaffairsBaseProperties.govEmpCellPhoneNo == "13800000000";
  }));
  EXPECT_EQ(L"Demo 用户", store().GetUserName());
  EXPECT_EQ("demo", store().GetAccount());
  EXPECT_EQ(kDemoTenant, store().GetTenantId());

  // The own-profile lookup names nobody: the token says who is asking.
  const gateway::Form profile = FormOf("/rpc/fusion/getGovEmployeeAccountByEmployeeCode");
  EXPECT_EQ(0u, profile.count("employeeCode"));
  EXPECT_EQ(0u, profile.count("tenantId"));
  EXPECT_EQ(std::vector<std::string>{tokens_->access_token()}, profile.at("access_token"));
  const gateway::Form properties = FormOf("/rpc/fusion/listGovEmployeePropertyValues");
  EXPECT_EQ(std::vector<std::string>{"E10001"}, properties.at("employeeCode"));
  EXPECT_EQ(std::vector<std::string>{"20001"}, properties.at("tenantId"));
  EXPECT_EQ((std::vector<std::string>{"govEmpCellPhoneNo", "govEmpCellPhoneShortNo"}), properties.at("propertyCodes"));

  // Other users come from the directory too, once signed in.
  Answer<ContactManager::UserProfilePtr> colleague;
  ContactManager::Instance().GetUserProfileById2(10002, kDemoTenant, true, colleague.OnSuccess(),
                                                 colleague.OnFailure());
  ASSERT_TRUE(colleague.Wait());
  ASSERT_TRUE(colleague.succeeded()) << colleague.error().debugString();
  EXPECT_EQ("同事 二", colleague.value()->nick());
  EXPECT_EQ("同事 二", ContactManager::Instance().GetNickByUid(10002));
}

TEST_F(LoginServiceTest, AuthenticatedEngineStartsThePushHandlerAndTheFirstServerFigures) {
  const char kBoxesPath[] = "/notification/message/MessageQueryService/positionMessageBox/query";
  tokens_->Protect(kBoxesPath,
                   "{\"messageWindow\":[{\"messageBoxKey\":\"workNotification\",\"unreadNum\":3,\"mute\":true}],"
                   "\"tabBar\":[{\"messageBoxKey\":\"announcement\",\"unreadNum\":1}]}");
  tokens_->Protect("/notification/message/MessageQueryService/messageBoxApp/query",
                   "[{\"appId\":\"one-calendar\",\"unReadNum\":2}]");
  tokens_->Protect("/gov/zell/detailList.json", "{\"unread\":4}");
  tokens_->Protect("/gov/zell/batchLoad.json",
                   "{\"data\":[{\"zellId\":\"77\",\"sourceId\":\"s1\",\"unreadCount\":2,\"readCount\":5}]}");
  std::mutex mutex;
  std::vector<std::string> counts;
  MessageBoxManager::Instance().registerObserver(this, [&mutex, &counts](std::string key, int count) {
    std::lock_guard<std::mutex> lock(mutex);
    counts.push_back(key + "=" + std::to_string(count));
  });

  SignInByPassword(false);

  // The sync-push handler is registered before the login service hears of the authenticated state.
  ostrel::yorb::OVXSyncData item;
  item.object_type = 51001;
  davidi_testing::PushSyncPackage(std::to_string(kDemoUid), "synca", 51, {item});
  auto acknowledged = [] {
    for (const auto& ack : davidi_testing::SyncAcks())
      if (ack.uid == std::to_string(kDemoUid) && ack.biz_type == 51 && ack.success)
        return true;
    return false;
  };
  ASSERT_TRUE(UiUntil(acknowledged));

  MessageBoxManager& boxes = MessageBoxManager::Instance();
  ASSERT_TRUE(UiUntil(
      [&boxes] { return boxes.GetUnread(workNotification) == 3 && boxes.GetTodoAppUnread(app_calendar) == 2; }));
  EXPECT_TRUE(boxes.GetMute(workNotification));
  EXPECT_EQ(1u, boxes.GetUnread(announcement));
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ((std::vector<std::string>{"workNotification=3", "announcement=1"}), counts);
  }
  boxes.registerObserver(this, nullptr);

  // The urgent-notice figures: the unread count, and the read state of a sent notice.
  std::atomic<int32_t> unread{-1};
  const int32_t known = ZZellStatusStore::Instance().GetUnreadZellCount([&unread](int32_t count) { unread = count; });
  if (known != 0)
    unread = known;
  ASSERT_TRUE(UiUntil([&unread] { return unread == 4; }));
  ZellReadStatus sent;
  sent.zellId = "77";
  ASSERT_TRUE(UiUntil([&sent] { return ZZellStatusStore::Instance().GetMyZellReadCount("", "", "", sent); }));
  EXPECT_EQ(5, sent.readCount);
  EXPECT_EQ(2, sent.unreadCount);

  const gateway::Form boxes_form = FormOf(kBoxesPath);
  EXPECT_EQ((std::vector<std::string>{"messageWindow", "tabBar", "toolBar"}), boxes_form.at("messageBoxPositions"));
  const gateway::Form zell_form = FormOf("/gov/zell/detailList.json");
  EXPECT_EQ(std::vector<std::string>{std::to_string(kDemoUid)}, zell_form.at("accountId"));
  EXPECT_EQ(std::vector<std::string>{"unread"}, zell_form.at("tab"));
}

TEST_F(LoginServiceTest, IssuedImLoginIsReportedToUsageTracking) {
  yqpc_testing::SetRecordDirectory(Path("yq"));
  yqpc_testing::Reset();
  YqInterface::Instance().init("https://127.0.0.1/collect", "app-key", "1.0.0.1");
  SignInByPassword(false);
  Settle();

  std::vector<std::string> seen;
  for (const yqpc_testing::Record& record : yqpc_testing::ReadRecords()) {
    if (record.function == "setGlobalProperty" || record.function == "updateUserAccountAndUserID")
      seen.push_back(record.function + ":" + record.args[0] + "=" + record.args[1]);
    if (record.function == "originalEvent")
      seen.push_back(record.function + ":" + record.args[0]);
  }
  const std::vector<std::string> expected = {"setGlobalProperty:zell_tenantid=20001",
                                             "updateUserAccountAndUserID:10001=10001", "originalEvent:1012"};
  EXPECT_EQ(expected, seen);
  yqpc_testing::Reset();
}

TEST_F(LoginServiceTest, TheLastUserIsSavedUnderTheWayTheUserSignedIn) {
  struct Case {
    const char* label;
    std::string account;
    std::string phone;
    int32_t type;
    std::string account_saved;
    std::string mobile_saved;
  };
  const Case cases[] = {
      {"by phone", "", "13800000000", 1, "", "13800000000"},
      {"by account, phone ignored", "demo", "13800000000", 0, "demo", ""},
  };
  for (const Case& c : cases) {
    Answer<Done> answer;
    LoginService::LoginRequest(c.account, "86", c.phone, accounts_->password(), false, OnDone(answer),
                               answer.OnFailure());
    ASSERT_TRUE(answer.Wait()) << c.label;
    ASSERT_TRUE(answer.succeeded()) << c.label << " " << answer.error().debugString();
    Settle();
    std::shared_ptr<LastUser> last = AuthPersistence::GetLastUser();
    ASSERT_TRUE(last) << c.label;
    EXPECT_EQ(c.type, last->login_type()) << c.label;
    EXPECT_EQ(c.account_saved, last->account()) << c.label;
    EXPECT_EQ(c.mobile_saved, last->mobile_number()) << c.label;
  }
}

TEST_F(LoginServiceTest, RefusedPasswordIsReportedFirstThenEndsWaitingRequests) {
  Answer<Done> answer;
  // The store's check runs on the file-background thread after the failure: the status then is still the login's.
  int32_t status_when_told = -1;
  LoginService::LoginRequest("demo", "", "", "wrong password", false, OnDone(answer),
                             [&answer, &status_when_told](const ErrorResult& error) {
                               status_when_told = KPWAuthManager::Instance().GetTokenStatus(kTokenTypeOrvo);
                               answer.OnFailure()(error);
                             });
  ASSERT_TRUE(answer.Wait());
  ASSERT_FALSE(answer.succeeded());
  EXPECT_FALSE(answer.on_file_thread());
  EXPECT_EQ(gateway::kBadCredentials, answer.error().code());
  EXPECT_EQ(KPWAuthManager::kTokenStatusPadding, status_when_told);
  ASSERT_TRUE(WaitForTokenStatus(kTokenTypeOrvo, KPWAuthManager::kTokenStatusNotLogin));
  Settle();
  EXPECT_EQ(KPWAuthManager::kTokenStatusNotLogin, store().GetTokenStatus(kTokenTypeOrvo));
  EXPECT_EQ(KPWAuthManager::kTokenStatusNotLogin, store().GetTokenStatus(kTokenTypeIm));
  EXPECT_FALSE(AuthPersistence::GetLastUser());
  EXPECT_FALSE(IMService::Instance().GetOVXManager());
}

TEST_F(LoginServiceTest, SecondFactorStoresNoTokensAndStartsNoImLoginButKeepsTheLastUser) {
  accounts_->RequireSecondFactor(true);
  Answer<Done> answer;
  LoginService::LoginRequest("demo", "", "", accounts_->password(), true, OnDone(answer), answer.OnFailure());
  ASSERT_TRUE(answer.Wait());
  ASSERT_FALSE(answer.succeeded());
  EXPECT_TRUE(answer.on_file_thread());
  EXPECT_EQ(-1, answer.error().code());
  EXPECT_EQ(kLoginNeedSmsVerify, answer.error().reasonA());
  Settle();

  EXPECT_TRUE(store().NeedSmsVerify());
  // The ticket the server handed out: random, under its name.
  const std::string ticket = store().GetSmsVerifyInfo().mfaTicket;
  EXPECT_EQ(0u, ticket.rfind("mfa-ticket-", 0)) << ticket;
  EXPECT_EQ(strlen("mfa-ticket-") + 32, ticket.size()) << ticket;
  EXPECT_EQ("", store().GetToken(kTokenTypeOrvo));
  EXPECT_EQ("", store().GetToken(kTokenTypeIm));
  // Requests made meanwhile wait for the second factor.
  EXPECT_EQ(KPWAuthManager::kTokenStatusPadding, store().GetTokenStatus(kTokenTypeOrvo));
  EXPECT_FALSE(IMService::Instance().GetOVXManager());
  EXPECT_FALSE(LoginService::Instance().islogined());
  std::shared_ptr<LastUser> last = AuthPersistence::GetLastUser();
  ASSERT_TRUE(last);
  EXPECT_EQ("demo", last->account());
}

// Counts the engine's authenticated states beside the IM login's own listener.
class AuthedCounter : public ostrel::yorb::OVXAuthListener {
 public:
  void OnConnectionStatusChanged(ostrel::yorb::OVXConnectionStatus status) override {
    if (status == ostrel::yorb::CS_AUTHED)
      ++authed;
  }
  std::atomic<int> authed{0};
};

TEST_F(LoginServiceTest, ReconnectionsDoNotOpenTheMainWindowAgain) {
  SignInByPassword(false);
  auto counter = std::make_shared<AuthedCounter>();
  IMService::Instance().GetOVXAuthService()->AddListener(counter);
  // The connection drops and the engine authenticates again within the same sign-in.
  davidi_testing::KickOut(std::to_string(kDemoUid), "dropped");
  ASSERT_TRUE(UiUntil([this] { return shell_->Count("message_box") > 0; }));
  IMService::Instance().GetOVXAuthService()->Login();
  ASSERT_TRUE(UiUntil([&counter] { return counter->authed > 0; }));
  Settle();
  cef_testing::FlushThread(TID_UI);
  EXPECT_EQ(1u, shell_->Count("main"));
  EXPECT_TRUE(LoginService::Instance().islogined());
}

TEST_F(LoginServiceTest, KickOutShowsTheNoticeOnTheUiThreadAndClosesOnlyTheUsersStores) {
  SignInByPassword(true);
  const std::string access = store().GetToken(kTokenTypeOrvo);

  davidi_testing::KickOut(std::to_string(kDemoUid), "signed in on another device");
  ASSERT_TRUE(UiUntil([this] { return shell_->Count("message_box") > 0; }));
  EXPECT_EQ("pc_env_app_name|signed in on another device", shell_->Detail("message_box"));
  EXPECT_TRUE(shell_->AllOnUiThread());
  Settle();
  EXPECT_TRUE(LoginService::Instance().islogined());
  EXPECT_EQ(access, store().GetToken(kTokenTypeOrvo));
  // Nothing more of the kicked-out user's is written.
  EXPECT_FALSE(ContactDBManager::Instance()->IsOpened());
  EXPECT_FALSE(UserStorage::Instance().SetStringItem("probe", "1"));
  ASSERT_TRUE(AuthPersistence::GetLastUser());
  EXPECT_TRUE(AuthPersistence::GetLastUser()->auto_login());

  // Asked on the UI thread, the notice is shown before the call returns.
  LoginService::Instance().OnKickout("second notice");
  EXPECT_EQ("pc_env_app_name|second notice", shell_->Detail("message_box"));
}

TEST_F(LoginServiceTest, LogOutReturnsToTheLoginScreenAndRemovesTheSavedTokens) {
  SignInByPassword(true);
  std::shared_ptr<LastUser> before = AuthPersistence::GetLastUser();
  ASSERT_TRUE(before);
  ASSERT_FALSE(before->refresh_token().empty());
  ASSERT_TRUE(ContactDBManager::Instance()->IsOpened());

  Answer<Done> answer;
  LoginService::Logout(OnDone(answer), answer.OnFailure());
  ASSERT_TRUE(answer.Wait());
  ASSERT_TRUE(answer.succeeded()) << answer.error().debugString();
  EXPECT_TRUE(answer.on_file_thread());
  ASSERT_TRUE(UiUntil([this] { return shell_->Count("login") > 0; }));
  EXPECT_FALSE(LoginService::Instance().islogined());
  // The user's stores are closed with the session.
  EXPECT_FALSE(ContactDBManager::Instance()->IsOpened());
  EXPECT_FALSE(UserStorage::Instance().SetStringItem("probe", "1"));

  std::shared_ptr<LastUser> after = AuthPersistence::GetLastUser();
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->auto_login());
  EXPECT_EQ("demo", after->account());
  // Nothing of either token is left in the stored record.
  const std::string stored = GlobalStorage::Instance().GetStringItem("VXLastUserData");
  EXPECT_EQ(std::string::npos, stored.find(before->access_token()));
  EXPECT_EQ(std::string::npos, stored.find(before->refresh_token()));
}

// The engine's session of the user, and the thread it runs on, end when the IM sign-in is undone. Kept alive
// by a facade, the session would be torn down among the static objects at exit while its thread still runs.
TEST_F(LoginServiceTest, UndoingTheImSignInEndsTheUsersEngineSessionAndItsThread) {
  SignInByPassword(false);
  const std::string thread_name = "ovx-" + std::to_string(kDemoUid);
  std::weak_ptr<ostrel::yorb::OVXConvService> conversations = IMService::Instance().GetOVXConvService();
  std::weak_ptr<ostrel::yorb::OVXMsgService> messages = IMService::Instance().GetOVXMsgService();
  ASSERT_FALSE(conversations.expired());
  ASSERT_FALSE(messages.expired());
  ASSERT_EQ(1, ThreadsNamed(thread_name));

  PutDownIm();
  // A task in flight on the session's own thread may hold it a moment longer; nothing else may.
  EXPECT_TRUE(biz_testing::WaitUntil(
      [&] { return conversations.expired() && messages.expired() && ThreadsNamed(thread_name) == 0; }));
}

TEST_F(LoginServiceTest, FailedImLogoutKeepsTheUserSignedIn) {
  SignInByPassword(true);
  ostrel::yorb::OVXError refusal;
  refusal.code = 1002;
  refusal.reason = "not connected";
  davidi_testing::FailNextCall("OVXAuthService::Logout", refusal);
  Answer<Done> answer;
  LoginService::Logout(OnDone(answer), answer.OnFailure());
  ASSERT_TRUE(answer.Wait());
  ASSERT_FALSE(answer.succeeded());
  EXPECT_TRUE(answer.on_file_thread());
  EXPECT_EQ(1002, answer.error().code());
  Settle();
  EXPECT_TRUE(LoginService::Instance().islogined());
  EXPECT_EQ(0u, shell_->Count("login"));
  EXPECT_TRUE(AuthPersistence::GetLastUser()->auto_login());
}

}  // namespace
}  // namespace login_test
}  // namespace biz
