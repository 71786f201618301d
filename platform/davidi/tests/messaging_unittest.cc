// Two users exchanging messages through the in-process server: the hook, paging, recall, read receipts,
// deletion and search.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/davidi/testing/davidi_test_user.h"

namespace ostrel {
namespace yorb {
namespace test_support {
namespace {

// Runs messages between two signed-in users, alice and bob, and compares what each side's
// listeners, local store and the server hold afterwards. The fixture gives both engines a
// ScrambleHook and opens their chat before each test. On its way out a text is sealed by Scramble,
// which turns "hi" into "enc(ih)", and bob's hook opens it again on receive and on query. The
// server is shared by the whole process and is therefore reset before and after each test. Answers
// and events come from other threads, so a test waits for them before it reads or counts.
std::string Scramble(const std::string& text) {
  return "enc(" + std::string(text.rbegin(), text.rend()) + ")";
}

// A hook in the manner of an end-to-end encryption layer: it answers pre-sends from a thread of its own, marks
// and scrambles texts, and gives back on receive or query only the messages it unscrambled.
class ScrambleHook : public OVXMsgServiceHook {
 public:
  ~ScrambleHook() override {
    // The last owner may let go from one of these workers; that one cannot join itself, and it touches
    // nothing of the hook's after answering.
    for (std::thread& worker : workers_) {
      // Each thread must be joined or detached here, because destroying one that is still joinable
      // ends the process.
      if (worker.get_id() == std::this_thread::get_id())
        worker.detach();
      else
        worker.join();
    }
  }
  void PreSendMessage(const OVXMessage& msg, const std::shared_ptr<OVXMsgHookPreSendMsgListener>& listener) override {
    // Reads and clears the flag in one step, so one setting refuses one pre-send. It is read
    // before the worker starts, which ties the refusal to the next send and not to whichever
    // worker runs first.
    bool refuse = refuse_next.exchange(false);
    // The worker has its own copies of the message, the listener and the flag and does not use
    // `this`, so it may outlive the hook when the destructor detaches it.
    workers_.emplace_back([msg, listener, refuse] {
      listener->OnStart();
      if (refuse)
        return listener->OnFailure(MakeOVXError(OVX_ERR_DOMAIN_CLIENT, -512, "keys not negotiated"));
      OVXMsgHookPreSendMsgResult result;
      result.msg = msg;
      // Other content, such as pictures, passes unchanged and unmarked.
      if (msg.content.content_type == CONTENT_TYPE_TEXT) {
        result.msg.content.text_content.encrypted_text = Scramble(msg.content.text_content.text);
        // This mark is what Unscramble looks for. A sealed text without it would be left out on
        // the receiving side.
        result.msg.extension["open_crypto"] = "1";
      }
      listener->OnSuccess(result, false);
    });
  }
  std::vector<OVXMessage> PreReceiveMessage(const std::vector<OVXMessage>& msgs) override { return Unscramble(msgs); }
  std::vector<OVXMessage> PreQueryMessage(const std::vector<OVXMessage>& msgs) override { return Unscramble(msgs); }

  std::atomic<bool> refuse_next{false};

 private:
  // Returns the opened messages only, so the result may be shorter than the input or empty. The
  // engine passes on unchanged those that are left out.
  static std::vector<OVXMessage> Unscramble(const std::vector<OVXMessage>& msgs) {
    std::vector<OVXMessage> handled;
    for (const OVXMessage& msg : msgs) {
      const std::string& sealed = msg.content.text_content.encrypted_text;
      // "enc(" and ")" take 5 characters, the length of a sealed empty text. Anything shorter must
      // be skipped, as size() - 5 is unsigned and would wrap to a huge length.
      if (msg.extension.count("open_crypto") == 0 || sealed.size() < 5)
        continue;
      OVXMessage copy = msg;
      // For "enc(ih)" the size is 7, so 2 characters are taken from position 4, giving "ih", and
      // the reversed copy is "hi".
      std::string inner = sealed.substr(4, sealed.size() - 5);
      copy.content.text_content.text.assign(inner.rbegin(), inner.rend());
      copy.content.text_content.encrypted_text.clear();
      handled.push_back(copy);
    }
    return handled;
  }

  // Grows by one thread for each pre-send and is worked off only in the destructor. It has no
  // lock, so pre-sends must not be made from two threads at once.
  std::vector<std::thread> workers_;
};

class MessagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The users are members and so already exist here. They sign in only after the reset, which
    // clears what an earlier test left on the server.
    davidi_testing::Reset();
    ASSERT_TRUE(alice.SignIn());
    ASSERT_TRUE(bob.SignIn());
    alice.manager->SetMsgServiceHook(alice_hook);
    bob.manager->SetMsgServiceHook(bob_hook);
    cid = alice.OpenSingle(bob).cid;
    // The id of a chat between two joins both user ids. Later tests rely on this form when they
    // name another chat as "1001:1003". A failure here keeps the test's body from running.
    ASSERT_EQ("1001:1002", cid);
  }
  void TearDown() override { davidi_testing::Reset(); }

  // Reads the outcome without waiting, which relies on SendText returning only when the send has
  // been answered. If it failed, the check is recorded and an empty message returned.
  OVXMessage Sent(const std::string& text) {
    Outcome<OVXMessage>* sent = alice.SendText(cid, text);
    EXPECT_EQ(1u, sent->ok.size()) << text;
    return sent->ok.size() ? sent->ok.last() : OVXMessage();
  }
  // Bob's count of unread messages in the chat, once his engine has handled what came before.
  int32_t BobsUnreadCount() {
    bob.Barrier();
    Outcome<OVXConversation> conv;
    bob.conv->GetConversation(cid, conv.OnOk(), conv.OnFail());
    // Gives -1 when the query fails, so that a failure cannot pass for an empty count.
    return conv.Wait() && conv.ok.size() ? conv.ok.last().red_point : -1;
  }
  // Waits until bob's listener has been told of the message and returns it as the listener saw it,
  // that is, after the hook's receive step. If it never comes, the failure is recorded and an
  // empty message returned.
  OVXMessage ReceivedByBob(const std::string& mid) {
    EXPECT_TRUE(bob.msg_events->added.WaitUntil([&](const OVXMessage& m) { return m.mid == mid; }));
    for (const OVXMessage& m : bob.msg_events->added.values()) {
      if (m.mid == mid)
        return m;
    }
    return OVXMessage();
  }

  User alice{"1001"};
  User bob{"1002"};
  // Members are destroyed in reverse order, so the fixture lets go of the hooks before the users
  // end. Whoever still holds a share then runs the hook's destructor, which may be one of its own
  // workers.
  std::shared_ptr<ScrambleHook> alice_hook = std::make_shared<ScrambleHook>();
  std::shared_ptr<ScrambleHook> bob_hook = std::make_shared<ScrambleHook>();
  std::string cid;
};

TEST_F(MessagingTest, MessageTravelsThroughTheServerAsThePreSendHookLeftIt) {
  OVXMsgSendMessage record;
  record.cid = cid;
  record.content.content_type = CONTENT_TYPE_TEXT;
  record.content.text_content.text = "hello bob";
  record.xpn_push = OVXMsgXpnPush{"szcdyiomzu780", "Alice"};
  Outcome<OVXMessage> sent;
  alice.msg->SendMessage(record, nullptr, sent.OnOk(), sent.OnFail(), {});
  ASSERT_TRUE(sent.Wait());
  ASSERT_EQ(1u, sent.ok.size());
  // The sender keeps the readable text in the answer, although the server was given only the
  // sealed one.
  const OVXMessage mine = sent.ok.last();
  EXPECT_EQ(SEND_STATUS_SENT_SUCCESS, mine.status);
  EXPECT_FALSE(mine.mid.empty());
  EXPECT_EQ("hello bob", mine.content.text_content.text);

  // Only the hook's sealed form left Alice's device, with her push parameters.
  std::vector<OVXMsgXpnPush> pushes;
  // `pushes` is filled alongside the messages, so entry 0 belongs to message 0.
  std::vector<OVXMessage> on_server = davidi_testing::ServerMessages(cid, &pushes);
  ASSERT_EQ(1u, on_server.size());
  EXPECT_EQ("", on_server[0].content.text_content.text);
  EXPECT_EQ(Scramble("hello bob"), on_server[0].content.text_content.encrypted_text);
  EXPECT_EQ("szcdyiomzu780", pushes[0].template_id);
  EXPECT_EQ("Alice", pushes[0].sender_nick);

  // Bob's listeners see the hook's receive step; his store keeps what arrived.
  OVXMessage received = ReceivedByBob(mine.mid);
  EXPECT_EQ("hello bob", received.content.text_content.text);
  EXPECT_EQ("1001", received.sender.uid);
  ASSERT_TRUE(bob.msg_events->stored.WaitFor(1));
  EXPECT_EQ(Scramble("hello bob"), bob.msg_events->stored.last().content.text_content.encrypted_text);
  Outcome<OVXMessage> queried;
  // The store holds the sealed text, so getting "hello bob" back shows that a query passes through
  // the hook as well.
  bob.msg->GetMessage(cid, mine.mid, queried.OnOk(), queried.OnFail());
  ASSERT_TRUE(queried.Wait());
  EXPECT_EQ("hello bob", queried.ok.last().content.text_content.text);
}

TEST_F(MessagingTest, MessagesTheHookLeavesOutArriveUnchanged) {
  // Put straight into the server, this message never met alice's hook and has no mark, so bob's
  // hook leaves it out of its result. The sealed one after it shows that both kinds get through in
  // the same chat.
  std::string plain_mid = davidi_testing::InjectText(alice.id, cid, "sent by an older client");
  std::string sealed_mid = Sent("sealed").mid;
  EXPECT_EQ("sent by an older client", ReceivedByBob(plain_mid).content.text_content.text);
  EXPECT_EQ("sealed", ReceivedByBob(sealed_mid).content.text_content.text);
}

TEST_F(MessagingTest, SenderSeesItsOwnMessageAddedThenSent) {
  OVXMessage mine = Sent("status please");
  ASSERT_TRUE(alice.msg_events->status_changed.WaitFor(1));
  std::vector<OVXMessage> added = alice.msg_events->added.values();
  // The message is added once, while it is still being sent. Its later success arrives as a change
  // of status and not as a second addition, and the localid ties the two together.
  ASSERT_EQ(1u, added.size());
  EXPECT_EQ(SEND_STATUS_SENDING, added[0].status);
  EXPECT_EQ(mine.localid, added[0].localid);
  EXPECT_EQ(SEND_STATUS_SENT_SUCCESS, alice.msg_events->status_changed.last().status);
}

// Sends made without waiting are answered while later ones are under way; both sides keep the order in
// which they were made, also among messages the server stamped with the same millisecond. (Without the
// scrambling hook, which answers each send from a thread of its own, in any order.)
TEST_F(MessagingTest, ABurstOfSendsKeepsItsOrderOnBothSides) {
  alice.manager->SetMsgServiceHook(nullptr);
  bob.manager->SetMsgServiceHook(nullptr);
  constexpr int kCount = 40;
  std::vector<std::string> texts;
  // Each outcome is allocated on its own, so it keeps its address when the vector grows, while
  // callbacks made from it are already in the engine's hands.
  std::vector<std::unique_ptr<Outcome<OVXMessage>>> sends;
  for (int i = 0; i < kCount; ++i) {
    texts.push_back("burst " + std::to_string(i));
    OVXMsgSendMessage record;
    record.cid = cid;
    record.content.content_type = CONTENT_TYPE_TEXT;
    record.content.text_content.text = texts.back();
    sends.push_back(std::make_unique<Outcome<OVXMessage>>());
    alice.msg->SendMessage(record, nullptr, sends.back()->OnOk(), sends.back()->OnFail(), {});
  }
  for (auto& sent : sends) {
    ASSERT_TRUE(sent->Wait());
    ASSERT_EQ(1u, sent->ok.size());
  }
  ASSERT_TRUE(bob.msg_events->added.WaitFor(kCount));

  auto texts_of = [](const std::vector<OVXMessage>& msgs) {
    std::vector<std::string> found;
    for (const OVXMessage& m : msgs)
      found.push_back(m.content.text_content.text);
    return found;
  };
  // The order of arrival is compared here and the order in the store below, as the two could
  // differ.
  EXPECT_EQ(texts, texts_of(bob.msg_events->added.values()));
  for (User* user : {&alice, &bob}) {
    SCOPED_TRACE(user->id.uid);
    Box<std::vector<OVXMessage>> listed;
    Outcome<Nothing> failed;
    // A cursor of -1 starts from the newest message, and a limit of 100 takes all 40 in a single
    // page. The page itself runs from oldest to newest.
    user->msg->ListPreviousLocalMsgs(
        cid, -1, 100, [&](const std::vector<OVXMessage>& msgs, bool) { listed.Put(msgs); }, failed.OnFail());
    ASSERT_TRUE(listed.WaitFor(1));
    EXPECT_EQ(texts, texts_of(listed.last()));
    for (const OVXMessage& m : listed.last())
      EXPECT_EQ(SEND_STATUS_SENT_SUCCESS, m.status) << m.content.text_content.text;
  }
}

TEST_F(MessagingTest, RefusedPreSendFailsTheMessageWhichCanBeSentAgain) {
  alice_hook->refuse_next = true;
  Outcome<OVXMessage>* refused = alice.SendText(cid, "try again");
  ASSERT_EQ(1u, refused->fail.size());
  EXPECT_EQ(-512, refused->fail.last().code);
  ASSERT_TRUE(alice.msg_events->status_changed.WaitFor(1));
  OVXMessage failed = alice.msg_events->status_changed.last();
  EXPECT_EQ(SEND_STATUS_SEND_FAIL, failed.status);

  Outcome<OVXMessage> resent;
  // The hook's flag was cleared by the refusal, so this second pre-send goes through.
  alice.msg->ResendMessage(OVXMsgReSendMessage{cid, failed.localid, {}}, nullptr, resent.OnOk(), resent.OnFail(), {});
  ASSERT_TRUE(resent.Wait());
  ASSERT_EQ(1u, resent.ok.size());
  // The same localid shows that the failed message itself was sent and no second one was made.
  EXPECT_EQ(failed.localid, resent.ok.last().localid);
  EXPECT_EQ("try again", ReceivedByBob(resent.ok.last().mid).content.text_content.text);

  Outcome<OVXMessage> twice;
  alice.msg->ResendMessage(OVXMsgReSendMessage{cid, failed.localid, {}}, nullptr, twice.OnOk(), twice.OnFail(), {});
  ASSERT_TRUE(twice.Wait());
  // A message that has already been sent is not sent again: the repeated call is refused as a
  // conflict.
  EXPECT_EQ(OVX_ERR_CODE_CONFLICT, twice.fail.last().code);
}

TEST_F(MessagingTest, PagesWalkBackwardsWithHasMore) {
  std::vector<OVXMessage> sent;
  for (const char* text : {"m1", "m2", "m3", "m4", "m5"})
    sent.push_back(Sent(text));
  // Bob pages through his own store, so the newest message must have reached him before the first
  // page is read.
  ReceivedByBob(sent.back().mid);

  using Lister = std::function<void(User&, int64_t, const OVXMessagePageCallback&, const OVXFailureCallback&)>;
  // Brings both ways of paging to one signature. The server's failure callback has an additional
  // argument, which its lambda drops.
  struct Case {
    const char* name;
    Lister list;
  };
  // A lambda cannot capture a member by its plain name, so the id is copied into a local and each
  // lister holds its own copy.
  const std::string conv = cid;
  const Case cases[] = {
      {"local store",
       [conv](User& u, int64_t cursor, const OVXMessagePageCallback& ok, const OVXFailureCallback& fail) {
         u.msg->ListPreviousLocalMsgs(conv, cursor, 2, ok, fail);
       }},
      {"server",
       [conv](User& u, int64_t cursor, const OVXMessagePageCallback& ok, const OVXFailureCallback& fail) {
         u.msg->ListPreviousMsgs(conv, cursor, 2, ok,
                                 [fail](const std::vector<std::vector<OVXMessage>>&, const OVXError& e) { fail(e); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> texts;
    std::vector<bool> more;
    int64_t cursor = -1;
    // Five messages in pages of two give 2 + 2 + 1, so "has more" must read true, true, false.
    for (int page = 0; page < 3; ++page) {
      Box<std::pair<std::vector<OVXMessage>, bool>> got;
      Outcome<Nothing> failed;
      c.list(
          bob, cursor,
          [&](const std::vector<OVXMessage>& msgs, bool has_more) { got.Put(std::make_pair(msgs, has_more)); },
          failed.OnFail());
      ASSERT_TRUE(got.WaitFor(1));
      std::string joined;
      for (const OVXMessage& m : got.last().first)
        joined += m.content.text_content.text + " ";
      texts.push_back(joined);
      more.push_back(got.last().second);
      // A page runs from oldest to newest, so its first entry is its oldest, and that entry's time
      // is where the next, older page ends. front() needs a page that is not empty, which holds
      // for these three.
      cursor = got.last().first.front().created_at;
    }
    EXPECT_EQ((std::vector<std::string>{"m4 m5 ", "m2 m3 ", "m1 "}), texts);
    EXPECT_EQ((std::vector<bool>{true, true, false}), more);
  }
}

TEST_F(MessagingTest, RecallReachesBothSidesAndOnlyTheSenderMayRecall) {
  OVXMessage mine = Sent("oops");
  ReceivedByBob(mine.mid);

  Outcome<Nothing> refused;
  // Bob has the message but did not send it, so the server refuses. The refusal is checked before
  // alice's own recall, which then still has to succeed.
  bob.msg->RecallMessage(cid, mine.mid, refused.OnDone(), refused.OnFail());
  ASSERT_TRUE(refused.Wait());
  ASSERT_EQ(1u, refused.fail.size());
  EXPECT_EQ(OVX_ERR_CODE_FORBIDDEN, refused.fail.last().code);

  Outcome<Nothing> recalled;
  alice.msg->RecallMessage(cid, mine.mid, recalled.OnDone(), recalled.OnFail());
  ASSERT_TRUE(recalled.Wait());
  EXPECT_EQ(1u, recalled.ok.size());

  ASSERT_TRUE(bob.msg_events->recalled.WaitFor(1));
  EXPECT_TRUE(bob.msg_events->recalled.last().is_recall);
  // The two sides differ on purpose: the receiver loses the text, the sender keeps it.
  EXPECT_EQ("", bob.msg_events->recalled.last().content.text_content.text);
  ASSERT_TRUE(alice.msg_events->recalled.WaitFor(1));
  EXPECT_EQ("oops", alice.msg_events->recalled.last().content.text_content.text) << "kept for re-editing";
}

// A recalled message no longer waits to be read: it leaves the receiver's count of unread messages, which is told;
// one already read leaves the count as it is.
TEST_F(MessagingTest, ARecalledUnreadMessageLeavesTheUnreadCount) {
  class CountRecorder : public OVXConvChangeListener {
   public:
    void OnConvUnreadCountChanged(const std::vector<OVXConversation>& convs) override {
      for (const OVXConversation& conv : convs)
        counts.Put(conv.red_point);
    }
    Box<int32_t> counts;
  };
  auto told = std::make_shared<CountRecorder>();
  bob.conv->AddConvChangeListener(told);
  const OVXMessage read = Sent("seen");
  ReceivedByBob(read.mid);
  bob.msg->UpdateMessageToRead(cid, {read.mid});
  const OVXMessage unread = Sent("not yet seen");
  ReceivedByBob(unread.mid);
  // "seen" has been read and "not yet seen" has not. UpdateMessageToRead takes no callback here,
  // so the barrier inside BobsUnreadCount is what waits for it to be handled.
  ASSERT_EQ(1, BobsUnreadCount());
  // The one already read is recalled first and leaves the count at 1. The second recall brings it
  // to 0.
  for (const OVXMessage& message : {read, unread}) {
    Outcome<Nothing> recalled;
    alice.msg->RecallMessage(cid, message.mid, recalled.OnDone(), recalled.OnFail());
    ASSERT_TRUE(recalled.Wait());
    ASSERT_EQ(1u, recalled.ok.size());
  }
  ASSERT_TRUE(bob.msg_events->recalled.WaitFor(2));
  EXPECT_EQ(0, BobsUnreadCount());
  EXPECT_TRUE(told->counts.WaitUntil([](int32_t count) { return count == 0; }));
  bob.conv->RemoveConvChangeListener(told);
}

// A message that arrived while its conversation was active (shown, or left on show off screen) was never counted:
// neither its recall nor its reading takes anything off the count of those that were.
TEST_F(MessagingTest, OnlyACountedMessageLeavesTheUnreadCount) {
  ASSERT_EQ(0, BobsUnreadCount());
  // The chat has to be active when a message arrives, not when it is sent. Each message is
  // therefore waited for before the active chat is changed again.
  bob.conv->SetActiveCid(cid);
  const OVXMessage recalled_uncounted = Sent("arrived while on show");
  ReceivedByBob(recalled_uncounted.mid);
  const OVXMessage read_uncounted = Sent("also while on show");
  ReceivedByBob(read_uncounted.mid);
  bob.conv->SetActiveCid("");
  const OVXMessage counted = Sent("arrived elsewhere");
  ReceivedByBob(counted.mid);
  ReceivedByBob(Sent("and another").mid);
  ASSERT_EQ(2, BobsUnreadCount());

  // `recalls` is the total of recalls bob should have been told of so far, since his events add up
  // over the test: 1 for the first call, 2 for the second. An ASSERT in here leaves only the
  // lambda.
  auto recall = [&](const std::string& mid, size_t recalls) {
    Outcome<Nothing> done;
    alice.msg->RecallMessage(cid, mid, done.OnDone(), done.OnFail());
    ASSERT_TRUE(done.Wait());
    ASSERT_TRUE(bob.msg_events->recalled.WaitFor(recalls));
  };
  // The steps build on one another. The count starts at 2, stays there for the two uncounted
  // messages and falls to 1 for the counted one.
  struct Step {
    const char* label;
    std::function<void()> act;
    int32_t expected;
  } steps[] = {
      {"recall of an uncounted message", [&] { recall(recalled_uncounted.mid, 1); }, 2},
      {"reading of an uncounted message",
       [&] {
         bob.msg->UpdateMessageToRead(cid, {read_uncounted.mid});
         ASSERT_TRUE(bob.msg_events->read_changed.WaitFor(1));
       },
       2},
      {"recall of a counted message", [&] { recall(counted.mid, 2); }, 1},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(step.expected, BobsUnreadCount()) << step.label;
  }
}

TEST_F(MessagingTest, ReadReceiptsCountDownForTheSender) {
  User carol("1003");
  ASSERT_TRUE(carol.SignIn());
  OVXGroupCreateGroupConvParam param;
  // Alice is not in the list but belongs to the group as its creator. The sender is not counted as
  // a receiver, hence 2 for receiver_count.
  param.uids = {bob.id, carol.id};
  param.title = "Budget";
  param.operator_nick = "Alice";
  Outcome<OVXConversation> group;
  alice.group->CreateGroupConversation(param, group.OnOk(), group.OnFail());
  ASSERT_TRUE(group.Wait());
  const std::string gid = group.ok.last().cid;

  Outcome<OVXMessage>* sent = alice.SendText(gid, "read me");
  ASSERT_EQ(1u, sent->ok.size());
  const OVXMessage mine = sent->ok.last();
  EXPECT_EQ(2, mine.receiver_count);
  EXPECT_EQ(2, mine.unread_count);
  ASSERT_TRUE(bob.msg_events->added.WaitUntil([&](const OVXMessage& m) { return m.mid == mine.mid; }));

  bob.msg->UpdateMessageToRead(gid, {mine.mid});
  ASSERT_TRUE(alice.msg_events->unread_changed.WaitFor(1));
  // Two had yet to read it. Bob has now, which leaves carol, and the lists below must name the
  // same two people.
  EXPECT_EQ(1, alice.msg_events->unread_changed.last().unread_count);
  ASSERT_TRUE(bob.msg_events->read_changed.WaitFor(1));
  EXPECT_TRUE(bob.msg_events->read_changed.last().is_read);

  Outcome<OVXMsgReadStatus> status;
  alice.msg->ListMessagesReadStatus(gid, mine.mid, status.OnOk(), status.OnFail());
  ASSERT_TRUE(status.Wait());
  ASSERT_EQ(1u, status.ok.size());
  EXPECT_EQ((std::vector<std::string>{"1002"}), Uids(status.ok.last().read_uids));
  EXPECT_EQ((std::vector<std::string>{"1003"}), Uids(status.ok.last().unread_uids));

  Outcome<OVXConversation> bobs_view;
  bob.conv->GetConversation(gid, bobs_view.OnOk(), bobs_view.OnFail());
  ASSERT_TRUE(bobs_view.Wait());
  // Reading in the group also takes the message off bob's own count for that conversation.
  EXPECT_EQ(0, bobs_view.ok.last().red_point);
}

TEST_F(MessagingTest, DeletedMessagesLeaveTheStoreAndAreReportedRemoved) {
  OVXMessage keep = Sent("keep");
  OVXMessage drop = Sent("drop");
  Outcome<Nothing> deleted;
  alice.msg->DeleteMessage(cid, {drop.mid}, deleted.OnDone(), deleted.OnFail());
  ASSERT_TRUE(deleted.Wait());
  ASSERT_TRUE(alice.msg_events->removed.WaitFor(1));
  EXPECT_TRUE(alice.msg_events->removed.last().is_delete);
  // The message was deleted by its mid, and the event must concern the same message by its
  // localid.
  EXPECT_EQ(drop.localid, alice.msg_events->removed.last().localid);

  std::vector<OVXMessage> left = davidi_testing::LocalMessages(alice.manager, cid);
  ASSERT_EQ(1u, left.size());
  EXPECT_EQ(keep.mid, left[0].mid);
  Outcome<OVXConversation> conv;
  alice.conv->GetConversation(cid, conv.OnOk(), conv.OnFail());
  ASSERT_TRUE(conv.Wait());
  // The deleted message was the newest, so the conversation has to fall back to the one before it
  // for its last message.
  EXPECT_EQ(keep.mid, conv.ok.last().last_msg.mid);
}

TEST_F(MessagingTest, LocalPlaceholderShowsAHiddenConversationAndGoesAgain) {
  Outcome<Nothing> hidden;
  alice.conv->Hide(cid, hidden.OnDone(), hidden.OnFail());
  ASSERT_TRUE(hidden.Wait());
  // Counts the conversations the local list still shows. last() needs a successful answer, so the
  // helper is of use only where the listing cannot fail.
  auto visible = [&] {
    Outcome<std::vector<OVXConversation>> listed;
    alice.conv->ListLocalConversationsWithOffset(0, 100, listed.OnOk(), listed.OnFail());
    listed.Wait();
    return listed.ok.last().size();
  };
  EXPECT_EQ(0u, visible());

  OVXMsgSendMessage show;
  show.cid = cid;
  show.content.content_type = CONTENT_TYPE_TEXT;
  show.content.text_content.text = "show";
  Outcome<OVXMessage> stored;
  alice.msg->SendMessageTolocal(show, stored.OnOk(), stored.OnFail());
  ASSERT_TRUE(stored.Wait());
  Outcome<Nothing> removed;
  alice.msg->DeleteLocalMessage(cid, {stored.ok.last().localid}, removed.OnDone(), removed.OnFail());
  ASSERT_TRUE(removed.Wait());
  EXPECT_EQ(1u, removed.ok.size());
  // Storing the placeholder brought the hidden conversation back, and deleting it must not hide
  // the conversation again, even though no message is left in it.
  EXPECT_EQ(1u, visible());
  EXPECT_TRUE(davidi_testing::LocalMessages(alice.manager, cid).empty());
  EXPECT_TRUE(davidi_testing::ServerMessages(cid).empty()) << "a local message never leaves the device";
}

TEST_F(MessagingTest, SearchFindsTextAndBusinessTextWithHighlights) {
  OVXMessage budget = Sent("Quarterly budget draft");
  Sent("lunch?");
  Sent("BUDGET approved");
  // A sealed message without plain text is found through the business text the application stores for it.
  std::string sealed_mid = davidi_testing::InjectMessage(bob.id, cid, [] {
    OVXMsgContent content;
    content.content_type = CONTENT_TYPE_TEXT;
    content.text_content.encrypted_text = "opaque";
    return content;
  }());
  ASSERT_TRUE(alice.msg_events->stored.WaitUntil([&](const OVXMessage& m) { return m.mid == sealed_mid; }));
  OVXMessage sealed;
  // The business text is filed under alice's localid, which the server's mid does not give, so the
  // message is looked up among her stored ones.
  for (const OVXMessage& m : alice.msg_events->stored.values()) {
    if (m.mid == sealed_mid)
      sealed = m;
  }
  Outcome<Nothing> tagged;
  OVXMsgBizUpdateInfo info{cid, sealed.localid, UPDATE_ALL, OVXMsgBizInfo{"", "budget for Q3"}};
  alice.msg->UpdateLocalMessagesBizInfo({info}, tagged.OnDone(), tagged.OnFail());
  ASSERT_TRUE(tagged.Wait());

  struct Case {
    const char* name;
    int32_t offset;
    int32_t max_num;
    bool is_asc;
    std::vector<std::string> cids;
    std::vector<std::string> texts;
    int32_t total;
  };
  // In the second case the hits from newest to oldest are "budget for Q3", "BUDGET approved" and
  // "Quarterly budget draft". Offset 1 skips the first and the limit of 1 leaves the second, while
  // the total still counts all 3.
  const Case cases[] = {
      {"every hit, oldest first", 0, 10, true, {}, {"Quarterly budget draft", "BUDGET approved", "budget for Q3"}, 3},
      {"newest first, one page", 1, 1, false, {}, {"BUDGET approved"}, 3},
      {"another conversation only", 0, 10, true, {"1001:1003"}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVXSearchChatContentParams params;
    params.keyword = "budget";
    params.offset = c.offset;
    params.max_num = c.max_num;
    params.is_asc = c.is_asc;
    params.is_auto_highlight = true;
    params.cids = c.cids;
    Box<std::pair<std::vector<OVXSearchChatResult>, int32_t>> found;
    alice.manager->GetSearchService()->SearchChatContent(
        params, [&](const std::vector<OVXSearchChatResult>& r, int32_t total) { found.Put(std::make_pair(r, total)); },
        nullptr);
    ASSERT_TRUE(found.WaitFor(1));
    std::vector<std::string> texts;
    for (const OVXSearchChatResult& r : found.last().first) {
      // Shows the text that was searched: the business text where the application stored one, else
      // the message's own.
      texts.push_back(r.message.biz_info.biz_text.empty() ? r.message.content.text_content.text
                                                          : r.message.biz_info.biz_text);
      ASSERT_EQ(1u, r.ranges.size());
      // "budget" has 6 letters and occurs once in each hit, whether in capitals or not, so there
      // is one range of length 6.
      EXPECT_EQ(6, r.ranges[0].length);
    }
    EXPECT_EQ(c.texts, texts);
    EXPECT_EQ(c.total, found.last().second);
  }
}

TEST_F(MessagingTest, ImageQueryFiltersByTypeAndLeavesRecalledOut) {
  auto send_image = [&](const std::string& media_id) {
    OVXMsgSendMessage record;
    record.cid = cid;
    record.content.content_type = CONTENT_TYPE_IMAGE;
    record.content.image_content.media_id = media_id;  // already uploaded: sent as it is
    Outcome<OVXMessage> sent;
    alice.msg->SendMessage(record, nullptr, sent.OnOk(), sent.OnFail(), {});
    EXPECT_TRUE(sent.Wait());
    return sent.ok.last();
  };
  send_image("@first");
  // One message for each filter to take out: this one goes by its type, and "@second" below by its
  // recall. The two others must remain in order.
  Sent("between the pictures");
  OVXMessage second = send_image("@second");
  send_image("@third");
  Outcome<Nothing> recalled;
  alice.msg->RecallMessage(cid, second.mid, recalled.OnDone(), recalled.OnFail());
  ASSERT_TRUE(recalled.Wait());

  OVXMsgFilter images;
  images.content = {OVXMsgContentFilter{CONTENT_TYPE_IMAGE, ""}};
  images.filter_recall = true;
  images.order_in_asc = true;
  Outcome<std::vector<OVXMessage>> listed;
  alice.msg->GetLocalMessages(cid, -1, 10, false, images, listed.OnOk(), listed.OnFail());
  ASSERT_TRUE(listed.Wait());
  std::vector<std::string> ids;
  for (const OVXMessage& m : listed.ok.last())
    ids.push_back(m.content.image_content.media_id);
  EXPECT_EQ((std::vector<std::string>{"@first", "@third"}), ids);
}

TEST_F(MessagingTest, LocalExtensionUpdatesMergeAndAreReported) {
  class Watcher : public OVXMsgChangeListener {
   public:
    void OnMsgLocalExtensionChanged(const std::vector<OVXMessage>& msgs) override {
      for (const OVXMessage& m : msgs)
        changed.Put(m);
    }
    Box<OVXMessage> changed;
  };
  auto watcher = std::make_shared<Watcher>();
  alice.msg->AddMsgChangeListener(watcher);
  OVXMsgSendMessage record;
  record.cid = cid;
  record.content.content_type = CONTENT_TYPE_TEXT;
  record.content.text_content.text = "a file";
  record.local_extension = {{"code_language", "cpp"}};
  Outcome<OVXMessage> sent;
  alice.msg->SendMessage(record, nullptr, sent.OnOk(), sent.OnFail(), {});
  ASSERT_TRUE(sent.Wait());

  Outcome<Nothing> updated;
  alice.msg->UpdateLocalExtension(
      {OVXMsgLocalExtensionUpdateInfo{cid, sent.ok.last().localid, {{"file_path", "/d/a"}}}}, updated.OnDone(),
      updated.OnFail());
  ASSERT_TRUE(updated.Wait());
  ASSERT_TRUE(watcher->changed.WaitFor(1));
  // The entry given at sending has to survive the update, which names only the new key.
  OVXStringMap expected{{"code_language", "cpp"}, {"file_path", "/d/a"}};
  EXPECT_EQ(expected, watcher->changed.last().local_extension);
  EXPECT_TRUE(davidi_testing::ServerMessages(cid)[0].local_extension.empty()) << "local entries never travel";
}

TEST_F(MessagingTest, UserExtensionReachesOnlyItsUser) {
  class Watcher : public OVXMsgChangeListener {
   public:
    void OnMsgUserExtensionChanged(const std::vector<OVXMessage>& msgs) override {
      for (const OVXMessage& m : msgs)
        changed.Put(m);
    }
    Box<OVXMessage> changed;
  };
  auto alices = std::make_shared<Watcher>();
  auto bobs = std::make_shared<Watcher>();
  alice.msg->AddMsgChangeListener(alices);
  bob.msg->AddMsgChangeListener(bobs);
  OVXMessage notice = Sent("urgent");
  // Bob must hold the message before the server changes its extension, so that there is something
  // on his side to report as changed.
  ReceivedByBob(notice.mid);
  ASSERT_TRUE(davidi_testing::SetMessageUserExtension(cid, notice.mid, "1002",
                                                      {{"zellId", "z1"}, {"selfReadStatus", "unread"}}));
  ASSERT_TRUE(bobs->changed.WaitFor(1));
  EXPECT_EQ("unread", bobs->changed.last().user_extension.at("selfReadStatus"));
  // Alice's engine gets the chance to handle whatever was sent to her before the absence of an
  // event is checked.
  alice.Barrier();
  EXPECT_EQ(0u, alices->changed.size());
}

TEST_F(MessagingTest, ParseUrlReadsOnlyPagesTheServerKnows) {
  davidi_testing::SetShareLink("https://news.test/a", OVXShareLink{"", "Title", "Summary", "@pic"});
  struct Case {
    std::string url;
    int32_t expected_code;
    std::string title;
  };
  const Case cases[] = {{"https://news.test/a", 0, "Title"}, {"https://unknown.test/", OVX_ERR_CODE_NOT_FOUND, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Outcome<OVXShareLink> parsed;
    alice.msg->ParseUrl(c.url, parsed.OnOk(), parsed.OnFail());
    ASSERT_TRUE(parsed.Wait());
    // With no failure the code counts as 0, so one comparison serves both cases. The parsed link
    // is read only where a success is expected.
    EXPECT_EQ(c.expected_code, parsed.fail.size() ? parsed.fail.last().code : 0);
    if (c.expected_code == 0) {
      EXPECT_EQ(c.title, parsed.ok.last().title);
      // The link was registered with its first field empty, and the answer must still carry the
      // address that was asked for.
      EXPECT_EQ(c.url, parsed.ok.last().url);
    }
  }
}

}  // namespace
}  // namespace test_support
}  // namespace yorb
}  // namespace ostrel
