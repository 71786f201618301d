// What the device-management client relies on of the SDK: enrolment, policy pulls, callbacks on the SDK's
// own thread, and a device identifier that survives restarts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ZVGuard/EmmSdk.h"
#include "ZVGuard/EmmSdkTesting.h"

namespace {

const char kWatermark[] = R"({"watermark":{"watermarkStatus":1,"fontSize":14}})";

struct Event {
  std::string kind;  // "activate", "pull", "log"
  int code;
  std::thread::id thread;
};

// Notes each callback with its code and thread. Callbacks arrive on the SDK thread while the test
// reads from its own, so the list is guarded by a mutex and handed out as a copy.
class RecordingDelegate : public ZVGuard::EmmSdkDelegate {
 public:
  void onActivateCompletion(int code, std::string msg) override {
    // Calls back into the SDK from inside a callback, where Deliver holds no lock. The pull it
    // asks for is queued behind the running activation job.
    if (push_on_activation_ && code == ZVGuard::kActivateSucceeded)
      ZVGuard::EmmSdk::shareInstance()->processPushJson("");
    Add({"activate", code, std::this_thread::get_id()});
  }
  void onPullCompletion(int code, std::string msg) override { Add({"pull", code, std::this_thread::get_id()}); }
  void onLogMessage(std::string msg) override { Add({"log", 0, std::this_thread::get_id()}); }

  std::vector<Event> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  std::vector<std::pair<std::string, int>> kinds() {
    std::vector<std::pair<std::string, int>> kinds;
    for (const Event& e : events())
      kinds.emplace_back(e.kind, e.code);
    return kinds;
  }
  // Set this before activate: the flag has no lock and is read on the SDK thread.
  void set_push_on_activation(bool push) { push_on_activation_ = push; }

 private:
  void Add(Event event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::mutex mutex_;
  std::vector<Event> events_;
  bool push_on_activation_ = false;
};

class EmmSdkTest : public ::testing::Test {
 protected:
  // A new directory for each test keeps stored policies apart. Version numbers restart at 1 after
  // Reset, so a leftover policy.json with version 1 could make a first pull look unchanged.
  void SetUp() override {
    ZVGuard::testing::Reset();
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char dir[] = "/tmp/zvguard_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
  }
  void TearDown() override {
    // Frees the SDK object first, so its thread no longer writes to the directory or calls
    // delegate_.
    ZVGuard::testing::Reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // init, bindAccount and getKsid as a host does after sign-in.
  ZVGuard::EmmSdk* Enrolled(std::string* ksid) {
    ZVGuard::EmmSdk* sdk = ZVGuard::EmmSdk::shareInstance();
    sdk->init("VonmirGovPC", "1.0.0", "100", &delegate_, dir_);
    sdk->bindAccount(4242);
    *ksid = sdk->getKsid();
    return sdk;
  }

  std::string dir_;
  RecordingDelegate delegate_;
};

TEST_F(EmmSdkTest, SwitchedOffGivesNoInstance) {
  ZVGuard::testing::SetAvailable(false);
  EXPECT_EQ(nullptr, ZVGuard::EmmSdk::shareInstance());
  ZVGuard::testing::SetAvailable(true);
  EXPECT_NE(nullptr, ZVGuard::EmmSdk::shareInstance());
}

TEST_F(EmmSdkTest, DeviceIdentifierIsKeptInTheWorkingDirectory) {
  std::string ksid;
  Enrolled(&ksid);
  EXPECT_EQ(32u, ksid.size());
  // Acts as a restart: the second object has nothing in memory and must read the identifier from
  // the directory.
  ZVGuard::EmmSdk::freeInstance();
  std::string again;
  Enrolled(&again);
  EXPECT_EQ(ksid, again);

  ZVGuard::EmmSdk::shareInstance()->init("p", "v", "b", &delegate_, dir_ + "/missing");
  EXPECT_TRUE(ZVGuard::testing::WaitIdle());
  // The two successful inits make no callback, so the log message is the only event.
  EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"log", 0}}), delegate_.kinds());
}

TEST_F(EmmSdkTest, ActivationPullsPoliciesAndCallsBackOnTheSdkThread) {
  ZVGuard::testing::SetPolicy(kWatermark, {"secret"});
  std::string ksid;
  ZVGuard::EmmSdk* sdk = Enrolled(&ksid);
  // The server already has a policy, but nothing is pulled before activation.
  EXPECT_EQ("", sdk->getWatermarkConfig());
  delegate_.set_push_on_activation(true);
  sdk->activate("guard.example", 443, "access-token", ksid, "77");
  ASSERT_TRUE(ZVGuard::testing::WaitIdle());

  // The push made from inside the activation callback asks again and finds nothing new.
  EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"activate", 1}, {"pull", 1}, {"pull", 3}}), delegate_.kinds());
  for (const Event& e : delegate_.events()) {
    EXPECT_EQ(ZVGuard::testing::CallbackThread(), e.thread);
    EXPECT_NE(std::this_thread::get_id(), e.thread);
  }
  EXPECT_EQ(kWatermark, sdk->getWatermarkConfig());
  EXPECT_TRUE(sdk->containsSensitiveWords("top secret file"));
  EXPECT_FALSE(sdk->containsSensitiveWords("lunch menu"));

  // Version 2 against the held 1, so the push below brings an update.
  ZVGuard::testing::SetPolicy("{}", {});
  sdk->processPushJson(R"({"cmd":"policy"})");
  ASSERT_TRUE(ZVGuard::testing::WaitIdle());
  EXPECT_EQ(std::make_pair(std::string("pull"), 1), delegate_.kinds().back());
  EXPECT_EQ("{}", sdk->getWatermarkConfig());

  sdk->logout();
  EXPECT_EQ("", sdk->getWatermarkConfig());
  // Logout cleared the activation, so this pull fails with 2 without asking the server.
  sdk->processPushJson("");
  ASSERT_TRUE(ZVGuard::testing::WaitIdle());
  EXPECT_EQ(std::make_pair(std::string("pull"), 2), delegate_.kinds().back());
}

TEST_F(EmmSdkTest, ActivationFailsWithoutWhatItNeeds) {
  // Each row spoils one condition and leaves the others right, so a failure points to a single
  // check.
  struct Case {
    const char* name;
    std::string server, token;
    bool right_ksid;
    int server_code;
  } cases[] = {
      {"refused by server", "guard.example", "tok", true, ZVGuard::kActivateFailed},
      {"no token", "guard.example", "", true, ZVGuard::kActivateSucceeded},
      {"no server", "", "tok", true, ZVGuard::kActivateSucceeded},
      {"foreign device id", "guard.example", "tok", false, ZVGuard::kActivateSucceeded},
  };
  for (const Case& c : cases) {
    ZVGuard::testing::Reset();
    ZVGuard::testing::SetActivationCode(c.server_code);
    RecordingDelegate delegate;
    ZVGuard::EmmSdk* sdk = ZVGuard::EmmSdk::shareInstance();
    sdk->init("VonmirGovPC", "1.0.0", "100", &delegate, dir_);
    sdk->bindAccount(1);
    const std::string ksid = sdk->getKsid();
    sdk->activate(c.server, 443, c.token, c.right_ksid ? ksid : "", "77");
    sdk->processPushJson("");
    ASSERT_TRUE(ZVGuard::testing::WaitIdle()) << c.name;
    // The failed activation starts no pull of its own; the single pull event comes from the push
    // and fails because the device is not activated.
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"activate", 2}, {"pull", 2}}), delegate.kinds()) << c.name;
    // The delegate is local to this pass, so the object that points to it must go first.
    ZVGuard::EmmSdk::freeInstance();
  }
}

TEST_F(EmmSdkTest, FreedInstanceCallsNoOneBack) {
  std::string ksid;
  ZVGuard::EmmSdk* sdk = Enrolled(&ksid);
  sdk->activate("guard.example", 443, "tok", ksid, "1");
  ZVGuard::EmmSdk::freeInstance();
  // Freeing has joined the SDK thread, so the count can no longer change. It is 0 if the job was
  // dropped from the queue, or 2 if it had started, with its activation and its pull.
  const size_t seen = delegate_.events().size();
  EXPECT_LE(seen, 2u);
  EXPECT_EQ(std::thread::id(), ZVGuard::testing::CallbackThread());
  EXPECT_EQ(seen, delegate_.events().size());
}

}  // namespace
