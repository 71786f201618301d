// A fresh global key-value store in a temporary file, and the token store back at its start.
#ifndef BIZ_LOGIN_TESTS_LOGIN_STORE_FIXTURE_H_
#define BIZ_LOGIN_TESTS_LOGIN_STORE_FIXTURE_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "biz/db/key_value_store.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/orvo_login.h"
#include "biz/testing/wait.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace biz {
namespace login_test {

// The login service's side of a refresh: the login server's answer goes back to the store on the file-background
// thread.
inline void RefreshOverHttp(const std::string& refresh_token) {
  OrvoLogin().RefreshOrvoToken(
      refresh_token,
      [](const stRefreshTokenResult& result) {
        auto pair = std::make_shared<stRefreshTokenResult>(result);
        CefPostTask(TID_FILE_BACKGROUND, [pair] { KPWAuthManager::Instance().OnRefreshTokenResult(true, 0, pair); });
      },
      [](const ErrorResult&) {
        CefPostTask(TID_FILE_BACKGROUND, [] { KPWAuthManager::Instance().OnRefreshTokenResult(false, 0, nullptr); });
      });
}

// The token store holds this pair as a password login leaves it, once the file-background thread has run.
inline bool StoreGrant(const std::string& access, const std::string& refresh) {
  CefPostTask(TID_FILE_BACKGROUND, [access, refresh] {
    stLoginResult result;
    result.accessToken = access;
    result.refreshToken = refresh;
    KPWAuthManager::Instance().OnLogin(false);
    KPWAuthManager::Instance().OnLoginWithPasswordResult(result);
  });
  return biz_testing::FlushFileThread();
}

class FreshLoginState {
 public:
  void Open() {
    char dir[] = "/tmp/login_store_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    ASSERT_TRUE(GlobalStorage::Instance().Init(base::FilePath(dir_ + "/GlobalStorage"), "login-test-key"));
    KPWAuthManager::Instance().ResetForTesting();
  }

  void Close() {
    // The store's wake-ups of the task queue run now, not in the next test.
    biz_testing::FlushFileThread();
    KPWAuthManager::Instance().ResetForTesting();
    GlobalStorage::Instance().Clear();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

 private:
  std::string dir_;
};

class GlobalStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { state_.Open(); }
  void TearDown() override { state_.Close(); }

  FreshLoginState state_;
};

}  // namespace login_test
}  // namespace biz

#endif  // BIZ_LOGIN_TESTS_LOGIN_STORE_FIXTURE_H_
