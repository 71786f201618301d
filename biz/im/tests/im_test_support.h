// Shared by the IM tests: a configured IM engine service over the engine stand-in, answers that remember
// their thread, and a user of the engine stand-in as the peer.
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
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/davidi/testing/davidi_test_user.h"
#include "platform/davidi/testing/davidi_testing.h"

namespace biz {
namespace im_test {

using ostrel::yorb::test_support::Box;
using ostrel::yorb::test_support::User;

constexpr std::chrono::seconds kWait(20);

// The answer of one call: its values or its failure, how many answers came, and whether each came on the
// file-background thread.
template <typename T>
class Answer {
 public:
  std::function<void(const T&)> OnSuccess() {
    return [this](const T& value) { Record(&value, nullptr); };
  }
  std::function<void(const ErrorResult&)> OnFailure() {
    return [this](const ErrorResult& error) { Record(nullptr, &error); };
  }
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kWait, [this] { return answers_ > 0; });
  }
  int answers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_;
  }
  bool succeeded() {
    std::lock_guard<std::mutex> lock(mutex_);
    return succeeded_;
  }
  T value() {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }
  ErrorResult error() {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }
  bool on_file_thread() {
    std::lock_guard<std::mutex> lock(mutex_);
    return on_file_thread_;
  }

 private:
  void Record(const T* value, const ErrorResult* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (value) {
      value_ = *value;
      succeeded_ = true;
    }
    if (error)
      error_ = *error;
    on_file_thread_ = CefCurrentlyOn(TID_FILE_BACKGROUND);
    ++answers_;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int answers_ = 0;
  bool succeeded_ = false;
  bool on_file_thread_ = false;
  T value_{};
  ErrorResult error_;
};

struct Done {};

inline std::function<void()> OnDone(Answer<Done>& answer) {
  auto success = answer.OnSuccess();
  return [success] { success(Done()); };
}

// Runs everything posted to the file-background thread so far.
inline bool FlushFileThread() {
  return cef_testing::FlushThread(TID_FILE_BACKGROUND);
}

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
