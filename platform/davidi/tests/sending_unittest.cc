// Sends against what else the user does meanwhile: a clear of the conversation, later sends, pages fetched from
// the server, an answer lost after the server stored the message, and clearing the count of unread messages.
// Each case holds the step that races (the hook's pre-send step, the server's answer) until the test lets it go.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/davidi/testing/davidi_test_user.h"

namespace ostrel {
namespace yorb {
namespace test_support {
namespace {

// A pre-send hook that passes every message at once but those whose text starts with "hold", which wait until
// the test lets them go.
class GateHook : public OVXMsgServiceHook {
 public:
  void PreSendMessage(const OVXMessage& msg, const std::shared_ptr<OVXMsgHookPreSendMsgListener>& listener) override {
    if (msg.content.text_content.text.rfind("hold", 0) == 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      held_.emplace_back(msg, listener);
      held_count.Put(held_.size());
      return;
    }
    Pass(msg, listener);
  }
  std::vector<OVXMessage> PreReceiveMessage(const std::vector<OVXMessage>&) override { return {}; }
  std::vector<OVXMessage> PreQueryMessage(const std::vector<OVXMessage>&) override { return {}; }

  void Release() {
    std::vector<std::pair<OVXMessage, std::shared_ptr<OVXMsgHookPreSendMsgListener>>> held;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held.swap(held_);
    }
    for (const auto& entry : held)
      Pass(entry.first, entry.second);
  }

  Box<size_t> held_count;

 private:
  static void Pass(const OVXMessage& msg, const std::shared_ptr<OVXMsgHookPreSendMsgListener>& listener) {
    OVXMsgHookPreSendMsgResult result;
    result.msg = msg;
    listener->OnSuccess(result, false);
  }

  std::mutex mutex_;
  std::vector<std::pair<OVXMessage, std::shared_ptr<OVXMsgHookPreSendMsgListener>>> held_;
};

// Waits, with the tests' limit, until `done` holds.
bool Until(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + kWaitLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool AnswerHeld() {
  return Until([] { return davidi_testing::HeldCallCount("PostAnswer") == 1; });
}

std::vector<std::string> TextsOf(const std::vector<OVXMessage>& msgs) {
  std::vector<std::string> texts;
  for (const OVXMessage& m : msgs)
    texts.push_back(m.content.text_content.text);
  return texts;
}

class SendingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    davidi_testing::Reset();
    ASSERT_TRUE(alice.SignIn());
    ASSERT_TRUE(bob.SignIn());
    alice.manager->SetMsgServiceHook(hook);
    cid = alice.OpenSingle(bob).cid;
    ASSERT_FALSE(cid.empty());
  }
  void TearDown() override {
    hook->Release();
    davidi_testing::ReleaseHeldCalls("PostAnswer");
    alice.Barrier();
    davidi_testing::Reset();
  }

  // Starts a send of Alice's without waiting for its answer.
  Outcome<OVXMessage>* StartSend(const std::string& text) {
    OVXMsgSendMessage record;
    record.cid = cid;
    record.content.content_type = CONTENT_TYPE_TEXT;
    record.content.text_content.text = text;
    alice.sends.emplace_back(new Outcome<OVXMessage>());
    Outcome<OVXMessage>* outcome = alice.sends.back().get();
    alice.msg->SendMessage(record, nullptr, outcome->OnOk(), outcome->OnFail(), {});
    return outcome;
  }
  bool Clear() {
    Outcome<Nothing> cleared;
    alice.conv->Clear(cid, cleared.OnDone(), cleared.OnFail());
    return cleared.Wait() && cleared.ok.size() == 1;
  }
  std::vector<OVXMessage> AlicesStore() { return davidi_testing::LocalMessages(alice.manager, cid); }
  // Signs out and in again, waiting for the four steps of the new sign-in.
  bool SignInAgain(User& user) {
    Outcome<Nothing> out;
    user.auth->Logout(out.OnDone(), out.OnFail());
    if (!out.Wait())
      return false;
    const size_t before = user.auth_events->statuses.size();
    user.auth->Login();
    return user.auth_events->statuses.WaitFor(before + 4) && user.auth_events->statuses.last() == CS_AUTHED;
  }

  User alice{"1001"};
  User bob{"1002"};
  std::shared_ptr<GateHook> hook = std::make_shared<GateHook>();
  std::string cid;
};

// 清空聊天记录 right after a send: the send goes on, is delivered and stays in the sender's store, whether the clear
// came before the hook's step answered or while the server's answer was on its way. A send answered before the
// clear is history, and goes with it.
TEST_F(SendingTest, AClearLeavesTheSendsUnderWay) {
  struct Case {
    const char* label;
    std::function<void()> hold;
    std::function<void()> release;
  };
  const Case cases[] = {
      {"before the hook's step answered", [] {}, [this] { hook->Release(); }},
      {"while the server's answer was held", [] { davidi_testing::HoldNextCall("PostAnswer", "1001"); },
       [] { davidi_testing::ReleaseHeldCalls("PostAnswer"); }},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(Clear());
    const std::string answered_text = "answered " + std::to_string(round);
    ASSERT_EQ(1u, alice.SendText(cid, answered_text)->ok.size());
    c.hold();
    const std::string text = std::string(round == 0 ? "hold" : "held answer") + " " + std::to_string(round);
    ++round;
    Outcome<OVXMessage>* sent = StartSend(text);
    if (round == 1) {
      ASSERT_TRUE(hook->held_count.WaitFor(1));
    } else {
      ASSERT_TRUE(
          alice.msg_events->added.WaitUntil([&](const OVXMessage& m) { return m.content.text_content.text == text; }));
      ASSERT_TRUE(AnswerHeld());
    }
    ASSERT_TRUE(Clear());
    c.release();
    ASSERT_TRUE(sent->Wait());
    ASSERT_EQ(1u, sent->ok.size()) << (sent->fail.size() ? sent->fail.last().reason : "");
    EXPECT_EQ(SEND_STATUS_SENT_SUCCESS, sent->ok.last().status);
    alice.Barrier();
    std::vector<OVXMessage> kept = AlicesStore();
    EXPECT_EQ(std::vector<std::string>{text}, TextsOf(kept));
    ASSERT_EQ(1u, kept.size());
    EXPECT_EQ(sent->ok.last().mid, kept[0].mid);
    EXPECT_TRUE(bob.msg_events->added.WaitUntil([&](const OVXMessage& m) { return m.mid == kept[0].mid; }));
  }
}

// A send whose hook step takes long (a link card's page being read) and a text sent after it: both sides get them
// in the order they were made. Without the wait the order is the same, trivially.
TEST_F(SendingTest, SendsLeaveInTheOrderTheyWereMade) {
  Outcome<OVXMessage>* first = StartSend("hold: a card");
  ASSERT_TRUE(hook->held_count.WaitFor(1));
  Outcome<OVXMessage>* second = StartSend("text after it");
  alice.Barrier();
  EXPECT_EQ(0u, second->answers()) << "the later send waits for the earlier one";
  hook->Release();
  ASSERT_TRUE(first->Wait());
  ASSERT_TRUE(second->Wait());
  ASSERT_EQ(1u, first->ok.size());
  ASSERT_EQ(1u, second->ok.size());
  Outcome<OVXMessage>* third = StartSend("third, nothing held");
  ASSERT_TRUE(third->Wait());

  const std::vector<std::string> order{"hold: a card", "text after it", "third, nothing held"};
  EXPECT_EQ(order, TextsOf(davidi_testing::ServerMessages(cid)));
  EXPECT_EQ(order, TextsOf(AlicesStore()));
  ASSERT_TRUE(bob.msg_events->added.WaitFor(3));
  EXPECT_EQ(order, TextsOf(bob.msg_events->added.values()));
}

// A refused hook step fails its own send only: the sends after it leave as they were made.
TEST_F(SendingTest, ARefusedSendHoldsBackNothing) {
  class RefuseFirst : public GateHook {
   public:
    void PreSendMessage(const OVXMessage& msg, const std::shared_ptr<OVXMsgHookPreSendMsgListener>& listener) override {
      if (msg.content.text_content.text == "refused")
        return listener->OnFailure(MakeOVXError(OVX_ERR_DOMAIN_CLIENT, -512, "keys not negotiated"));
      GateHook::PreSendMessage(msg, listener);
    }
  };
  alice.manager->SetMsgServiceHook(std::make_shared<RefuseFirst>());
  Outcome<OVXMessage>* refused = StartSend("refused");
  Outcome<OVXMessage>* after = StartSend("after it");
  ASSERT_TRUE(refused->Wait());
  ASSERT_TRUE(after->Wait());
  EXPECT_EQ(1u, refused->fail.size());
  EXPECT_EQ(1u, after->ok.size());
  EXPECT_EQ(std::vector<std::string>{"after it"}, TextsOf(davidi_testing::ServerMessages(cid)));
}

// The server stored Alice's message but she has not had its answer (held, or lost: a stall beyond the answer
// limit, a server gone after storing). Whatever brings the server's copy to her device (a page of history, a
// second sign-in, sending it again), she keeps one copy, sent, with the server's id.
TEST_F(SendingTest, OwnMessageTheServerHasIsKeptOnceByItsLocalId) {
  auto fetch_page = [this] {
    Box<bool> page;
    alice.msg->ListPreviousMsgs(
        cid, -1, 20, [&](const std::vector<OVXMessage>&, bool) { page.Put(true); },
        [&](const std::vector<std::vector<OVXMessage>>&, const OVXError&) { page.Put(false); });
    ASSERT_TRUE(page.WaitFor(1));
    ASSERT_TRUE(page.last());
  };
  auto resend = [this](const OVXMessage& failed) {
    Outcome<OVXMessage> resent;
    alice.msg->ResendMessage(OVXMsgReSendMessage{cid, failed.localid, {}}, nullptr, resent.OnOk(), resent.OnFail(), {});
    ASSERT_TRUE(resent.Wait());
  };
  struct Case {
    const char* label;
    bool lost;  // the answer failed after the server stored the message; else it is held until `then` is done
    std::function<void(const OVXMessage& failed)> then;
  };
  const Case cases[] = {
      {"a page fetched while the answer is held", false, [&](const OVXMessage&) { fetch_page(); }},
      {"a page fetched after the answer was lost", true, [&](const OVXMessage&) { fetch_page(); }},
      {"signing in again after the answer was lost", true, [&](const OVXMessage&) { ASSERT_TRUE(SignInAgain(alice)); }},
      {"sending again after the answer was lost", true, [&](const OVXMessage& failed) { resend(failed); }},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(Clear());
    const std::string text = "stored once " + std::to_string(round++);
    if (c.lost) {
      davidi_testing::FailNextCall("PostAnswer", MakeOVXError(OVX_ERR_DOMAIN_CLIENT, OVX_ERR_CODE_NOT_CONNECTED, "x"),
                                   "1001");
    } else {
      davidi_testing::HoldNextCall("PostAnswer", "1001");
    }
    Outcome<OVXMessage>* sent = StartSend(text);
    ASSERT_TRUE(
        alice.msg_events->added.WaitUntil([&](const OVXMessage& m) { return m.content.text_content.text == text; }));
    alice.Barrier();
    OVXMessage failed;
    if (!c.lost) {
      ASSERT_TRUE(AnswerHeld());
    } else {
      ASSERT_TRUE(sent->Wait());
      ASSERT_EQ(1u, sent->fail.size());
      std::vector<OVXMessage> stored = AlicesStore();
      ASSERT_EQ(1u, stored.size());
      ASSERT_EQ(SEND_STATUS_SEND_FAIL, stored[0].status);
      failed = stored[0];
    }
    c.then(failed);
    davidi_testing::ReleaseHeldCalls("PostAnswer");
    if (!c.lost) {
      ASSERT_TRUE(sent->Wait());
    }
    alice.Barrier();

    std::vector<OVXMessage> on_server;
    for (const OVXMessage& m : davidi_testing::ServerMessages(cid)) {
      if (m.content.text_content.text == text)
        on_server.push_back(m);
    }
    ASSERT_EQ(1u, on_server.size());
    std::vector<OVXMessage> kept = AlicesStore();
    EXPECT_EQ(std::vector<std::string>{text}, TextsOf(kept));
    ASSERT_EQ(1u, kept.size());
    EXPECT_EQ(on_server[0].mid, kept[0].mid);
    EXPECT_EQ(SEND_STATUS_SENT_SUCCESS, kept[0].status);
  }
}

// Clearing the count of unread messages up to the message the user was shown leaves the newer ones counted; the
// messages it took off the count take nothing more when they are read or recalled later.
TEST_F(SendingTest, ClearingTheUnreadCountStopsAtTheMessageNamed) {
  alice.manager->SetMsgServiceHook(nullptr);
  auto unread = [this] {
    bob.Barrier();
    Outcome<OVXConversation> conv;
    bob.conv->GetConversation(cid, conv.OnOk(), conv.OnFail());
    return conv.Wait() && conv.ok.size() ? conv.ok.last().red_point : -1;
  };
  auto received = [this](const std::string& text) {
    const std::string mid = alice.SendText(cid, text)->ok.last().mid;
    EXPECT_TRUE(bob.msg_events->added.WaitUntil([&](const OVXMessage& m) { return m.mid == mid; }));
    return mid;
  };
  auto clear_up_to = [this](const std::string& mid) {
    Outcome<Nothing> done;
    bob.conv->ClearRedPoint(cid, mid, done.OnDone(), done.OnFail());
    ASSERT_TRUE(done.Wait());
    ASSERT_EQ(1u, done.ok.size());
  };
  auto recall = [this](const std::string& mid) {
    Outcome<Nothing> done;
    alice.msg->RecallMessage(cid, mid, done.OnDone(), done.OnFail());
    ASSERT_TRUE(done.Wait());
    ASSERT_TRUE(bob.msg_events->recalled.WaitUntil([&](const OVXMessage& m) { return m.mid == mid; }));
  };
  auto read = [this](const std::string& mid) {
    bob.msg->UpdateMessageToRead(cid, {mid});
    ASSERT_TRUE(bob.msg_events->read_changed.WaitUntil([&](const OVXMessage& m) { return m.mid == mid; }));
  };

  const std::string seen = received("seen");
  const std::string newer = received("newer, not seen");
  ASSERT_EQ(2, unread());
  // The chat was shown with "seen" as its last message; "newer" came before the count was cleared.
  clear_up_to(seen);
  EXPECT_EQ(1, unread());
  read(seen);
  EXPECT_EQ(1, unread()) << "reading a message no longer counted";
  recall(seen);
  EXPECT_EQ(1, unread()) << "recalling a message no longer counted";

  const std::string third = received("third");
  ASSERT_EQ(2, unread());
  clear_up_to(third);
  EXPECT_EQ(0, unread());
  const std::string fourth = received("fourth");
  ASSERT_EQ(1, unread());
  recall(newer);
  read(third);
  EXPECT_EQ(1, unread()) << "the cleared ones take nothing off the fourth's count";
  // Without a message named, the whole count goes.
  clear_up_to("");
  EXPECT_EQ(0, unread());
  (void)fourth;
}

}  // namespace
}  // namespace test_support
}  // namespace yorb
}  // namespace ostrel
