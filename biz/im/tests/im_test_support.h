// Shared by the IM tests: a configured IM engine service over the engine stand-in, and a user of the engine
// stand-in as the peer.
#ifndef BIZ_IM_TESTS_IM_TEST_SUPPORT_H_
#define BIZ_IM_TESTS_IM_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/error_result.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_login_hooks.h"
#include "biz/im/im_service.h"
#include "biz/im/im_testing.h"
#include "biz/testing/answer.h"
#include "biz/testing/wait.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "platform/davidi/testing/davidi_test_user.h"
#include "platform/davidi/testing/davidi_testing.h"

namespace biz {
namespace im_test {

using ostrel::yorb::test_support::Box;
using ostrel::yorb::test_support::User;

constexpr std::chrono::seconds kWait(20);

using biz_testing::Answer;
using biz_testing::Done;
using biz_testing::FlushFileThread;
using biz_testing::OnDone;

// A fresh engine stand-in, a data and log directory of its own, no login hooks; the facade and the engine
// service are taken down again afterwards.
class ImSandbox {
 public:
  void SetUp() {
    davidi_testing::Reset();
    SetImLoginHooks(ImLoginHooks());
    char dir[] = "/tmp/im_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    std::filesystem::create_directories(dir_ + "/log");
    std::filesystem::create_directories(dir_ + "/userdata");
    AppContext::Instance().set_app_log_path(base::FilePath(dir_ + "/log"));
    AppContext::Instance().set_app_data_path(base::FilePath(dir_ + "/userdata"));
  }

  void TearDown() {
    IMConversation::Instance().UnInitialize();
    ASSERT_TRUE(FlushFileThread());
    SetImLoginHooks(ImLoginHooks());
    IMService::Instance().SetOVXManager(nullptr);
    IMService::Instance().UnInitialize();
    ASSERT_TRUE(FlushFileThread());
    davidi_testing::Reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

class ImServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.SetUp();
    dir_ = sandbox_.dir();
  }
  void TearDown() override { sandbox_.TearDown(); }

  // The engine service's engine answers token requests from `tokens` instead of the login server.
  void AnswerTokensLocally(const std::shared_ptr<ostrel::yorb::OVXAuthTokenCallback>& tokens) {
    ostrel::yorb::OVXEngine* engine = im_testing::CurrentEngine();
    ASSERT_NE(nullptr, engine);
    engine->GetSettingService()->SetAuthTokenCallback(tokens);
  }

  ImSandbox sandbox_;
  std::string dir_;
};

}  // namespace im_test
}  // namespace biz

#endif  // BIZ_IM_TESTS_IM_TEST_SUPPORT_H_
