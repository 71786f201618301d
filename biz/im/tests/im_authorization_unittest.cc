// The IM login: the engine's connection states reach the login service after the application core's
// login-success step, kick-outs reach it at once, and start, log-in and log-out failures are answered once.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "biz/im/im_authorization.h"
#include "biz/im/tests/im_test_support.h"

namespace biz {
namespace im_test {
namespace {

using ostrel::yorb::OVXConnectionStatus;
using ostrel::yorb::test_support::TokenSource;

// What the layers above the IM login saw, in order, each with whether it came on the file-background thread.
class Neighbours {
 public:
  struct Event {
    std::string what;
    bool on_file_thread;
  };

  ImLoginHooks Hooks() {
    ImLoginHooks hooks;
    hooks.on_im_will_login = [this](const std::string& uid) { Add("will_login:" + uid); };
    hooks.on_im_login_success = [this] { Add("login_success"); };
    hooks.on_connection_status_changed = [this](OVXConnectionStatus status) {
      Add("status:" + std::to_string(status));
    };
    hooks.on_kickout = [this](const std::string& message) { Add("kickout:" + message); };
    return hooks;
  }

  bool WaitFor(const std::string& what, size_t times = 1) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kWait, [&] { return CountLocked(what) >= times; });
  }
  size_t Count(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    return CountLocked(what);
  }
  std::vector<std::string> Whats() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> whats;
    for (const Event& event : events_)
      whats.push_back(event.what);
    return whats;
  }
  bool OnFileThread(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Event& event : events_) {
      if (event.what == what)
        return event.on_file_thread;
    }
    return false;
  }

 private:
  void Add(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(Event{what, CefCurrentlyOn(TID_FILE_BACKGROUND)});
    changed_.notify_all();
  }
  size_t CountLocked(const std::string& what) const {
    size_t count = 0;
    for (const Event& event : events_)
      count += event.what == what ? 1 : 0;
    return count;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

class ImAuthorizationTest : public ImServiceTest {
 protected:
  void SetUp() override {
    ImServiceTest::SetUp();
    SetImLoginHooks(neighbours_.Hooks());
  }

  // Starts the engine service with tokens answered locally and signs user 1001 in.
  void StartLogin(Answer<Done>* started) {
    ASSERT_TRUE(IMService::Instance().Initialize());
    AnswerTokensLocally(tokens_);
    ImAuthorization::Instance().StartLoginIM("1001", OnDone(*started), started->OnFailure());
  }

  Neighbours neighbours_;
  std::shared_ptr<TokenSource> tokens_ = std::make_shared<TokenSource>();
};

TEST_F(ImAuthorizationTest, StatesReachTheLoginServiceAfterTheLoginSuccessStep) {
  Answer<Done> started;
  StartLogin(&started);
  ASSERT_TRUE(started.Wait());
  EXPECT_TRUE(started.succeeded());
  ASSERT_TRUE(neighbours_.WaitFor("status:4"));
  ASSERT_TRUE(FlushFileThread());

  const std::vector<std::string> expected = {"will_login:1001", "status:1",      "status:2",
                                             "status:3",        "login_success", "status:4"};
  EXPECT_EQ(expected, neighbours_.Whats());
  for (const char* on_file : {"status:1", "status:3", "login_success", "status:4"}) {
    EXPECT_TRUE(neighbours_.OnFileThread(on_file)) << on_file;
  }
  EXPECT_EQ(1, started.answers());
  EXPECT_EQ(std::vector<std::string>{"1001"}, tokens_->asked.values());
}

TEST_F(ImAuthorizationTest, KickoutReachesTheLoginServiceAndEveryReconnectIsForwardedToo) {
  Answer<Done> started;
  StartLogin(&started);
  // Answered on the engine's thread after its log-in call: waited for, so that it never lands on a later frame.
  ASSERT_TRUE(started.Wait());
  ASSERT_TRUE(neighbours_.WaitFor("status:4"));

  davidi_testing::KickOut("1001", "signed in elsewhere");
  ASSERT_TRUE(neighbours_.WaitFor("kickout:signed in elsewhere"));
  EXPECT_FALSE(neighbours_.OnFileThread("kickout:signed in elsewhere"));
  ASSERT_TRUE(neighbours_.WaitFor("status:0"));

  // The engine connects again within the same sign-in.
  IMService::Instance().GetOVXAuthService()->Login();
  ASSERT_TRUE(neighbours_.WaitFor("login_success", 2));
  ASSERT_TRUE(FlushFileThread());
  // The login service hears every authenticated state; it alone knows the main window is open.
  EXPECT_EQ(2u, neighbours_.Count("status:4"));
  EXPECT_EQ(2u, neighbours_.Count("status:3"));

  // After a log-out, a new sign-in is forwarded as well.
  Answer<Done> logged_out;
  ImAuthorization::Instance().LogoutIM(OnDone(logged_out), logged_out.OnFailure());
  ASSERT_TRUE(logged_out.Wait());
  ImAuthorization::Instance().StartLoginIM("1001", nullptr, nullptr);
  ASSERT_TRUE(neighbours_.WaitFor("status:4", 3));
}

TEST_F(ImAuthorizationTest, RefusedTokensEndUnconnectedWithoutTheLoginSuccessStep) {
  tokens_->fail_code = 7;
  Answer<Done> started;
  StartLogin(&started);
  // Answered on the engine's thread after its log-in call: waited for, so that it never lands on a later frame.
  ASSERT_TRUE(started.Wait());
  ASSERT_TRUE(neighbours_.WaitFor("status:0"));
  ASSERT_TRUE(FlushFileThread());
  EXPECT_EQ(0u, neighbours_.Count("login_success"));
  EXPECT_EQ(0u, neighbours_.Count("status:4"));
}

TEST_F(ImAuthorizationTest, StartFailuresAreAnsweredOnceWithTheEngineCode) {
  struct Case {
    const char* label;
    bool engine_missing;
    const char* failing_method;
    int32_t expected_code;
  };
  const Case cases[] = {
      {"no engine", true, "", 0},
      {"engine start refused", false, "OVXEngine::Start", 1001},
      {"manager creation refused", false, "OVXEngine::CreateIMManager", 500},
  };
  for (const Case& c : cases) {
    davidi_testing::SetEngineCreationFails(c.engine_missing);
    IMService::Instance().UnInitialize();
    IMService::Instance().Initialize();
    if (*c.failing_method) {
      davidi_testing::FailNextCall(c.failing_method, ostrel::yorb::MakeOVXError(ostrel::yorb::OVX_ERR_DOMAIN_CLIENT,
                                                                                c.expected_code, "refused"));
    }
    Answer<Done> answer;
    ImAuthorization::Instance().StartLoginIM("1001", OnDone(answer), answer.OnFailure());
    ASSERT_TRUE(answer.Wait()) << c.label;
    ASSERT_TRUE(FlushFileThread());
    EXPECT_EQ(1, answer.answers()) << c.label;
    EXPECT_FALSE(answer.succeeded()) << c.label;
    EXPECT_EQ(c.expected_code, answer.error().code()) << c.label;
    EXPECT_EQ(0u, neighbours_.Count("will_login:1001")) << c.label;
  }
  davidi_testing::SetEngineCreationFails(false);
}

TEST_F(ImAuthorizationTest, LogoutAnswersOnceWhateverTheEngineSays) {
  // Before any sign-in there is nothing to sign out of.
  Answer<Done> without_session;
  ImAuthorization::Instance().LogoutIM(OnDone(without_session), without_session.OnFailure());
  EXPECT_EQ(1, without_session.answers());
  EXPECT_TRUE(without_session.succeeded());

  Answer<Done> started;
  StartLogin(&started);
  // Answered on the engine's thread after its log-in call: waited for, so that it never lands on a later frame.
  ASSERT_TRUE(started.Wait());
  ASSERT_TRUE(neighbours_.WaitFor("status:4"));

  davidi_testing::FailNextCall("OVXAuthService::Logout",
                               ostrel::yorb::MakeOVXError(ostrel::yorb::OVX_ERR_DOMAIN_SERVER, 403, "refused"));
  Answer<Done> refused;
  ImAuthorization::Instance().LogoutIM(OnDone(refused), refused.OnFailure());
  ASSERT_TRUE(refused.Wait());
  EXPECT_FALSE(refused.succeeded());
  EXPECT_EQ(403, refused.error().code());
  EXPECT_EQ("refused", refused.error().reasonA());

  Answer<Done> accepted;
  ImAuthorization::Instance().LogoutIM(OnDone(accepted), accepted.OnFailure());
  ASSERT_TRUE(accepted.Wait());
  EXPECT_TRUE(accepted.succeeded());
  ASSERT_TRUE(FlushFileThread());
  EXPECT_EQ(1, refused.answers());
  EXPECT_EQ(1, accepted.answers());
}

}  // namespace
}  // namespace im_test
}  // namespace biz
