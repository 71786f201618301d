// The whole sign-in road for the login service's tests: the local gateway over TLS with its token, account and
// directory services (one demo account), a fresh global store and token store, the user data tree in a
// temporary directory, and the IM engine service over the engine stand-in, which accepts only the IM tokens
// the gateway handed out. An observer stands in for the client shell's windows.
#ifndef BIZ_LOGIN_TESTS_LOGIN_FLOW_FIXTURE_H_
#define BIZ_LOGIN_TESTS_LOGIN_FLOW_FIXTURE_H_

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "biz/application/application.h"
#include "biz/im/im_login_hooks.h"
#include "biz/im/im_service.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/login_service.h"
#include "biz/login/tests/login_store_fixture.h"
#include "biz/login/tests/login_test_support.h"
#include "biz/pvnet/tests/local_gateway_fixture.h"
#include "biz/testing/wait.h"
#include "biz/yq/yq_interface.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/davidi/testing/davidi_testing.h"
#include "tools/gateway/account_service.h"
#include "tools/gateway/directory_service.h"
#include "tools/gateway/token_service.h"

namespace biz {
namespace login_test {

// The demo account as the gateway knows it (see gateway::DemoAccount and the token service's grant).
constexpr int64_t kDemoUid = 10001;
constexpr int64_t kDemoTenant = 20001;

// The client shell's side: what the login service asked it to show, and whether each came on the UI thread.
class ShellObserver : public LoginServiceObserver {
 public:
  void OnShowMainView() override { Add("main", ""); }
  void OnShowLoginView() override { Add("login", ""); }
  void OnShowMessageBox(const std::string& title, const std::string& content) override {
    Add("message_box", title + "|" + content);
  }

  size_t Count(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t count = 0;
    for (const auto& event : events_)
      count += event.what == what ? 1 : 0;
    return count;
  }
  // The detail of the last event of that kind.
  std::string Detail(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string detail;
    for (const auto& event : events_)
      if (event.what == what)
        detail = event.detail;
    return detail;
  }
  bool AllOnUiThread() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& event : events_)
      if (!event.on_ui_thread)
        return false;
    return true;
  }

 private:
  struct Event {
    std::string what;
    std::string detail;
    bool on_ui_thread;
  };
  void Add(const std::string& what, const std::string& detail) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({what, detail, CefCurrentlyOn(TID_UI)});
  }

  std::mutex mutex_;
  std::vector<Event> events_;
};

class LoginFlowTest : public pvnet_test::LocalGatewayTest {
 protected:
  void SetUp() override {
    LocalGatewayTest::SetUp();
    state_.Open();
    tokens_ = std::make_unique<gateway::TokenService>(*server_);
    accounts_ = std::make_unique<gateway::AccountService>(*server_, *tokens_);
    directory_ = std::make_unique<gateway::DirectoryService>(*server_, *tokens_);

    std::filesystem::create_directories(Path("userdata"));
    std::filesystem::create_directories(Path("log"));
    AppContext::Instance().set_app_data_path(base::FilePath(Path("userdata")));
    AppContext::Instance().set_app_log_path(base::FilePath(Path("log")));

    davidi_testing::Reset();
    // Only a pair that came through the gateway's exchange opens the IM connection.
    davidi_testing::SetTokenValidator([](const ostrel::yorb::OVXUserId&, const ostrel::yorb::OVXAuthToken& token) {
      return token.access_token.rfind("xv-access-", 0) == 0;
    });
    SetImLoginHooks(ImLoginHooks());
    ASSERT_TRUE(IMService::Instance().Initialize());

    // Launch events repeat for the life of a process; a test's process does not wait for them.
    YqInterface::Instance().set_delayed_runner([](int64_t, std::function<void()>) {});

    LoginService::Instance().ResetForTesting();
    shell_ = std::make_shared<ShellObserver>();
    LoginService::Instance().AddObserver(shell_);
  }

  void TearDown() override {
    PutDownIm();
    // Windows asked for meanwhile are nobody's business any more.
    cef_testing::FlushThread(TID_UI);
    LoginService::Instance().ResetForTesting();
    YqInterface::Instance().ResetForTesting();
    davidi_testing::Reset();
    state_.Close();
    // The server's routes call into the services: it stops first, while a late request (an exchange the
    // engine asked for before it went) may still be arriving.
    LocalGatewayTest::TearDown();
    directory_.reset();
    accounts_.reset();
    tokens_.reset();
  }

  KPWAuthManager& store() { return KPWAuthManager::Instance(); }

  // Undoes what the IM sign-in set up, as a sign-out does, then puts the engine service down. Every facade
  // lets go of the engine's services, which hold the user's engine session and its thread: left over, they
  // would be torn down among the static objects at exit.
  static void PutDownIm() {
    Application::Instance().OnSignOut();
    ASSERT_TRUE(biz_testing::FlushFileThread());
    SetImLoginHooks(ImLoginHooks());
    IMService::Instance().SetOVXManager(nullptr);
    IMService::Instance().UnInitialize();
    ASSERT_TRUE(biz_testing::FlushFileThread());
  }

  // Pumps the UI queue until `done()`; the shell's windows come through it.
  static bool UiUntil(const std::function<bool()>& done) {
    return cef_testing::RunUIUntil(done, std::chrono::seconds(20));
  }
  // The main window was asked for more than `shown` times, and the service holds the user signed in.
  bool SignedIn(size_t shown = 0) {
    return UiUntil([this, shown] { return shell_->Count("main") > shown; }) && LoginService::Instance().islogined();
  }

  // A password sign-in of the demo account (or of `account` with `password`) that waits until the engine
  // has authenticated the user.
  void SignInByPassword(bool auto_login, const std::string& account = "demo", std::string password = "") {
    if (password.empty())
      password = accounts_->password(account);
    const size_t shown = shell_->Count("main");
    Answer<Done> answer;
    LoginService::LoginRequest(account, "", "", password, auto_login, OnDone(answer), answer.OnFailure());
    ASSERT_TRUE(answer.Wait());
    ASSERT_TRUE(answer.succeeded()) << answer.error().debugString();
    ASSERT_TRUE(SignedIn(shown));
  }

  // Runs `work` on the file-background thread and waits for it.
  static void OnFileThread(std::function<void()> work) {
    CefPostTask(TID_FILE_BACKGROUND, [work] { work(); });
    ASSERT_TRUE(biz_testing::FlushFileThread());
  }

  // Lets queued work on the file-background thread (posted results, store updates) finish.
  static void Settle() { ASSERT_TRUE(biz_testing::FlushFileThread()); }

  // A failure reported from a request's own thread may post the store's update just after the caller heard.
  static bool WaitForTokenStatus(int32_t type, int32_t status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (KPWAuthManager::Instance().GetTokenStatus(type) != status) {
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      if (!biz_testing::FlushFileThread())
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  FreshLoginState state_;
  std::unique_ptr<gateway::TokenService> tokens_;
  std::unique_ptr<gateway::AccountService> accounts_;
  std::unique_ptr<gateway::DirectoryService> directory_;
  std::shared_ptr<ShellObserver> shell_;
};

}  // namespace login_test
}  // namespace biz

#endif  // BIZ_LOGIN_TESTS_LOGIN_FLOW_FIXTURE_H_
