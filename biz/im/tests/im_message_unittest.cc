// The message facade between two users of the engine stand-in: registries keyed by owner, delivery of new
// messages with mentioned names filled in, pages of history, read status, recall, delete and re-edit, and one
// answer for every operation before IM sign-in.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "biz/im/im_message_dict.h"
#include "biz/im/im_message_listener.h"
#include "biz/im/im_message_util.h"
#include "biz/im/tests/im_message_fixture.h"
#include "biz/testing/log_file.h"

namespace biz {
namespace im_test {
namespace {

using ostrel::yorb::OVXMsgContent;
using ostrel::yorb::OVXMsgReadStatus;
using ostrel::yorb::OVXMsgStructElement;
using ostrel::yorb::OVXUserId;
using Msgs = std::vector<OVXMessage>;

// Exercises the message facade from both ends: some tests call its dispatchers or the listener
// directly, others let Bob's engine produce traffic and watch what reaches Alice's registries and
// answers. Registry callbacks run on the file thread, so results are read after a flush or a wait,
// often followed by Settle to expose a second answer. The facade is a singleton shared by the
// tests, so a test that registers callbacks capturing its locals has to remove them before it
// returns. The last test restarts the facade without services to check how its operations fail.
std::vector<std::string> Texts(const Msgs& msgs) {
  std::vector<std::string> texts;
  for (const OVXMessage& msg : msgs)
    texts.push_back(msg.content.text_content.text);
  return texts;
}

// The full name is needed: an unqualified Uids in here would find this function again and recurse.
std::vector<std::string> Uids(const std::vector<OVXUserId>& ids) {
  return ostrel::yorb::test_support::Uids(ids);
}

TEST_F(MessageFacadeTest, RegistriesKeepTheFirstRegistrationAndStopAtRemoval) {
  IMMessage& facade = IMMessage::Instance();
  const uint64_t kOwner = 0x5eed;
  // Filled by callbacks on the file thread and read here after a flush.
  Box<std::string> seen;
  // Makes a callback that notes its label, the message id and the thread, as in "add:m1@file". The
  // label is captured by value because the callback outlives this call; the box is captured by
  // reference and has to outlive the registration.
  auto as = [&seen](const std::string& name) {
    return [&seen, name](const OVXMessage& msg) {
      seen.Put(name + ":" + msg.mid + (CefCurrentlyOn(TID_FILE_BACKGROUND) ? "@file" : "@other"));
    };
  };
  // One label for each registry, so a dispatcher that fed the wrong one would show in the list.
  // The delete callback takes three strings and no message, and does not note its thread.
  facade.AddMsgCallback(kOwner, as("add"), as("update"), as("status"), as("userext"), as("unread"), as("read"),
                        as("recall"), [&seen](const std::string& cid, const std::string& uid, const std::string& mid) {
                          seen.Put("delete:" + cid + "/" + uid + "/" + mid);
                        });
  // A second registration under the same owner changes nothing; empty callbacks are skipped.
  facade.AddMsgCallback(kOwner, as("second"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // An owner with nothing but empty callbacks: calling an empty std::function throws, so the
  // dispatch has to pass over them.
  facade.AddMsgCallback(0x0ff, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

  OVXMessage msg;
  msg.mid = "m1";
  // From another thread: each dispatcher moves to the file thread with the message as it was at the call.
  std::thread engine([&] {
    facade.OnMessageAdd(msg);
    facade.OnMessageRefresh(msg);
    facade.OnMessageSendStatusChange(msg);
    facade.OnMessageUserExtentionChanged(msg);
    facade.OnMessageUnreadCountChanged(msg);
    facade.OnMessageReadStatusChange(msg);
    facade.OnMessageRecall(msg);
    facade.OnMessageDelete("c1", "local-1", "m1");
    // Changes the message after the dispatchers have returned but perhaps before the file thread
    // has run them. A dispatcher that kept a reference would deliver "changed" in place of "m1".
    msg.mid = "changed";
  });
  // After the join this thread may use the message again, now with the mid "changed".
  engine.join();
  ASSERT_TRUE(FlushFileThread());
  // The order is that of the calls, and no "second:" entry is among them. In the delete entry the
  // middle part is the local id, although the callback names that parameter uid.
  const std::vector<std::string> expected = {"add:m1@file",     "update:m1@file",      "status:m1@file",
                                             "userext:m1@file", "unread:m1@file",      "read:m1@file",
                                             "recall:m1@file",  "delete:c1/local-1/m1"};
  EXPECT_EQ(expected, seen.values());

  facade.RemoveMsgCallback(kOwner);
  facade.RemoveMsgCallback(0x0ff);
  facade.OnMessageAdd(msg);
  facade.OnMessageRecall(msg);
  facade.OnMessageDelete("c1", "local-1", "m1");
  ASSERT_TRUE(FlushFileThread());
  // Still eight entries: the three dispatches after the removal found nobody to call.
  EXPECT_EQ(expected.size(), seen.size());

  // After the removal, a new registration under the same owner takes effect.
  facade.AddMsgCallback(kOwner, as("again"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  facade.OnMessageAdd(msg);
  ASSERT_TRUE(FlushFileThread());
  EXPECT_EQ("again:changed@file", seen.last());
  // The callback refers to a local of this test, so it must be gone from the shared facade before
  // the test ends.
  facade.RemoveMsgCallback(kOwner);
}

TEST_F(MessageFacadeTest, ACallbackMayRegisterAndRemoveDuringADispatch) {
  IMMessage& facade = IMMessage::Instance();
  const uint64_t kSelf = 1, kOther = 2, kLate = 3;
  // Atomic because they are raised on the file thread and read on this one.
  std::atomic<int> calls{0}, late_calls{0};
  // Whichever of the two runs first removes both and registers a newcomer.
  auto remover = [&](const OVXMessage&) {
    ++calls;
    facade.RemoveMsgCallback(kOther);
    facade.RemoveMsgCallback(kSelf);
    facade.AddMsgCallback(
        kLate, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, [&late_calls](const OVXMessage&) { ++late_calls; },
        nullptr);
  };
  facade.AddMsgCallback(kSelf, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, remover, nullptr);
  facade.AddMsgCallback(kOther, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, remover, nullptr);
  facade.OnMessageRecall(OVXMessage());
  ASSERT_TRUE(FlushFileThread());  // a deadlock would time out here
  // Both owners were registered when the dispatch began, yet one call is made: a removal counts at
  // once, even for an owner whose turn is still to come.
  EXPECT_EQ(1, calls.load());
  // The newcomer is not called for the dispatch during which it was added. It gets the next one,
  // as the second round shows.
  EXPECT_EQ(0, late_calls.load());
  facade.OnMessageRecall(OVXMessage());
  ASSERT_TRUE(FlushFileThread());
  EXPECT_EQ(1, calls.load());
  EXPECT_EQ(1, late_calls.load());
  facade.RemoveMsgCallback(kLate);
}

TEST_F(MessageFacadeTest, PushParametersCarryTheTemplateAndTheUsersName) {
  EXPECT_EQ("szcdyiomzu780", IMMessage::Instance().BuildXpnPushParam().template_id);
  EXPECT_EQ("Alice Operator", IMMessage::Instance().BuildXpnPushParam().sender_nick);
  // Drops the signed-in user. The parameters are built anew on each call, so the name turns empty
  // while the template stays the same.
  KPWAuthManager::Instance().ResetForTesting();
  EXPECT_EQ("", IMMessage::Instance().BuildXpnPushParam().sender_nick);
  EXPECT_EQ("szcdyiomzu780", IMMessage::Instance().BuildXpnPushParam().template_id);
}

TEST_F(MessageFacadeTest, ImagesToSendAreCopiedIntoTheUsersFolder) {
  // The copy is placed under this path, so the path is set and its folder created before the first
  // call.
  AppContext::Instance().set_app_current_user_data_path(base::FilePath(dir_ + "/userdata/1001"));
  std::filesystem::create_directories(dir_ + "/userdata/1001");
  const std::string source = dir_ + "/picture.png";
  std::ofstream(source, std::ios::binary) << "not really a png";
  const std::string copy = IMMessage::Instance().TransImagePath(source);
  // 15 is the length of "/userdata/1001/": 9 for "/userdata", 5 for "/1001" and 1 for the closing
  // slash.
  EXPECT_EQ(dir_ + "/userdata/1001/", copy.substr(0, dir_.size() + 15));
  // The copy ends in .jpg although the source is a .png. The name alone changes; the bytes are
  // compared below and are not converted.
  EXPECT_EQ(".jpg", copy.substr(copy.size() - 4));
  std::ifstream in(copy, std::ios::binary);
  EXPECT_EQ("not really a png", std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  // A later copy gets a name of its own; a source that cannot be read still gives a path.
  EXPECT_NE(copy, IMMessage::Instance().TransImagePath(source));
  // A path comes back even though nothing was copied, so a caller cannot take a non-empty result
  // as proof that the file exists.
  const std::string nothing = IMMessage::Instance().TransImagePath(dir_ + "/missing.png");
  EXPECT_FALSE(nothing.empty());
  EXPECT_FALSE(std::filesystem::exists(nothing));
}

TEST_F(MessageFacadeTest, APeersMessagesReachTheRegistryWithMentionedNamesFilledIn) {
  AttachAliceMessages();
  // Recording starts before Bob sends, so the first arrival is not missed.
  Record();
  const OVXMessage text = SentText(*bob_, "good morning");
  ASSERT_TRUE(recorder_->WaitFor("add", [&](const MsgEvent& e) { return e.msg.mid == text.mid; }));

  // Carol is unnamed in the message; Bob's own name stays as he sent it.
  const OVXMessage mention = Sent(
      *bob_, cid_, Structured({TextElement("ask "), Mention("1003"), TextElement(" and "), Mention("1002", "Bobby")}));
  // The mid is compared first for a reason: the plain text also passes through here and has no
  // element 1 to look at. In the mention message, element 1 is Carol and element 3 is Bob.
  auto named = [&](const MsgEvent& e) {
    return e.msg.mid == mention.mid && e.msg.content.struct_content.elements[1].uid_element.default_nick == "nick-1003";
  };
  ASSERT_TRUE(recorder_->WaitFor("add", named));
  // Lets a surplus dispatch arrive, which would raise the count of three below.
  Settle();

  std::vector<MsgEvent> adds;
  for (const MsgEvent& event : recorder_->Of("add")) {
    if (event.msg.sender.uid == "1002")
      adds.push_back(event);
  }
  // One entry for the text and two for the mention message.
  ASSERT_EQ(3u, adds.size());
  EXPECT_EQ("good morning", adds[0].msg.content.text_content.text);
  // First as it came, then once more with the name.
  EXPECT_EQ(mention.mid, adds[1].msg.mid);
  // The message is not held back until the name is known; the registry gets it at once with the
  // name empty.
  EXPECT_EQ("", adds[1].msg.content.struct_content.elements[1].uid_element.default_nick);
  EXPECT_EQ("nick-1003", adds[2].msg.content.struct_content.elements[1].uid_element.default_nick);
  // The lookup fills in names that are empty and leaves a name given by the sender alone.
  EXPECT_EQ("Bobby", adds[2].msg.content.struct_content.elements[3].uid_element.default_nick);
  for (const MsgEvent& event : recorder_->all())
    EXPECT_TRUE(event.on_file_thread) << event.kind;
}

TEST_F(MessageFacadeTest, StructuredMessagesOfABatchComeAfterTheOthers) {
  Record();
  // The listener is called directly, because this fixes exactly which messages share a batch and
  // in what order.
  auto listener = std::make_shared<IMMessageListener>();
  // Sets the id and the content and leaves the rest at its defaults.
  auto batch_message = [](const std::string& mid, const OVXMsgContent& content) {
    ostrel::yorb::OVXNewMessage added;
    added.msg.mid = mid;
    added.msg.content = content;
    return added;
  };
  OVXMsgContent text;
  text.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
  // The first structured message mentions nobody: the lookup of no names succeeds at once, so it comes twice too.
  listener->OnAddedMessages({batch_message("s1", Structured({TextElement("nobody")})), batch_message("t1", text),
                             batch_message("s2", Structured({Mention("1002")})), batch_message("t2", text)});
  // The named form of s2 is the last entry expected, so the list is complete once it is there.
  // Checking the mid first keeps the texts, which have no elements, from being indexed.
  ASSERT_TRUE(recorder_->WaitFor("add", [](const MsgEvent& e) {
    return e.msg.mid == "s2" && !e.msg.content.struct_content.elements[0].uid_element.default_nick.empty();
  }));
  Settle();
  std::vector<std::string> order;
  for (const MsgEvent& event : recorder_->Of("add"))
    order.push_back(event.msg.mid);
  // The batch went in as s1, t1, s2, t2. The texts come out first in their own order, then each
  // structured message twice in a row: as it came, and after the lookup.
  EXPECT_EQ((std::vector<std::string>{"t1", "t2", "s1", "s1", "s2", "s2"}), order);
}

TEST_F(MessageFacadeTest, HistoryComesInPagesAroundACursor) {
  AttachAliceMessages();
  std::vector<OVXMessage> sent;
  for (const char* text : {"m1", "m2", "m3", "m4", "m5"})
    sent.push_back(SentText(*bob_, text));
  AliceCopy(sent.back().mid);

  struct Case {
    const char* label;
    // A creation time taken from one of the sent messages. The message at the cursor is not part
    // of the page, as the cases below show.
    int64_t cursor;
    bool is_forward;
    bool is_recent;
    std::vector<std::string> expected;
  };
  // Pages hold two messages, oldest first, taken from next to the cursor. Before m4 there are m1,
  // m2 and m3, and the two nearest are m2 and m3; after m2 they are m3 and m4.
  const Case cases[] = {
      {"recent ignores the cursor", sent[0].created_at, true, true, {"m4", "m5"}},
      {"recent without direction", 0, false, true, {"m4", "m5"}},
      {"before m4", sent[3].created_at, false, false, {"m2", "m3"}},
      {"before the newest end", -1, false, false, {"m4", "m5"}},
      {"after m2", sent[1].created_at, true, false, {"m3", "m4"}},
      {"after m5", sent[4].created_at, true, false, {}},
  };
  for (const Case& c : cases) {
    Answer<Msgs> page;
    IMMessage::Instance().ListMessage(cid_, c.cursor, 2, c.is_forward, c.is_recent, page.OnSuccess(), page.OnFailure());
    ASSERT_TRUE(page.Wait()) << c.label;
    EXPECT_EQ(c.expected, Texts(page.value())) << c.label;
    // Pages are not answered on the file thread, so a caller that needs that thread has to move
    // there itself.
    EXPECT_FALSE(page.on_file_thread()) << c.label;
  }

  Answer<Msgs> failed;
  // Neither forward nor recent is asked for below, and that leads to the engine call for previous
  // messages, which is the one set to fail.
  davidi_testing::FailNextCall("OVXMsgService::ListPreviousMsgs",
                               ostrel::yorb::MakeOVXError(ostrel::yorb::OVX_ERR_DOMAIN_SERVER, 500, "broken"));
  IMMessage::Instance().ListMessage(cid_, -1, 2, false, false, failed.OnSuccess(), failed.OnFailure());
  ASSERT_TRUE(failed.Wait());
  // Without this pause a second answer could arrive after the count had been checked.
  Settle();
  EXPECT_EQ(1, failed.answers());
  EXPECT_EQ(500, failed.error().code());
  EXPECT_EQ("broken", failed.error().reasonA());
}

TEST_F(MessageFacadeTest, SingleMessagesByServerIdAndLocalId) {
  AttachAliceMessages();
  const OVXMessage sent = SentText(*bob_, "find me");
  // GetLocalMessage is asked with the local id of Alice's copy, not with the one in the message
  // Bob's send returned.
  const OVXMessage local = AliceCopy(sent.mid);

  Answer<OVXMessage> by_mid, saved, by_local;
  IMMessage::Instance().GetMessageById(cid_, sent.mid, by_mid.OnSuccess(), by_mid.OnFailure());
  IMMessage::Instance().GetAndSaveMessageById(cid_, sent.mid, saved.OnSuccess(), saved.OnFailure());
  IMMessage::Instance().GetLocalMessage(cid_, local.localid, by_local.OnSuccess(), by_local.OnFailure());
  for (Answer<OVXMessage>* answer : {&by_mid, &saved, &by_local}) {
    ASSERT_TRUE(answer->Wait());
    EXPECT_EQ("find me", answer->value().content.text_content.text);
    // The three lookups must lead to the same stored message, whichever id was used and whether or
    // not the message is saved on the way.
    EXPECT_EQ(local.localid, answer->value().localid);
  }

  Answer<OVXMessage> missing;
  IMMessage::Instance().GetLocalMessage(cid_, "no-such-local-id", missing.OnSuccess(), missing.OnFailure());
  ASSERT_TRUE(missing.Wait());
  EXPECT_EQ(404, missing.error().code());
}

TEST_F(MessageFacadeTest, ImageQueriesListOnlyImagesOldestFirst) {
  AttachAliceMessages();
  ostrel::yorb::OVXMsgContent image;
  image.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
  image.image_content.media_id = "@already-uploaded";
  std::vector<std::string> image_mids;
  // Images and texts alternate, so a query that counted texts towards its limit would return too
  // few images.
  for (int i = 0; i < 3; ++i) {
    image_mids.push_back(Sent(*bob_, cid_, image).mid);
    SentText(*bob_, "between");
  }
  AliceCopy(image_mids.back());

  Answer<Msgs> newest;
  // With three images and a limit of two, the oldest one drops out; the other two come oldest
  // first.
  IMMessage::Instance().GetImageMessage(cid_, 2, newest.OnSuccess(), newest.OnFailure());
  ASSERT_TRUE(newest.Wait());
  ASSERT_EQ(2u, newest.value().size());
  EXPECT_EQ(image_mids[1], newest.value()[0].mid);
  EXPECT_EQ(image_mids[2], newest.value()[1].mid);

  // A recalled picture leaves the viewer. The 32-bit cursor reaches the engine widened with its sign: -1 is
  // the newest end there too.
  Outcome<ostrel::yorb::test_support::Nothing> recalled;
  bob_->msg->RecallMessage(cid_, image_mids[0], recalled.OnDone(), recalled.OnFail());
  ASSERT_TRUE(recalled.Wait());
  // Alice's side learns of the recall after Bob's call has been answered, so her copy is polled. A
  // query made too early could still list the picture.
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return AliceCopy(image_mids[0]).is_recall; }));
  Answer<Msgs> all;
  // The limit of five is above what is left: two of the three images remain, in the same order as
  // before.
  IMMessage::Instance().GetImageMessageByCursor(cid_, -1, 5, all.OnSuccess(), all.OnFailure());
  ASSERT_TRUE(all.Wait());
  ASSERT_EQ(2u, all.value().size());
  EXPECT_EQ(image_mids[1], all.value()[0].mid);
}

// A recalled picture has nothing left to show: neither its arrival as recalled nor its page form asks for its
// media.
TEST_F(MessageFacadeTest, ARecalledPictureFetchesNoMedia) {
  AttachAliceMessages();
  ostrel::yorb::OVXMsgContent image;
  image.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
  image.image_content.media_id = "@recalled-picture";
  const std::string mid = Sent(*bob_, cid_, image).mid;
  AliceCopy(mid);
  // The first arrival of the picture may fetch its media. That work has to be over before the log
  // is opened, or it would be counted against the recall.
  Settle();

  biz_testing::ScopedLogFile log;
  ASSERT_TRUE(log.opened());
  Outcome<ostrel::yorb::test_support::Nothing> recalled;
  bob_->msg->RecallMessage(cid_, mid, recalled.OnDone(), recalled.OnFail());
  ASSERT_TRUE(recalled.Wait());
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return AliceCopy(mid).is_recall; }));
  Settle();
  // Builds the form shown on the page from the recalled copy, which is the second place where a
  // fetch could start.
  CefRefPtr<CefDictionaryValue> shown = getMessageModelDict(AliceCopy(mid));
  ASSERT_TRUE(shown);
  // Confirms that the dictionary really describes a recalled message; otherwise the missing fetch
  // would say nothing about recalls.
  EXPECT_EQ(1, shown->GetDictionary("baseMessage")->GetInt("recallStatus"));
  // A fetch could start after the dictionary has been returned, so the log is read a little later.
  Settle();
  // The check looks for this word in the log, so a change to how the fetch is logged has to be
  // followed here.
  EXPECT_EQ(std::string::npos, log.Read().find("FetchMedia")) << log.Read();
}

TEST_F(MessageFacadeTest, ReadStatusFollowsThePeerReading) {
  AttachAliceMessages();
  Record();
  const OVXMessage mine = SentText(*alice_, "did you read this");
  Answer<OVXMsgReadStatus> before;
  IMMessage::Instance().ListMemberStatusByMessageId(cid_, mine.mid, before.OnSuccess(), before.OnFailure());
  ASSERT_TRUE(before.Wait());
  // The sender is not counted among those who have yet to read it: Bob alone is listed.
  EXPECT_EQ(std::vector<std::string>{"1002"}, Uids(before.value().unread_uids));
  EXPECT_TRUE(before.value().read_uids.empty());

  // Bob reads it on his device: Alice's unread-count registry hears the new figures.
  ASSERT_TRUE(bob_->msg_events->added.WaitUntil([&](const OVXMessage& m) { return m.mid == mine.mid; }));
  bob_->msg->UpdateMessageToRead(cid_, {mine.mid});
  // The count drops from one unread member to none. Waiting for this event before asking again
  // makes sure that Alice's side has the new figures.
  ASSERT_TRUE(recorder_->WaitFor("unread",
                                 [&](const MsgEvent& e) { return e.msg.mid == mine.mid && e.msg.unread_count == 0; }));
  Answer<OVXMsgReadStatus> after;
  IMMessage::Instance().ListMemberStatusByMessageId(cid_, mine.mid, after.OnSuccess(), after.OnFailure());
  ASSERT_TRUE(after.Wait());
  EXPECT_EQ(std::vector<std::string>{"1002"}, Uids(after.value().read_uids));
  EXPECT_TRUE(after.value().unread_uids.empty());

  // Alice reads Bob's message: answered on the file thread at once; her registry and Bob's engine hear it.
  const OVXMessage his = SentText(*bob_, "and this one?");
  AliceCopy(his.mid);
  Answer<Done> marked;
  IMMessage::Instance().UpdateMessageToRead(cid_, {his.mid}, OnDone(marked), marked.OnFailure());
  ASSERT_TRUE(marked.Wait());
  EXPECT_TRUE(marked.on_file_thread());
  // The answer alone does not show that the message changed, so the event with the read flag is
  // awaited separately.
  ASSERT_TRUE(recorder_->WaitFor("read", [&](const MsgEvent& e) { return e.msg.mid == his.mid && e.msg.is_read; }));
  ASSERT_TRUE(bob_->msg_events->unread_changed.WaitUntil(
      [&](const OVXMessage& m) { return m.mid == his.mid && m.unread_count == 0; }));
}

TEST_F(MessageFacadeTest, LocalExtensionOfOneStoredMessageIsMergedOrRefused) {
  AttachAliceMessages();
  const OVXMessage his = SentText(*bob_, "with a file");
  const OVXMessage mine = AliceCopy(his.mid);
  struct Case {
    const char* label;
    std::string localid;
    bool succeeds;
  };
  // The refused update comes second and uses the same key and value, so the check after the loop
  // also shows that it left the stored entry in place.
  const Case cases[] = {{"stored", mine.localid, true}, {"not stored", "no-such-local-id", false}};
  for (const Case& c : cases) {
    Answer<Done> answer;
    IMMessage::Instance().UpdateMessageLocalExtension(cid_, c.localid, {{kLocalExtFilePath, "/tmp/opened.pdf"}},
                                                      OnDone(answer), answer.OnFailure());
    ASSERT_TRUE(answer.Wait()) << c.label;
    // Waits for a possible second answer, which would be counted below.
    Settle();
    EXPECT_EQ(1, answer.answers()) << c.label;
    EXPECT_EQ(c.succeeds, answer.succeeded()) << c.label;
  }
  // Reading with the index operator gives an empty string for a missing key, so a lost entry shows
  // as a mismatch and does not throw.
  EXPECT_EQ("/tmp/opened.pdf", AliceCopy(his.mid).local_extension[kLocalExtFilePath]);
}

TEST_F(MessageFacadeTest, RecallAndDeleteReachTheRegistriesAndThePeer) {
  AttachAliceMessages();
  Record();
  const OVXMessage oops = SentText(*alice_, "oops");
  // The recall is made once Bob has the message; otherwise his engine might have nothing to report
  // as recalled.
  ASSERT_TRUE(bob_->msg_events->added.WaitUntil([&](const OVXMessage& m) { return m.mid == oops.mid; }));

  Answer<Done> recalled;
  IMMessage::Instance().RecallMessage(cid_, oops.mid, OnDone(recalled), recalled.OnFailure());
  ASSERT_TRUE(recalled.Wait());
  EXPECT_TRUE(recalled.succeeded());
  ASSERT_TRUE(
      recorder_->WaitFor("recall", [&](const MsgEvent& e) { return e.msg.mid == oops.mid && e.msg.is_recall; }));
  ASSERT_TRUE(bob_->msg_events->recalled.WaitUntil([&](const OVXMessage& m) { return m.mid == oops.mid; }));

  // Only the sender may recall: Bob's message fails with the engine's code.
  const OVXMessage his = SentText(*bob_, "mine to keep");
  AliceCopy(his.mid);
  Answer<Done> refused;
  IMMessage::Instance().RecallMessage(cid_, his.mid, OnDone(refused), refused.OnFailure());
  ASSERT_TRUE(refused.Wait());
  // The refusal has to be the one answer, so a late success would show as a count of two.
  Settle();
  EXPECT_EQ(1, refused.answers());
  EXPECT_EQ(403, refused.error().code());

  // Deleting is for Alice alone: her store and registry lose it, Bob keeps his copy.
  const OVXMessage gone = SentText(*alice_, "gone");
  Answer<Done> deleted;
  IMMessage::Instance().DeleteMessage(cid_, gone.mid, OnDone(deleted), deleted.OnFailure());
  ASSERT_TRUE(deleted.Wait());
  ASSERT_TRUE(deleted.succeeded());
  ASSERT_TRUE(recorder_->WaitFor("delete", [&](const MsgEvent& e) { return e.mid == gone.mid; }));
  // This is the first deletion in the test, so the newest delete event is the one just awaited.
  const MsgEvent removal = recorder_->Of("delete").back();
  EXPECT_EQ(cid_, removal.cid);
  // For delete events the recorder's uid field carries the local id of the message.
  EXPECT_EQ(gone.localid, removal.uid);
  EXPECT_TRUE(removal.on_file_thread);
  // Looks at the user's store as it is now, without waiting, so it is called after the event that
  // tells of the change.
  auto holds = [&](User& user, const std::string& mid) {
    for (const OVXMessage& msg : davidi_testing::LocalMessages(user.manager, cid_)) {
      if (msg.mid == mid)
        return true;
    }
    return false;
  };
  EXPECT_FALSE(holds(*alice_, gone.mid));
  EXPECT_TRUE(holds(*bob_, gone.mid));

  // A local deletion goes by local id.
  const OVXMessage local = SentText(*alice_, "local only");
  Answer<Done> dropped;
  IMMessage::Instance().DeleteLocalMessage(cid_, local.localid, OnDone(dropped), dropped.OnFailure());
  ASSERT_TRUE(dropped.Wait());
  ASSERT_TRUE(dropped.succeeded());
  // Matched by local id, which is what the caller passed in.
  ASSERT_TRUE(recorder_->WaitFor("delete", [&](const MsgEvent& e) { return e.uid == local.localid; }));
  EXPECT_FALSE(holds(*alice_, local.mid));

  // Nobody to tell: nothing runs, nothing breaks.
  IMMessage::Instance().DeleteLocalMessage(cid_, "no-such-local-id", nullptr, nullptr);
  Settle();
}

TEST_F(MessageFacadeTest, ReEditGivesBackTheTextOfTextsAndRepliesOnly) {
  AttachAliceMessages();
  using ReEdit = std::tuple<int, std::string, std::string, std::map<std::string, std::string>>;
  // Packs the four values of the success callback into a tuple, so one comparison covers the whole
  // answer.
  auto re_edit = [](const std::string& cid, const std::string& mid, Answer<ReEdit>* answer) {
    IMMessage::Instance().ReEditMessage(
        cid, mid,
        [answer](int type, const std::string& text, const std::string& extra,
                 const std::map<std::string, std::string>& at) { answer->OnSuccess()(ReEdit(type, text, extra, at)); },
        answer->OnFailure());
  };
  const OVXMessage text = SentText(*alice_, "edit me again");
  Answer<ReEdit> edited;
  re_edit(cid_, text.mid, &edited);
  ASSERT_TRUE(edited.Wait());
  // For a text, the third value and the name map are empty; for a reply they carry the quoted
  // message's id and the mentions, as checked further down.
  EXPECT_EQ(ReEdit(1, "edit me again", "", {}), edited.value());

  const OVXMessage mention = Sent(*alice_, cid_, Structured({TextElement("hi "), Mention("1002")}));
  Answer<ReEdit> refused;
  re_edit(cid_, mention.mid, &refused);
  ASSERT_TRUE(refused.Wait());
  Settle();
  EXPECT_EQ(1, refused.answers());
  // A message that exists but cannot be edited again gives -1 with a text of its own, whereas one
  // that is not found gives 404.
  EXPECT_EQ(-1, refused.error().code());
  EXPECT_EQ("msg type unsupport reedit.", refused.error().reasonA());

  Answer<ReEdit> missing;
  re_edit(cid_, "no-such-mid", &missing);
  ASSERT_TRUE(missing.Wait());
  EXPECT_EQ(404, missing.error().code());

  // A reply: its own text as it was sent, with the message it quotes, for the caller to quote again.
  const OVXMessage hello = SentText(*bob_, "hello there");
  AliceCopy(hello.mid);
  Answer<OVXMessage> replied;
  // The reply is sent as typed, with the id in the text and the name in the map; both matter for
  // what comes back.
  IMMessage::Instance().SendReplyMessage(cid_, hello.mid, {}, {{"1002", "Bob"}}, "@1002 hi back", "Bob", "Bob",
                                         replied.OnSuccess(), replied.OnFailure());
  ASSERT_TRUE(replied.Wait());
  ASSERT_TRUE(replied.succeeded());
  Answer<ReEdit> reply;
  re_edit(cid_, replied.value().mid, &reply);
  ASSERT_TRUE(reply.Wait());
  // The text comes back as "@Bob hi back", since the id was already replaced by the name when the
  // reply was sent. The map still links 1002 to Bob, and the third value is the mid of the quoted
  // message.
  EXPECT_EQ(ReEdit(1200, "@Bob hi back", hello.mid, {{"1002", "Bob"}}), reply.value());

  // A reply whose attachment cannot be read is refused like any other kind.
  OVXMsgContent unreadable;
  unreadable.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
  unreadable.custom_content.type = kMsgContentTypeReply;
  // This is not JSON, so the content type says reply but there is no text to give back.
  unreadable.custom_content.binary_data = "not a reply";
  const OVXMessage broken = Sent(*alice_, cid_, unreadable);
  Answer<ReEdit> refused_reply;
  re_edit(cid_, broken.mid, &refused_reply);
  ASSERT_TRUE(refused_reply.Wait());
  EXPECT_EQ("msg type unsupport reedit.", refused_reply.error().reasonA());
}

// Before IM sign-in every operation answers once, at once, with -1.
TEST_F(MessageFacadeTest, WithoutAMessageServiceEveryOperationFailsOnce) {
  IMMessage::Instance().UnInitialize();
  IMMessage::Instance().Initialize();  // no IM manager: no services
  ASSERT_TRUE(FlushFileThread());
  IMMessage& facade = IMMessage::Instance();
  struct Case {
    const char* label;
    // Fits operations with very different callbacks to one shape, so a single loop can check them
    // all.
    std::function<void(Answer<Done>*)> call;
  };
  auto done = [](Answer<Done>* a) { return OnDone(*a); };
  // Success callbacks that record nothing: an operation that wrongly succeeded through one of them
  // would leave the answer empty and fail at the wait.
  auto ignore_msgs = [](const Msgs&) {};
  auto ignore_msg = [](const OVXMessage&) {};
  const Case cases[] = {
      {"ListMessage",
       [&](Answer<Done>* a) { facade.ListMessage(cid_, -1, 10, false, true, ignore_msgs, a->OnFailure()); }},
      {"GetMessageById", [&](Answer<Done>* a) { facade.GetMessageById(cid_, "m", ignore_msg, a->OnFailure()); }},
      {"GetAndSaveMessageById",
       [&](Answer<Done>* a) { facade.GetAndSaveMessageById(cid_, "m", ignore_msg, a->OnFailure()); }},
      {"GetLocalMessage", [&](Answer<Done>* a) { facade.GetLocalMessage(cid_, "l", ignore_msg, a->OnFailure()); }},
      {"GetImageMessage", [&](Answer<Done>* a) { facade.GetImageMessage(cid_, 5, ignore_msgs, a->OnFailure()); }},
      {"GetImageMessageByCursor",
       [&](Answer<Done>* a) { facade.GetImageMessageByCursor(cid_, -1, 5, ignore_msgs, a->OnFailure()); }},
      {"UpdateMessageToRead",
       [&](Answer<Done>* a) { facade.UpdateMessageToRead(cid_, {"m"}, done(a), a->OnFailure()); }},
      {"ListMemberStatusByMessageId",
       [&](Answer<Done>* a) {
         facade.ListMemberStatusByMessageId(
             cid_, "m", [](const OVXMsgReadStatus&) {}, a->OnFailure());
       }},
      {"DownloadFileMessage",
       [&](Answer<Done>* a) {
         // A download reports its failure through the last callback together with a task id. Here
         // the id is 0, as no task was started, and just that case is passed on as the failure;
         // the other callbacks are left empty.
         facade.DownloadFileMessage(cid_, "m", "f.txt", dir_, nullptr, nullptr, nullptr,
                                    [a](long task_id, const ErrorResult& error) {
                                      if (task_id == 0)
                                        a->OnFailure()(error);
                                    });
       }},
      {"RecallMessage", [&](Answer<Done>* a) { facade.RecallMessage(cid_, "m", done(a), a->OnFailure()); }},
      {"DeleteMessage", [&](Answer<Done>* a) { facade.DeleteMessage(cid_, "m", done(a), a->OnFailure()); }},
      {"DeleteLocalMessage", [&](Answer<Done>* a) { facade.DeleteLocalMessage(cid_, "l", done(a), a->OnFailure()); }},
      {"UpdateMessageLocalExtension",
       [&](Answer<Done>* a) {
         // The local id is made up, yet the expected code is -1 and not 404: the missing service
         // is noticed before any message is looked up.
         facade.UpdateMessageLocalExtension(cid_, "l", {{"k", "v"}}, done(a), a->OnFailure());
       }},
      {"ReEditMessage",
       [&](Answer<Done>* a) {
         facade.ReEditMessage(
             cid_, "m", [](int, const std::string&, const std::string&, const std::map<std::string, std::string>&) {},
             a->OnFailure());
       }},
      {"SearchMessage",
       [&](Answer<Done>* a) {
         facade.SearchMessage(
             "k", ostrel::yorb::OVXSearchChatContentParams(),
             [](const std::vector<ostrel::yorb::OVXSearchChatResult>&) {}, a->OnFailure());
       }},
      {"MessageConvertToMarkdown",
       [&](Answer<Done>* a) {
         facade.MessageConvertToMarkdown(
             cid_, "m",
             [](const std::string&, const std::string&, const std::string&, long, const std::string&,
                const std::string&) {},
             a->OnFailure());
       }},
      {"UpdateLocalMessagesBizInfo",
       [&](Answer<Done>* a) { facade.UpdateLocalMessagesBizInfo({}, done(a), a->OnFailure()); }},
  };
  // The bodies mix made-up ids with an empty update list, and the result must be the same for all
  // of them. An empty list does not count as a success with nothing to do.
  for (const Case& c : cases) {
    Answer<Done> answer;
    c.call(&answer);
    ASSERT_TRUE(answer.Wait()) << c.label;
    // Run for each case, so a second answer arrives while its own Answer still exists and is
    // counted against the right label.
    Settle();
    EXPECT_EQ(1, answer.answers()) << c.label;
    EXPECT_TRUE(answer.failed()) << c.label;
    EXPECT_EQ(-1, answer.error().code()) << c.label;
    // The failure is delivered on the file thread even though the call came from the test's
    // thread.
    EXPECT_TRUE(answer.on_file_thread()) << c.label;
  }
}

}  // namespace
}  // namespace im_test
}  // namespace biz
