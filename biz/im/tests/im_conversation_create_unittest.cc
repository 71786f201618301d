// Creating single and group conversations, typing notices, group search and the group list, and the ids of
// one-to-one conversations.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "biz/biz_others/i18n_manager.h"
#include "biz/crypto/crypto_service.h"
#include "biz/crypto/crypto_service_testing.h"
#include "biz/im/tests/im_conversation_fixture.h"
#include "biz/testing/wait.h"
#include "pylor/pylor_testing.h"
#include "utility/thread_post.h"

namespace biz {
namespace im_test {
namespace {

using Convs = std::vector<OVXConversation>;

using biz_testing::WaitUntil;

// Calls the IMConversation facade and checks both the answers its callbacks give and the requests
// that reached the engines. Conversations a test needs beforehand are made on Alice's engine
// directly; AttachAlice then puts that engine behind the facade, and an Answer collects the
// outcome. Settle comes before a check that something happened just once or not at all, because a
// late callback would otherwise be missed. The two id tests at the end need no engines. Counted
// lends out the string's own buffer, so the string must outlive the crypto_string made from it.
crypto_string Counted(const std::string& text) {
  return crypto_string{const_cast<char*>(text.c_str()), text.size()};
}

// The crypto service of the signed-in Alice, with its keys negotiated.
class CryptoSession {
 public:
  // Activation does not finish the key negotiation, so the constructor waits for it; a test can
  // create conversations as soon as the object exists. The short poll interval keeps that wait
  // brief. The checks are EXPECT ones because GoogleTest's ASSERT macros return from the function,
  // which a constructor does not allow.
  explicit CryptoSession(const std::string& dir) {
    crypto_testing::Reset();
    sorrin::testing::Reset();
    crypto_testing::SetNegotiationPollInterval(std::chrono::milliseconds(1));
    // The texts are named locals, here and below, because a crypto_string holds only a pointer and
    // a length: a temporary would be gone before the call reads it.
    const std::string host = "https://127.0.0.1:9";
    service_param param{Counted(host), Counted(dir)};
    EXPECT_EQ(0, create_crypto(service_type_zv, &param));
    // The tenant and user ids repeat the fixture's kTenant and kAlice, so the crypto session
    // belongs to the account the facade sees as signed in.
    const std::string tid = "77", uid = "1001", ksid = "0123456789ABCDEF", token = "access-token";
    service_activate_param activate{Counted(tid), Counted(uid), Counted(ksid), Counted(token), true};
    EXPECT_EQ(0, activate_crypto(&activate));
    EXPECT_TRUE(WaitUntil(crypto_testing::IsNegotiated));
  }
  // A session is a local of the test body, so this runs before the fixture's TearDown, while the
  // engines still exist.
  ~CryptoSession() {
    crypto_testing::Reset();
    sorrin::testing::Reset();
  }
};

class ConversationCreateTest : public ConversationOpsTest {
 protected:
  // The engine's own notices are kept from the registries (the services stay), so that only the facade's
  // announcement of a creation reaches them.
  void DetachListeners() {
    // The detaching is posted to the file-background thread; the flush waits for it, so a caller
    // may create a conversation right after this returns. Both callers run AttachAlice first,
    // which initializes the facade.
    utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::DetachEngineListeners, &IMConversation::Instance());
    ASSERT_TRUE(FlushFileThread());
  }
};

TEST_F(ConversationCreateTest, CreationIsAnnouncedToTheListsBeforeTheCreatorAndReachesEveryMember) {
  std::filesystem::create_directories(dir_ + "/crypto");
  CryptoSession crypto(dir_ + "/crypto");
  AttachAlice();
  DetachListeners();
  IMConversation& facade = IMConversation::Instance();
  const uint64_t kList = 0x11;
  // The list callback and the creator's callback write into this one box, so the order of its
  // entries is the order in which they ran. The suffix of each entry records the thread.
  Box<std::string> seen;
  facade.AddConvCallback(
      kList,
      [&seen](const Convs& convs) {
        seen.Put("added:" + convs.at(0).cid + (CefCurrentlyOn(TID_FILE_BACKGROUND) ? "@file" : "@other"));
      },
      nullptr, nullptr, nullptr, nullptr);
  auto created = [&seen](const OVXConversation& conv) {
    seen.Put("created:" + conv.cid + (CefCurrentlyOn(TID_FILE_BACKGROUND) ? "@file" : "@other"));
  };
  // Read after the crypto session is up, so that the difference taken at the end counts the calls
  // of the two creations alone.
  const int keys_before = sorrin::testing::CallCount("GetGroupKey");

  Answer<OVXConversation> single;
  facade.CreateSingleConversation(
      kBob,
      [&](const OVXConversation& conv) {
        created(conv);
        single.OnSuccess()(conv);
      },
      single.OnFailure());
  ASSERT_TRUE(single.Wait());
  ASSERT_TRUE(single.succeeded());
  const std::string single_cid = single.value().cid;
  EXPECT_EQ("1001:1002", single_cid);
  // Bob's engine learns of the conversation with its first message.
  alice_->SendText(single_cid, "hello");
  // Bob is not the creator and his engine is a separate one, so its notice arrives in its own time
  // and has to be waited for.
  EXPECT_TRUE(bob_->conv_events->added.WaitUntil([&](const OVXConversation& c) { return c.cid == single_cid; }));

  Answer<OVXConversation> group;
  facade.CreateGroupConversation(
      {kBob, kCarol}, "team", "",
      [&](const OVXConversation& conv) {
        created(conv);
        group.OnSuccess()(conv);
      },
      group.OnFailure());
  ASSERT_TRUE(group.Wait());
  ASSERT_TRUE(group.succeeded());
  const std::string group_cid = group.value().cid;
  for (User* member : {bob_.get(), carol_.get()}) {
    EXPECT_TRUE(member->conv_events->added.WaitUntil([&](const OVXConversation& c) { return c.cid == group_cid; }));
  }
  // A repeated announcement could still be under way; the comparison below is of the whole
  // sequence, so it would show as an extra entry.
  Settle();

  // Each creation: the lists first, then the creator, both on the file-background thread.
  const std::vector<std::string> expected = {"added:" + single_cid + "@file", "created:" + single_cid + "@file",
                                             "added:" + group_cid + "@file", "created:" + group_cid + "@file"};
  EXPECT_EQ(expected, seen.values());
  // Two conversations are created, one single and one group, and each asks for one group key: the
  // earlier count plus 2.
  EXPECT_EQ(keys_before + 2, sorrin::testing::CallCount("GetGroupKey"));

  // What the engine was asked: the single conversation of both users, the group of the others, each with the
  // tenant, the group with Alice's name as the operator.
  std::vector<davidi_testing::ConvRequest> singles = Requests("OVXConvService::CreateSingleConversation");
  ASSERT_EQ(1u, singles.size());
  ASSERT_EQ(2u, singles[0].users.size());
  EXPECT_EQ("1001", singles[0].users[0].uid.uid);
  EXPECT_EQ("1002", singles[0].users[1].uid.uid);
  EXPECT_EQ("77", singles[0].ext["tenantId"]);
  std::vector<davidi_testing::ConvRequest> groups = Requests("OVXGroupService::CreateGroupConversation");
  ASSERT_EQ(1u, groups.size());
  // Alice is left out of the users of a group request, while the single conversation above names
  // both sides, hers first.
  ASSERT_EQ(2u, groups[0].users.size());
  EXPECT_EQ("1002", groups[0].users[0].uid.uid);
  EXPECT_EQ("1003", groups[0].users[1].uid.uid);
  EXPECT_EQ("team", groups[0].title);
  EXPECT_EQ("Alice Operator", groups[0].operator_nick);
  EXPECT_EQ("77", groups[0].ext["tenantId"]);
  // The callback refers to the local box and the facade is a singleton that outlives the test, so
  // the callback must go before the box does.
  facade.RemoveConvCallback(kList);
}

TEST_F(ConversationCreateTest, ListsHearOfACreationEvenWithoutASuccessCallback) {
  AttachAlice();
  DetachListeners();
  IMConversation& facade = IMConversation::Instance();
  const uint64_t kList = 0x12;
  Box<std::string> added;
  facade.AddConvCallback(
      kList, [&added](const Convs& convs) { added.Put(convs.at(0).cid); }, nullptr, nullptr, nullptr, nullptr);
  // With both callbacks null there is no Answer to wait on. The list callback is the only sign
  // that a creation finished, which is why the test waits for two entries in its box.
  facade.CreateSingleConversation(kCarol, nullptr, nullptr);
  facade.CreateGroupConversation({kBob, kCarol}, "quiet", "", nullptr, nullptr);
  ASSERT_TRUE(added.WaitFor(2));
  Settle();
  std::vector<std::string> cids = added.values();
  ASSERT_EQ(2u, cids.size());
  EXPECT_EQ("1001:1003", cids[0]);
  // A one-to-one id joins two user ids with a colon, as in 1001:1003. A group's id has no colon,
  // so this tells that the second entry is the group.
  EXPECT_EQ(std::string::npos, cids[1].find(':'));
  facade.RemoveConvCallback(kList);
}

TEST_F(ConversationCreateTest, BadGroupArgumentsFailAtOnceWithTheInvalidArgumentsResult) {
  AttachAlice();
  struct Case {
    const char* label;
    std::vector<int64_t> uids;
    std::string name;
    bool valid;
  };
  // A group needs at least two other members and a name: Bob alone is refused, Bob and Carol with
  // the name "team" pass. An empty icon does not count as a bad argument.
  const Case cases[] = {
      {"one member", {kBob}, "team", false},
      {"empty name", {kBob, kCarol}, "", false},
      {"no icon is fine", {kBob, kCarol}, "team", true},
  };
  for (const Case& c : cases) {
    Answer<OVXConversation> answer;
    IMConversation::Instance().CreateGroupConversation(c.uids, c.name, "", answer.OnSuccess(), answer.OnFailure());
    ASSERT_TRUE(answer.Wait()) << c.label;
    Settle();
    EXPECT_EQ(1, answer.answers()) << c.label;
    EXPECT_EQ(c.valid, answer.succeeded()) << c.label;
    // The refusal too is delivered on the file-background thread, so a caller meets the same
    // thread on success and on failure.
    EXPECT_TRUE(answer.on_file_thread()) << c.label;
    if (c.valid)
      continue;
    EXPECT_EQ(1, answer.error().code()) << c.label;
    EXPECT_EQ("BIZ_ERROR_INVALID_ARGUMENTS", answer.error().inter_reason()) << c.label;
    EXPECT_EQ(I18NManager::Instance().GetLocalizedString("pc_unknown_error"), answer.error().reasonA()) << c.label;
  }
  // Three calls were made and one was valid. A single request shows that the bad ones were stopped
  // before they reached the engine.
  EXPECT_EQ(1u, Requests("OVXGroupService::CreateGroupConversation").size());
}

TEST_F(ConversationCreateTest, APeerUnknownToTheContactManagerGetsNoConversation) {
  AttachAlice();
  Answer<OVXConversation> answer;
  // The fixture stores only Alice, Bob and Carol, so 4040 is looked up in the loopback directory
  // and not found there. The creation ends at that point, before the engine is asked.
  IMConversation::Instance().CreateSingleConversation(4040, answer.OnSuccess(), answer.OnFailure());
  ASSERT_TRUE(answer.Wait());
  Settle();
  EXPECT_FALSE(answer.succeeded());
  EXPECT_EQ(1, answer.answers());
  EXPECT_TRUE(answer.on_file_thread());
  EXPECT_TRUE(Requests("OVXConvService::CreateSingleConversation").empty());
}

// Records the typing notices an engine reports.
class TypingRecorder : public ostrel::yorb::OVXConvChangeListener {
 public:
  // Flattens a notice into cid/command/content. The command comes first here, although
  // UpdateTypingStatus takes the content type before the command.
  void OnConvTypingEvent(const std::string& cid, ostrel::yorb::OVXConvTypingCommand command,
                         ostrel::yorb::OVXConvTypingMessageContent content) override {
    notices.Put(cid + "/" + std::to_string(command) + "/" + std::to_string(content));
  }
  Box<std::string> notices;
};

TEST_F(ConversationCreateTest, TypingReachesThePeerAndOtherConversationsFail) {
  auto typing = std::make_shared<TypingRecorder>();
  // Bob's engine gets the recorder before anything is sent, so no notice can slip past it.
  bob_->conv->AddConvChangeListener(typing);
  const std::string single = alice_->OpenSingle(*bob_).cid;
  const std::string group = AliceGroup({kBob, kCarol});
  AttachAlice();

  Answer<Done> sent;
  IMConversation::Instance().UpdateTypingStatus(single, ostrel::yorb::CONV_TYPING_MESSAGE_TYPE_TEXT,
                                                ostrel::yorb::CONV_TYPING_COMMAND_TYPING, OnDone(sent),
                                                sent.OnFailure());
  ASSERT_TRUE(sent.Wait());
  EXPECT_TRUE(sent.succeeded());
  EXPECT_TRUE(sent.on_file_thread());
  EXPECT_TRUE(typing->notices.WaitFor(1));
  // The typing command prints as 0 and the text content as 1, hence the ending /0/1 after the
  // conversation's id.
  EXPECT_EQ(single + "/0/1", typing->notices.last());

  Answer<Done> refused;
  // Typing notices are for one-to-one conversations; the same call with a group's id fails with
  // -1.
  IMConversation::Instance().UpdateTypingStatus(group, ostrel::yorb::CONV_TYPING_MESSAGE_TYPE_TEXT,
                                                ostrel::yorb::CONV_TYPING_COMMAND_TYPING, OnDone(refused),
                                                refused.OnFailure());
  ASSERT_TRUE(refused.Wait());
  Settle();
  EXPECT_FALSE(refused.succeeded());
  EXPECT_EQ(1, refused.answers());
  EXPECT_EQ(-1, refused.error().code());
  // Still the one notice from the single conversation: after Settle, the refused call has left
  // nothing at Bob's side.
  EXPECT_EQ(1u, typing->notices.size());
}

TEST_F(ConversationCreateTest, GroupSearchAnswersOnTheEngineThread) {
  AliceGroup({kBob, kCarol}, "alpha team");
  AliceGroup({kBob, kCarol}, "beta team");
  AliceGroup({kBob, kCarol}, "gamma");
  AttachAlice();
  ostrel::yorb::OVXSearchGroupParams params;
  // The keyword is in capitals and the titles are not, so the two matches, "alpha team" and "beta
  // team", show that the case of letters is ignored. "gamma" must stay out.
  params.keyword = "TEAM";
  Answer<Convs> found;
  IMConversation::Instance().SearchConversation(params, found.OnSuccess(), found.OnFailure());
  ASSERT_TRUE(found.Wait());
  ASSERT_TRUE(found.succeeded());
  // Unlike the creations above, this answer does not come on the file-background thread, so a
  // caller must not count on being there.
  EXPECT_FALSE(found.on_file_thread());
  ASSERT_EQ(2u, found.value().size());
}

TEST_F(ConversationCreateTest, GroupListKeepsGroupsBelowTheCursorUpToTheCount) {
  alice_->OpenSingle(*bob_);
  for (const char* title : {"g1", "g2", "g3"})
    AliceGroup({kBob, kCarol}, title);
  alice_->OpenSingle(*carol_);
  AttachAlice();
  // The engine's own order of the list.
  ostrel::yorb::test_support::Outcome<Convs> listed;
  // The limit of 1000 is far above the five conversations made here, two single and three groups,
  // so the whole list comes back in one call.
  alice_->conv->ListLocalConversationsWithOffset(0, 1000, listed.OnOk(), listed.OnFail());
  ASSERT_TRUE(listed.Wait());
  const Convs all = listed.ok.last();
  ASSERT_EQ(5u, all.size());

  struct Case {
    int64_t cursor;
    int64_t count;
  };
  // The cursor is a position in the full list, single conversations included, and is itself
  // excluded. Cursor 5 with count 2 gives the first two groups and with count 10 all three; cursor
  // 2 looks only at positions 0 and 1; cursor 0 leaves nothing.
  const Case cases[] = {{5, 2}, {5, 10}, {2, 10}, {0, 10}};
  for (const Case& c : cases) {
    std::vector<std::string> expected;
    for (size_t i = 0; i < all.size() && static_cast<int64_t>(expected.size()) < c.count; ++i) {
      if (static_cast<int64_t>(i) < c.cursor && all[i].type == ostrel::yorb::CONV_TYPE_GROUP) {
        expected.push_back(all[i].cid);
      }
    }
    Answer<std::list<OVXConversation>> answer;
    IMConversation::Instance().GetGroups(c.cursor, c.count, answer.OnSuccess(), answer.OnFailure());
    ASSERT_TRUE(answer.Wait());
    std::vector<std::string> got;
    for (const OVXConversation& conv : answer.value())
      got.push_back(conv.cid);
    // The lists are compared element by element, so the groups must also keep the engine's order.
    EXPECT_EQ(expected, got) << "cursor " << c.cursor << " count " << c.count;
  }

  // A negative cursor is refused, and so is a count of 0. Cursor 0 with a count of 10 gave an
  // empty list above, so in the second pair it is the count that is at fault.
  for (const Case& bad : {Case{-1, 5}, Case{0, 0}}) {
    Answer<std::list<OVXConversation>> answer;
    IMConversation::Instance().GetGroups(bad.cursor, bad.count, answer.OnSuccess(), answer.OnFailure());
    ASSERT_TRUE(answer.Wait());
    EXPECT_FALSE(answer.succeeded());
    EXPECT_EQ("BIZ_ERROR_INVALID_ARGUMENTS", answer.error().inter_reason());
  }
}

TEST(ConversationIdTest, SingleCidsPutTheSmallerIdFirst) {
  struct Case {
    int64_t uid1;
    int64_t uid2;
    const char* cid;
  };
  // The order of the arguments does not matter: 7 and 3 give 3:7 either way round. Equal ids are
  // written twice, and a negative id keeps its sign.
  const Case cases[] = {{7, 3, "3:7"}, {3, 7, "3:7"}, {5, 5, "5:5"}, {-5, 3, "-5:3"}, {2002, 1001, "1001:2002"}};
  for (const Case& c : cases)
    EXPECT_EQ(c.cid, IMConversation::MakeSingleCid(c.uid1, c.uid2));
}

TEST(ConversationIdTest, ThePeerIsTheOtherUserOfTheCid) {
  KPWAuthManager::Instance().ResetForTesting();
  // GetPeerId needs to know who is signed in, and the account id is enough for that. The account
  // belongs to a singleton, so it is reset before and after the test.
  KPWAuthManager::Instance().GetCurrentLoginAccount()->account_id = 3;
  struct Case {
    const char* cid;
    int64_t peer;
  };
  // With user 3 signed in, the peer is 7 on whichever side it stands, and a conversation with
  // oneself gives 3. An id with no second user, or one that is not a number, gives 0; an empty
  // part between two colons is skipped.
  const Case cases[] = {{"3:7", 7}, {"7:3", 7}, {"3:3", 3}, {"3", 0}, {"", 0}, {"3::7", 7}, {"3:x", 0}};
  for (const Case& c : cases) {
    OVXConversation conv;
    conv.cid = c.cid;
    EXPECT_EQ(c.peer, IMConversation::Instance().GetPeerId(conv)) << c.cid;
  }
  KPWAuthManager::Instance().ResetForTesting();
}

}  // namespace
}  // namespace im_test
}  // namespace biz
