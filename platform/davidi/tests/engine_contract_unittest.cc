// The contract every caller of the engine relies on: one answer per call on an engine thread, the connection
// states after Login, the token request, and the test controls' faults.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/davidi/testing/davidi_test_user.h"

namespace ostrel {
namespace yorb {
namespace test_support {
namespace {

// Fixture that clears the server and the test controls around a test. That state belongs to the
// process, not to an engine, so a fault or conversation left behind would reach the next test.
class EngineContractTest : public ::testing::Test {
 protected:
  void SetUp() override { davidi_testing::Reset(); }
  // Runs after the test body has returned, when the User objects declared in that body are already
  // destroyed.
  void TearDown() override { davidi_testing::Reset(); }
};

// One call of a table row: it starts the operation with the outcome's callbacks.
struct CallCase {
  const char* name;
  // Must hand both callbacks of the outcome to the operation, since the loop counts successes and
  // failures together.
  std::function<void(User&, Outcome<Nothing>*)> call;
  // Selects the callback that has to hear the single answer; the other one must stay silent.
  bool expect_ok;
};

// Turns success callbacks of differing signatures into a plain "done": rows whose operation
// returns a value wrap this in a lambda that drops the value, so one outcome type serves the whole
// table.
std::function<void()> OkOf(Outcome<Nothing>* outcome) {
  return outcome->OnDone();
}

// Runs a table of operations against one signed-in user. The rows share that user and run in
// order, which is why Logout comes last: a row after it would meet a signed-out manager.
TEST_F(EngineContractTest, EveryCallAnswersExactlyOnceOnAnEngineThread) {
  User alice("1001");
  User bob("1002");
  ASSERT_TRUE(alice.SignIn());
  ASSERT_TRUE(bob.SignIn());
  const std::string cid = alice.OpenSingle(bob).cid;
  ASSERT_FALSE(cid.empty());

  const CallCase cases[] = {
      {"GetConversation known",
       [&](User& u, Outcome<Nothing>* o) {
         u.conv->GetConversation(
             cid, [o](const OVXConversation&) { OkOf(o)(); }, o->OnFail());
       },
       true},
      {"GetConversation unknown",
       [](User& u, Outcome<Nothing>* o) {
         u.conv->GetConversation(
             "404:405", [o](const OVXConversation&) { OkOf(o)(); }, o->OnFail());
       },
       false},
      {"Hide unknown", [](User& u, Outcome<Nothing>* o) { u.conv->Hide("404:405", OkOf(o), o->OnFail()); }, false},
      {"SetTop",
       [&](User& u, Outcome<Nothing>* o) {
         u.conv->SetTop(
             cid, true, [o](int64_t) { OkOf(o)(); }, o->OnFail());
       },
       true},
      {"Recall of a message nobody sent",
       [&](User& u, Outcome<Nothing>* o) { u.msg->RecallMessage(cid, "999999", OkOf(o), o->OnFail()); }, false},
      {"ListPreviousMsgs of a stranger's conversation",
       [](User& u, Outcome<Nothing>* o) {
         // The failure callback here carries message lists besides the error, so a lambda drops
         // them and forwards the error alone to the outcome.
         u.msg->ListPreviousMsgs(
             "7:8", -1, 10, [o](const std::vector<OVXMessage>&, bool) { OkOf(o)(); },
             [o](const std::vector<std::vector<OVXMessage>>&, const OVXError& e) { o->OnFail()(e); });
       },
       false},
      {"Logout", [](User& u, Outcome<Nothing>* o) { u.auth->Logout(OkOf(o), o->OnFail()); }, true},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome<Nothing> outcome;
    c.call(alice, &outcome);
    // An ASSERT leaves the whole test function, so a row that gets no answer also ends the rows
    // after it.
    ASSERT_TRUE(outcome.Wait());
    alice.Barrier();  // anything still queued behind the answer has run by now
    EXPECT_EQ(1u, outcome.answers());
    EXPECT_EQ(c.expect_ok ? 1u : 0u, outcome.ok.size());
    // Reads the threads of the expected callback. Had the answer gone to the other one, this list
    // would be empty, and the size check below stops the test before threads[0] is read.
    std::vector<std::thread::id> threads = c.expect_ok ? outcome.ok.threads() : outcome.fail.threads();
    ASSERT_EQ(1u, threads.size());
    EXPECT_NE(std::this_thread::get_id(), threads[0]);
  }
}

// Proves the order with a shared log: the outer answer runs on the engine's thread, calls the
// engine again from there, and both the inner answer and the return of the inner call leave an
// entry.
TEST_F(EngineContractTest, AnswerNeverRunsInsideTheCallEvenOnTheEngineThread) {
  User alice("1001");
  ASSERT_TRUE(alice.SignIn());
  // A callback that calls the engine again from the engine's thread: the inner answer must come later.
  Box<std::string> order;
  Outcome<Nothing> inner_done;
  alice.conv->GetLocalConversations(
      {},
      [&](const std::vector<OVXConversation>&) {
        alice.conv->GetLocalConversations(
            {},
            [&](const std::vector<OVXConversation>&) {
              // Logged before the outcome is signalled, because that signal lets the test thread
              // go on to read the log.
              order.Put("inner answer");
              OkOf (&inner_done)();
            },
            nullptr);
        // If the engine answered inside the call, "inner answer" would already stand in the log
        // before this entry.
        order.Put("inner call returned");
      },
      nullptr);
  ASSERT_TRUE(inner_done.Wait());
  EXPECT_EQ((std::vector<std::string>{"inner call returned", "inner answer"}), order.values());
}

TEST_F(EngineContractTest, InjectedFailureReachesOnlyTheFailureCallback) {
  User alice("1001");
  ASSERT_TRUE(alice.SignIn());
  davidi_testing::FailNextCall("OVXConvService::ListLocalConversationsWithOffset",
                               MakeOVXError(OVX_ERR_DOMAIN_SERVER, 5001, "injected"), "1001");
  Outcome<std::vector<OVXConversation>> first;
  alice.conv->ListLocalConversationsWithOffset(0, 10, first.OnOk(), first.OnFail());
  // Waiting here before making the second call settles which of the two meets the injected fault.
  ASSERT_TRUE(first.Wait());
  Outcome<std::vector<OVXConversation>> second;
  alice.conv->ListLocalConversationsWithOffset(0, 10, second.OnOk(), second.OnFail());
  ASSERT_TRUE(second.Wait());

  ASSERT_EQ(1u, first.fail.size());
  EXPECT_EQ(5001, first.fail.last().code);
  EXPECT_EQ("injected", first.fail.last().reason);
  EXPECT_EQ(0u, first.ok.size());
  EXPECT_EQ(1u, second.ok.size()) << "a failure is injected into one call only";
}

TEST_F(EngineContractTest, HeldCallStaysUnansweredUntilReleased) {
  User alice("1001");
  ASSERT_TRUE(alice.SignIn());
  // Set without a uid, so the hold applies to whichever user's manager makes this call next.
  davidi_testing::HoldNextCall("OVXConvService::GetLocalConversations");
  Outcome<std::vector<OVXConversation>> held;
  alice.conv->GetLocalConversations({}, held.OnOk(), held.OnFail());
  // Once the barrier has passed, the engine's thread has dealt with the call, so zero answers
  // means it is held and not merely still queued.
  alice.Barrier();
  EXPECT_EQ(0u, held.answers());
  EXPECT_EQ(1u, davidi_testing::HeldCallCount("OVXConvService::GetLocalConversations"));

  davidi_testing::ReleaseHeldCalls("OVXConvService::GetLocalConversations");
  ASSERT_TRUE(held.Wait());
  // Gives a wrongly repeated answer time to arrive before the count of one is checked.
  alice.Barrier();
  EXPECT_EQ(1u, held.ok.size());
  EXPECT_EQ(0u, davidi_testing::HeldCallCount("OVXConvService::GetLocalConversations"));
}

TEST_F(EngineContractTest, LoginReportsConnectingToAuthedAfterAskingForTokens) {
  User alice("1001");
  ASSERT_TRUE(alice.SignIn());
  EXPECT_EQ((std::vector<OVXConnectionStatus>{CS_CONNECTING, CS_CONNECTED, CS_AUTHING, CS_AUTHED}),
            alice.auth_events->statuses.values());
  // One entry means the token callback was asked a single time during the sign-in, and for this
  // uid.
  EXPECT_EQ((std::vector<std::string>{"1001"}), alice.tokens->asked.values());
  for (std::thread::id thread : alice.auth_events->statuses.threads())
    EXPECT_NE(std::this_thread::get_id(), thread);
  EXPECT_EQ(CS_AUTHED, alice.auth->GetConnectionStatus());
}

// Covers both ways a sign-in can be refused. With 1207 the token callback itself fails and its
// code reaches the listener unchanged; with 0 it delivers tokens, the validator returns false, and
// the listener hears OVX_ERR_CODE_NOT_AUTHED. Both runs pass through CS_AUTHING before ending
// unconnected.
TEST_F(EngineContractTest, RefusedTokensEndUnconnected) {
  struct Case {
    const char* name;
    int32_t exchange_failure;  // the token callback's OnFailure code; 0 answers with tokens
    bool server_accepts;
    int32_t expected_code;
  };
  const Case cases[] = {
      {"the exchange fails", 1207, true, 1207},
      {"the server rejects the tokens", 0, false, OVX_ERR_CODE_NOT_AUTHED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole test, so each row clears the server for itself.
    davidi_testing::Reset();
    davidi_testing::SetTokenValidator([&](const OVXUserId&, const OVXAuthToken&) { return c.server_accepts; });
    User alice("1001");
    // Has to be set before Login, which is what triggers the token request.
    alice.tokens->fail_code = c.exchange_failure;
    alice.auth->Login();
    ASSERT_TRUE(alice.auth_events->auth_failures.WaitFor(1));
    // The failure code and the status arrive through separate callbacks, so both are awaited
    // before either record is compared.
    ASSERT_TRUE(alice.auth_events->statuses.WaitUntil([](OVXConnectionStatus s) { return s == CS_UNCONNECTED; }));
    EXPECT_EQ(c.expected_code, alice.auth_events->auth_failures.last());
    EXPECT_EQ((std::vector<OVXConnectionStatus>{CS_CONNECTING, CS_CONNECTED, CS_AUTHING, CS_UNCONNECTED}),
              alice.auth_events->statuses.values());
  }
}

TEST_F(EngineContractTest, KickOutReachesTheListenerAndDisconnects) {
  User alice("1001");
  ASSERT_TRUE(alice.SignIn());
  davidi_testing::KickOut("1001", "signed in on another device");
  ASSERT_TRUE(alice.auth_events->kickouts.WaitFor(1));
  EXPECT_EQ("signed in on another device", alice.auth_events->kickouts.last());
  ASSERT_TRUE(alice.auth_events->statuses.WaitUntil([](OVXConnectionStatus s) { return s == CS_UNCONNECTED; }));
  // Signing in again works and asks for tokens again.
  ASSERT_TRUE(alice.auth_events->statuses.WaitFor(5));
  alice.auth->Login();
  // The statuses accumulate over both sign-ins: four from the first, one for the disconnect, four
  // more from the second, 4 + 1 + 4 = 9.
  ASSERT_TRUE(alice.auth_events->statuses.WaitFor(9));
  EXPECT_EQ(CS_AUTHED, alice.auth_events->statuses.last());
  EXPECT_EQ(2u, alice.tokens->asked.size());
}

TEST_F(EngineContractTest, FactoryAndSettingServiceCanBeMissing) {
  davidi_testing::SetEngineCreationFails(true);
  EXPECT_EQ(nullptr, CreateOVXEngine("4d2c81f"));
  // The switch stays on until it is turned off, and the engine created further down has to be a
  // real one.
  davidi_testing::SetEngineCreationFails(false);
  EXPECT_EQ(nullptr, CreateOVXEngine(""));

  std::unique_ptr<OVXEngine> engine(CreateOVXEngine("4d2c81f"));
  ASSERT_NE(nullptr, engine);
  EXPECT_NE(nullptr, engine->GetSettingService());
  // Takes effect on an engine that already handed out its setting service, so a caller has to
  // check the result of each lookup.
  davidi_testing::SetSettingServiceMissing(true);
  EXPECT_EQ(nullptr, engine->GetSettingService());
}

TEST_F(EngineContractTest, SettingsAreRecordedInOrderWithoutSecrets) {
  std::unique_ptr<OVXEngine> engine(CreateOVXEngine("4d2c81f"));
  std::shared_ptr<OVXSettingService> settings = engine->GetSettingService();
  settings->SetAppKey("secret-app-key");
  settings->SetOSName("linux");
  settings->SetDeviceType("windows");
  // Recorded as type number and host joined by a colon, with commas between entries, so the CDN
  // entry reads "0:media.test".
  settings->SetMediaHost({{MEDIA_HOST_TYPE_CDN, "media.test"}, {MEDIA_HOST_TYPE_AUTH, "media.test"}});
  settings->SetSyncProtocolSetting({{"synca", 51, "Biz", RELIABLE}});
  EXPECT_EQ((std::vector<std::string>{"SetAppKey", "SetOSName=linux", "SetDeviceType=windows",
                                      "SetMediaHost=0:media.test,1:media.test",
                                      "SetSyncProtocolSetting=synca/51/Biz/reliable"}),
            davidi_testing::SettingCalls(engine.get()));
}

// Shows that creating a manager too early is answered through the failure callback, and that after
// Start the same user gets the same manager object again.
TEST_F(EngineContractTest, ManagerNeedsAStartedEngineAndIsKeptPerUser) {
  std::shared_ptr<OVXEngine> engine(CreateOVXEngine("4d2c81f"));
  Outcome<std::shared_ptr<OVXManager>> early;
  engine->CreateIMManager(OVXUserId{"1001", "im.test"}, {}, early.OnOk(), early.OnFail());
  ASSERT_TRUE(early.Wait());
  ASSERT_EQ(1u, early.fail.size());
  EXPECT_EQ(OVX_ERR_CODE_NOT_STARTED, early.fail.last().code);

  Outcome<Nothing> started;
  engine->Start(OkOf(&started), started.OnFail());
  ASSERT_TRUE(started.Wait());
  Outcome<std::shared_ptr<OVXManager>> first;
  Outcome<std::shared_ptr<OVXManager>> again;
  engine->CreateIMManager(OVXUserId{"1001", "im.test"}, {}, first.OnOk(), first.OnFail());
  // Issued without waiting for the first request, so the two may be pending together; the pointer
  // comparison below still expects one shared manager.
  engine->CreateIMManager(OVXUserId{"1001", "im.test"}, {}, again.OnOk(), again.OnFail());
  ASSERT_TRUE(first.Wait());
  ASSERT_TRUE(again.Wait());
  ASSERT_EQ(1u, first.ok.size());
  EXPECT_EQ(first.ok.last(), again.ok.last());
  EXPECT_NE(nullptr, first.ok.last()->GetSearchService());
  EXPECT_NE(nullptr, first.ok.last()->GetRpcService());
}

}  // namespace
}  // namespace test_support
}  // namespace yorb
}  // namespace ostrel
