// The device-management client over the SDK: sign-ins start one worker and enrol the device, every SDK call
// runs on that worker, the watermark settings are parsed, cleared and kept, pushes complete whether or not
// the device is active, and a switched-off SDK skips every step.
#include "biz/login/guard_manager.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZVGuard/EmmSdkTesting.h"
#include "biz/application/app_context.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/login_params.h"
#include "biz/login/tests/login_store_fixture.h"
#include "biz/testing/log_file.h"
#include "biz/testing/wait.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace biz {
namespace {

// The values mix JSON types on purpose: "3" must parse as the number 3, and contentType
// [1,"2",true,"x"] must become {1, 2, 1}, with the unconvertible "x" dropped. The second page has
// no value, and there is no account, so the parse test can see what happens to missing keys.
const char kWatermark[] =
    R"({"watermark":{"watermarkStatus":1,"targetPages":[{"name":"chat","value":"1"},{"name":"web"}],)"
    R"("contentType":[1,"2",true,"x"],"watermarkShowDensity":"3","fontSize":16,"fontColor":255,)"
    R"("fontDiaphaneity":"0.3","fontStyle":2,"contentCustom":"Internal","userName":"Server Name"}})";

using biz_testing::WaitUntil;

// The completions of one test: which ran, and on which thread.
class Completions {
 public:
  // The returned callback holds a copy of the name but a plain pointer to this object, so the
  // Completions must outlive the work it is handed to.
  std::function<void()> Named(const std::string& name) {
    return [this, name] { Add(name); };
  }
  // Both vectors grow under one lock, so threads()[i] is the thread that ran names()[i].
  void Add(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    names_.push_back(name);
    threads_.push_back(std::this_thread::get_id());
    // Notifying while the lock is still held matters for the instances on a test's stack: a waiter
    // cannot return from WaitFor and destroy the condition variable until this call is over.
    changed_.notify_all();
  }
  // The count is a running total since construction, not the number of new completions, so
  // successive waits in one test ask for 1, 2, 3. A completion that does not come gives false
  // after 20 seconds instead of a hung test.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return names_.size() >= count; });
  }
  std::vector<std::string> names() {
    std::lock_guard<std::mutex> lock(mutex_);
    return names_;
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> names_;
  std::vector<std::thread::id> threads_;
};

// The manager, the application context and the SDK double are shared by the whole process. Both
// ends of a test therefore reset the manager first and the SDK second, so that recorded calls and
// activation do not carry over.
class GuardManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    login_.Open();
    // SignIn depends on this hook: it goes through the token store alone, and the manager hears of
    // the login from there. Tests that call Start and Activate themselves go round it.
    guard().InstallIntoTokenStore();
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/guard_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before InitByConfigFile reads it. The host and port come back as the first two
    // arguments of the SDK's activate call.
    std::ofstream(dir_ + "/general.ini") << "[com]\nenv=0\n[svr0]\nzvgardsvr=guard.example\nzvcrypport=8443\n";
    ASSERT_TRUE(AppContext::Instance().server_information().InitByConfigFile(dir_ + "/general.ini", DISTRIBUTION));
    // The manager's directory is written as userdata/../guard, so userdata has to exist for the
    // ".." to resolve; the result is home/guard under the test's directory.
    std::filesystem::create_directories(dir_ + "/home/userdata");
    AppContext::Instance().set_app_data_path(base::FilePath(dir_ + "/home/userdata"));
    guard().ResetForTesting();
    ZVGuard::testing::Reset();
  }

  void TearDown() override {
    // Activation and policy pulls hop between the SDK's thread and the worker (activate, pull, watermark):
    // settle every hop before the SDK goes away under a work item still using it.
    for (int hop = 0; hop < 3; ++hop) {
      Drain();
      ZVGuard::testing::WaitIdle();
    }
    // The loop ends by waiting for the SDK's thread, which may have queued one more item on the
    // worker, so the worker gets the last turn.
    Drain();
    guard().ResetForTesting();
    ZVGuard::testing::Reset();
    login_.Close();
    // With an error code the removal reports failure here instead of throwing, and leftovers in
    // /tmp do not fail a test.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  static GuardManager& guard() { return GuardManager::Instance(); }

  // Returns once the worker has run everything queued before the call. Only after a Start: the worker
  // exists from then on.
  static void Drain() {
    Completions done;
    // The word check is queued behind the earlier work and the queue runs in order, so its
    // completion shows that the earlier items have run. The answer itself is ignored.
    guard().ContainsSensitiveWords("", [&done](bool) { done.Add("drained"); });
    ASSERT_TRUE(done.WaitFor(1));
  }

  // A sign-in as the login service reports it, on the file-background thread; the token store then starts the client.
  static void SignIn(int64_t uid, const std::string& token) {
    // The values are captured by copy because the task runs on another thread. OnLogin comes
    // before the result, as in a real login, and the flush below holds the caller until the task
    // has run.
    CefPostTask(TID_FILE_BACKGROUND, [uid, token] {
      stLoginResult result;
      result.accessToken = token;
      result.refreshToken = "refresh";
      result.accountId = uid;
      result.tenant_id = 900;
      KPWAuthManager::Instance().OnLogin(false);
      KPWAuthManager::Instance().OnLoginWithPasswordResult(result);
    });
    ASSERT_TRUE(biz_testing::FlushFileThread());
  }

  // The callback writes to locals and the result is returned straight away, so this relies on
  // GetWatermarkConfig calling back before it returns. The settings are copied even when ready is
  // false, which lets tests read the account before a watermark has arrived.
  static WaterMarkConfig Watermark(bool* ready) {
    WaterMarkConfig config;
    guard().GetWatermarkConfig([&](bool r, const WaterMarkConfig& c) {
      *ready = r;
      config = c;
    });
    return config;
  }

  // Recording order is kept, so index 1 is the second call of that name.
  static std::vector<ZVGuard::testing::Call> CallsNamed(const std::string& name) {
    std::vector<ZVGuard::testing::Call> found;
    for (const auto& call : ZVGuard::testing::Calls())
      if (call.name == name)
        found.push_back(call);
    return found;
  }

  login_test::FreshLoginState login_;
  std::string dir_;
};

TEST_F(GuardManagerTest, SecondSignInReusesTheWorker) {
  Completions done;
  ASSERT_TRUE(guard().Start(11));
  guard().Activate("token-1", "900", done.Named("first"));
  ASSERT_TRUE(guard().Start(12));
  guard().Activate("token-2", "900", done.Named("second"));
  ASSERT_TRUE(done.WaitFor(2));
  EXPECT_EQ((std::vector<std::string>{"first", "second"}), done.names());
  // Equal thread ids show that the second Start made no new worker, and the next check rules out
  // the test's own thread.
  EXPECT_EQ(done.threads()[0], done.threads()[1]);
  EXPECT_NE(std::this_thread::get_id(), done.threads()[0]);

  // Every call the manager makes, the binding of both users included, comes from that one worker.
  ASSERT_TRUE(WaitUntil([] { return CallsNamed("activate").size() == 2; }));
  // Waiting for the second activate is not enough, because work behind it may still call the SDK;
  // draining lets those calls be recorded before the loop checks them.
  Drain();
  for (const auto& call : ZVGuard::testing::Calls())
    EXPECT_EQ(done.threads()[0], call.thread) << call.name;
  auto binds = CallsNamed("bindAccount");
  ASSERT_EQ(2u, binds.size());
  EXPECT_EQ("11", binds[0].args[0]);
  EXPECT_EQ("12", binds[1].args[0]);
}

TEST_F(GuardManagerTest, SignInsThroughTheTokenStoreEnrolTheDevice) {
  // The policy has to be in place before the sign-in, since activation leads to the pull that
  // reads it.
  ZVGuard::testing::SetPolicy(kWatermark, {"classified"});
  SignIn(4242, "orvo-access-1");
  // The same user signs in again with another token, so the second activation can be told apart
  // and must carry the newer one.
  SignIn(4242, "orvo-access-2");
  ASSERT_TRUE(WaitUntil([] { return CallsNamed("activate").size() == 2; }));
  // The settings arrive some hops after activate has been recorded, so the test polls for them
  // instead of reading once.
  ASSERT_TRUE(WaitUntil([] {
    bool ready = false;
    Watermark(&ready);
    return ready;
  }));

  bool ready = false;
  EXPECT_EQ(16, Watermark(&ready).fontSize) << "the pulled settings reach the screens";

  auto inits = CallsNamed("init");
  ASSERT_EQ(2u, inits.size());
  // The SDK receives the path with the ".." still in it, while the next check looks for the
  // directory at its resolved place.
  EXPECT_EQ((std::vector<std::string>{"VonmirGovPC", "1.0.0", "100", dir_ + "/home/userdata/../guard"}), inits[0].args);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/home/guard"));
  auto activations = CallsNamed("activate");
  EXPECT_EQ(inits[0].thread, activations[1].thread);
  const std::string ksid = guard().GetKsid();
  EXPECT_EQ(32u, ksid.size());
  // The arguments are host, port, access token, device identifier and tenant; the identifier has
  // to equal what GetKsid reports.
  EXPECT_EQ((std::vector<std::string>{"guard.example", "8443", "orvo-access-2", ksid, "900"}), activations[1].args);
  EXPECT_TRUE(guard().is_active());

  Completions done;
  guard().ContainsSensitiveWords("a classified memo", [&done](bool found) { done.Add(found ? "found" : "clean"); });
  guard().ContainsSensitiveWords("lunch", [&done](bool found) { done.Add(found ? "found" : "clean"); });
  ASSERT_TRUE(done.WaitFor(2));
  EXPECT_EQ((std::vector<std::string>{"found", "clean"}), done.names());
}

TEST_F(GuardManagerTest, WatermarkIsParsedClearedAndKept) {
  SignIn(123456, "tok");
  bool ready = true;
  WaterMarkConfig config = Watermark(&ready);
  EXPECT_FALSE(ready);
  EXPECT_EQ("3456", config.account) << "the last four digits of a longer id";
  // Four ways to be unusable: a watermark that is not an object, an array at the top, text that is
  // not JSON, and an object without the key. None of them may make the settings ready.
  for (const char* ignored : {R"({"watermark":5})", "[1,2]", "not json", R"({"other":{}})"})
    guard().ParseWaterMarkConfig(ignored);
  Watermark(&ready);
  EXPECT_FALSE(ready);

  guard().ParseWaterMarkConfig(kWatermark);
  config = Watermark(&ready);
  ASSERT_TRUE(ready);
  EXPECT_EQ(1, config.watermarkStatus);
  ASSERT_EQ(2u, config.targetPages.size());
  EXPECT_EQ("chat", config.targetPages[0].name);
  EXPECT_EQ("1", config.targetPages[0].value);
  EXPECT_EQ("web", config.targetPages[1].name);
  EXPECT_EQ("", config.targetPages[1].value);
  EXPECT_EQ((std::vector<int32_t>{1, 2, 1}), config.contentType);
  EXPECT_EQ(3, config.watermarkShowDensity);
  EXPECT_EQ(16, config.fontSize);
  EXPECT_EQ(255, config.fontColor);
  EXPECT_EQ("0.3", config.fontDiaphaneity);
  EXPECT_EQ(2, config.fontStyle);
  EXPECT_EQ("Internal", config.contentCustom);
  EXPECT_EQ("Server Name", config.userName);
  EXPECT_EQ("3456", config.account);

  // A later configuration starts from cleared settings, but keeps the name, account and custom text.
  guard().ParseWaterMarkConfig(R"({"watermark":{"watermarkStatus":2,"account":"A-77"}})");
  config = Watermark(&ready);
  EXPECT_TRUE(ready);
  EXPECT_EQ(2, config.watermarkStatus);
  // The second text leaves out the font size, so 0 here shows that the earlier 16 was cleared and
  // not merged.
  EXPECT_EQ(0, config.fontSize);
  EXPECT_EQ("", config.fontDiaphaneity);
  EXPECT_TRUE(config.targetPages.empty());
  EXPECT_TRUE(config.contentType.empty());
  EXPECT_EQ("Internal", config.contentCustom);
  EXPECT_EQ("Server Name", config.userName);
  // The account survives a new configuration unless the text brings its own, so "A-77" replaces
  // the "3456" taken from the user id.
  EXPECT_EQ("A-77", config.account);

  guard().ParseWaterMarkConfig(R"({"watermark":5})");
  config = Watermark(&ready);
  EXPECT_TRUE(ready);
  EXPECT_EQ(2, config.watermarkStatus) << "an unusable text keeps the settings";
}

// Short ids are padded with zeros on the left, 7 giving "0007", and long ones keep their last four
// digits, 12345 giving "2345". The last case does not fit in 32 bits, so a narrowed id would show
// up here.
TEST_F(GuardManagerTest, AccountTextIsFourDigits) {
  struct Case {
    int64_t uid;
    const char* account;
  } cases[] = {{7, "0007"}, {123, "0123"}, {1234, "1234"}, {12345, "2345"}, {9876543210, "3210"}};
  for (const Case& c : cases) {
    // Each case begins with a reset manager, so the account can only come from the id of its own
    // sign-in.
    guard().ResetForTesting();
    SignIn(c.uid, "tok");
    bool ready = true;
    EXPECT_EQ(c.account, Watermark(&ready).account) << c.uid;
  }
}

TEST_F(GuardManagerTest, PushesCompleteAndReachTheSdkOnlyWhenActive) {
  Completions done;
  ASSERT_TRUE(guard().Start(5));
  guard().ProcessPushJson(R"({"cmd":"early"})", done.Named("early"));
  ASSERT_TRUE(done.WaitFor(1));
  // Checking that something did not happen needs the SDK to be idle first, or a late call would be
  // missed.
  ZVGuard::testing::WaitIdle();
  EXPECT_TRUE(CallsNamed("processPushJson").empty());

  guard().Activate("tok", "900", done.Named("activated"));
  ASSERT_TRUE(done.WaitFor(2));
  // The "activated" completion does not promise that the device is active yet, so the state is
  // polled before the next push; a push sent too early would be dropped like the first.
  ASSERT_TRUE(WaitUntil([] { return guard().is_active(); }));
  guard().ProcessPushJson(R"({"cmd":"late"})", done.Named("late"));
  ASSERT_TRUE(done.WaitFor(3));
  EXPECT_EQ((std::vector<std::string>{"early", "activated", "late"}), done.names());
  // Two calls are expected for one accepted push, because the manager sends one of its own with an
  // empty text once activation succeeds.
  ASSERT_TRUE(WaitUntil([] { return CallsNamed("processPushJson").size() == 2; }));
  EXPECT_EQ("", CallsNamed("processPushJson")[0].args[0]) << "the request for policies after activation";
  EXPECT_EQ(R"({"cmd":"late"})", CallsNamed("processPushJson")[1].args[0]);

  // Pull codes: 2 fetches no watermark, 1 and 3 do.
  struct Case {
    int code;
    size_t fetches;
  } cases[] = {{ZVGuard::kPullFailed, 0}, {ZVGuard::kPullUnchanged, 1}, {ZVGuard::kPullUpdated, 1}};
  for (const Case& c : cases) {
    // Activation starts a pull of its own that hops between the SDK's thread and the worker. Two
    // rounds let it finish, so its watermark fetch is not counted against this case.
    ZVGuard::testing::WaitIdle();
    Drain();
    ZVGuard::testing::WaitIdle();
    Drain();
    const size_t before = CallsNamed("getWatermarkConfig").size();
    // The test plays the SDK here by reporting the pull itself. A resulting fetch runs on the
    // worker, hence the drain before counting.
    guard().onPullCompletion(c.code, "test");
    Drain();
    EXPECT_EQ(before + c.fetches, CallsNamed("getWatermarkConfig").size()) << c.code;
  }
}

// Callers may be waiting on a completion, so with the SDK off each step still has to finish: the
// word check answers "clean" and the others run their callbacks in order.
TEST_F(GuardManagerTest, SwitchedOffSdkSkipsEveryStep) {
  ZVGuard::testing::SetAvailable(false);
  Completions done;
  EXPECT_FALSE(guard().Start(5));
  guard().Activate("tok", "900", done.Named("activate"));
  guard().ProcessPushJson("{}", done.Named("push"));
  guard().ContainsSensitiveWords("anything", [&done](bool found) { done.Add(found ? "found" : "clean"); });
  guard().Logout(done.Named("logout"));
  // An empty completion is accepted and adds nothing to the four awaited below.
  guard().Logout(nullptr);
  ASSERT_TRUE(done.WaitFor(4));
  Drain();
  EXPECT_EQ((std::vector<std::string>{"activate", "push", "clean", "logout"}), done.names());
  EXPECT_EQ("", guard().GetKsid());
  EXPECT_FALSE(guard().is_active());
  EXPECT_TRUE(ZVGuard::testing::Calls().empty());
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/home/guard"));
}

TEST_F(GuardManagerTest, ActivationTokenAndDeviceIdentifierStayOutOfTheLog) {
  // Capturing begins before Start and ends once the device is active, so the log lines of the
  // whole activation are searched.
  testing::internal::CaptureStderr();
  Completions done;
  ASSERT_TRUE(guard().Start(5));
  guard().Activate("very-secret-access-token", "900", done.Named("activated"));
  ASSERT_TRUE(done.WaitFor(1));
  ASSERT_TRUE(WaitUntil([] { return guard().is_active(); }));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::string::npos, log.find("very-secret-access-token")) << log;
  // Finding the masked form shows that the line was logged at all; without it the check above
  // would pass on an empty log.
  EXPECT_NE(std::string::npos, log.find("token:***"));
  EXPECT_EQ("very-secret-access-token", CallsNamed("activate").at(0).args[2]) << "the SDK still gets it";
  const std::string ksid = guard().GetKsid();
  // An empty identifier would be found in whatever text is searched, so it is ruled out before the
  // search.
  ASSERT_FALSE(ksid.empty());
  EXPECT_EQ(std::string::npos, log.find(ksid)) << log;
  EXPECT_NE(std::string::npos, log.find("ksid_:***"));
  EXPECT_EQ(ksid, CallsNamed("activate").at(0).args[3]) << "the SDK still gets it";
}

// The information log can be uploaded to the server: the watermark names the user, pushes carry what they carry.
TEST_F(GuardManagerTest, WatermarkAndPushTextsStayOutOfTheLog) {
  const std::string marker = "Quillfeather";
  biz_testing::ScopedLogFile log;
  ASSERT_TRUE(log.opened());
  // The raw string is cut in two to splice the marker into the JSON as the custom text.
  guard().ParseWaterMarkConfig(R"({"watermark":{"watermarkStatus":1,"contentCustom":")" + marker + R"("}})");
  Completions done;
  ASSERT_TRUE(guard().Start(5));
  guard().ProcessPushJson(R"({"cmd":")" + marker + R"("})", done.Named("push"));
  ASSERT_TRUE(done.WaitFor(1));
  const std::string text = log.Read();
  // Both entries must be present, so the missing marker means the text was left out and not that
  // nothing was written.
  EXPECT_NE(std::string::npos, text.find("ParseWaterMarkConfig : "));
  EXPECT_NE(std::string::npos, text.find("ProcessPushJson "));
  EXPECT_EQ(std::string::npos, text.find(marker)) << text;
}

TEST_F(GuardManagerTest, UnusableWorkingDirectoryLeavesTheSdkUninitialised) {
  // "userdata" is a file, so nothing can be made beside it.
  std::ofstream(dir_ + "/blocked") << "file";
  AppContext::Instance().set_app_data_path(base::FilePath(dir_ + "/blocked/userdata"));
  testing::internal::CaptureStderr();
  Completions done;
  // The failed directory does not stop the worker: Start still succeeds, init is skipped, and
  // activation is tried with an empty identifier.
  ASSERT_TRUE(guard().Start(5));
  guard().Activate("tok", "900", done.Named("activated"));
  ASSERT_TRUE(done.WaitFor(1));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, log.find("CreateDirectory() failed. path = " + dir_ + "/blocked/userdata/../guard"));
  EXPECT_TRUE(CallsNamed("init").empty());
  ASSERT_EQ(1u, CallsNamed("activate").size());
  EXPECT_EQ("", CallsNamed("activate")[0].args[3]) << "no device identifier";
  EXPECT_EQ("", guard().GetKsid());
}

TEST(GuardQueueTest, TakesInOrderAndBreakOutWakesTheWaiter) {
  GuardQueue<int> queue;
  queue.push(1);
  queue.push(2);
  int item = 0;
  ASSERT_TRUE(queue.pick(item));
  EXPECT_EQ(1, item);
  ASSERT_TRUE(queue.pick(item));
  EXPECT_EQ(2, item);
  EXPECT_EQ(0, queue.size());

  std::promise<bool> taken;
  std::thread waiter([&queue, &taken] {
    int value = 0;
    taken.set_value(queue.pick(value));
  });
  // The waiter may already be blocked in pick or may not have reached it yet; both orders must end
  // with pick returning false.
  queue.break_out();
  waiter.join();
  EXPECT_FALSE(taken.get_future().get());
  // Breaking out is lasting: even with an item present, pick returns false at once and does not
  // block.
  queue.push(3);
  EXPECT_FALSE(queue.pick(item)) << "after a break-out nothing is taken";
}

TEST(GuardQueueTest, ItemsLeftAreReleasedWithoutRunning) {
  std::weak_ptr<int> left;
  {
    GuardQueue<std::shared_ptr<int>> queue;
    auto item = std::make_shared<int>(3);
    left = item;
    // Moving the pointer leaves the queue as the sole owner, so the weak pointer shows exactly
    // when the queue lets the item go.
    queue.push(std::move(item));
    EXPECT_FALSE(left.expired());
  }
  // The item was never picked, so the queue's destructor must have released it.
  EXPECT_TRUE(left.expired());
}

}  // namespace
}  // namespace biz
