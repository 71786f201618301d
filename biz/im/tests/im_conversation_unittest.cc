// The conversation facade core: the thread and family of each answer, the registries keyed by owner, the
// queries with the local not-found result, and the active conversation.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "biz/im/im_callback_registry.h"
#include "biz/im/tests/im_test_support.h"
#include "biz/testing/log_file.h"

namespace biz {
namespace im_test {
namespace {

using ostrel::yorb::OVXConversation;

using Convs = std::vector<OVXConversation>;
using Cids = std::vector<std::string>;

// Alice is the signed-in user of the engine service, Bob her peer on the same loopback server.
class IMConversationTest : public ImServiceTest {
 protected:
  void SetUp() override {
    ImServiceTest::SetUp();
    alice_ = std::make_unique<User>("1001");
    bob_ = std::make_unique<User>("1002");
    ASSERT_TRUE(alice_->SignIn());
    ASSERT_TRUE(bob_->SignIn());
    cid_ = alice_->OpenSingle(*bob_).cid;
    ASSERT_EQ("1001:1002", cid_);
  }

  void TearDown() override {
    ImServiceTest::TearDown();
    alice_.reset();
    bob_.reset();
  }

  // Alice's engine behind the facade.
  void AttachAlice() {
    IMService::Instance().SetOVXManager(alice_->manager);
    IMConversation::Instance().Initialize();
    ASSERT_TRUE(FlushFileThread());
  }

  // Lets a chain of hops between the file-background thread and Alice's engine run out.
  void Settle() {
    for (int hop = 0; hop < 3; ++hop) {
      ASSERT_TRUE(FlushFileThread());
      alice_->Barrier();
    }
    ASSERT_TRUE(FlushFileThread());
  }

  int32_t AliceRedPoint() {
    ostrel::yorb::test_support::Outcome<OVXConversation> got;
    alice_->conv->GetConversation(cid_, got.OnOk(), got.OnFail());
    EXPECT_TRUE(got.Wait());
    return got.ok.size() ? got.ok.last().red_point : -1;
  }

  std::unique_ptr<User> alice_;
  std::unique_ptr<User> bob_;
  std::string cid_;
};

TEST_F(IMConversationTest, RepostedQueriesAnswerOnTheFileThreadAndNeverInsideTheCall) {
  AttachAlice();
  Answer<OVXConversation> answer;
  std::atomic<int> answers_when_call_returned{-1};
  // Called on the file-background thread itself: an answer inside the call would be counted before the call returns.
  CefPostTask(TID_FILE_BACKGROUND, [&] {
    IMConversation::Instance().GetConversation(cid_, answer.OnSuccess(), answer.OnFailure());
    answers_when_call_returned = answer.answers();
  });
  ASSERT_TRUE(answer.Wait());
  EXPECT_EQ(0, answers_when_call_returned.load());
  EXPECT_TRUE(answer.succeeded());
  EXPECT_TRUE(answer.on_file_thread());
  EXPECT_EQ(cid_, answer.value().cid);
}

TEST_F(IMConversationTest, EachFamilyAnswersOnItsOwnThread) {
  AttachAlice();
  struct Case {
    const char* label;
    std::function<void(Answer<Done>*)> call;
    bool on_file_thread;
  };
  auto done = [](Answer<Done>* answer) { return OnDone(*answer); };
  const Case cases[] = {
      {"GetConversations (re-posted)",
       [&](Answer<Done>* a) {
         IMConversation::Instance().GetConversations(
             10, [a](const Convs&, bool) { OnDone (*a)(); }, a->OnFailure());
       },
       true},
      {"GetLocalConversation (re-posted)",
       [&](Answer<Done>* a) {
         IMConversation::Instance().GetLocalConversation(
             cid_, [a](const OVXConversation&) { OnDone (*a)(); }, a->OnFailure());
       },
       true},
      {"GetConversation failure (re-posted)",
       [&](Answer<Done>* a) { IMConversation::Instance().GetConversation("404:405", nullptr, a->OnFailure()); }, true},
      {"GetSubConversationsById (direct)",
       [&](Answer<Done>* a) {
         IMConversation::Instance().GetSubConversationsById(
             cid_, [a](const Convs&) { OnDone (*a)(); }, a->OnFailure());
       },
       false},
      {"GetSubConversationsById failure (direct)",
       [&](Answer<Done>* a) {
         davidi_testing::FailNextCall("OVXMultiConvService::GetLocalChildConversation",
                                      ostrel::yorb::MakeOVXError(ostrel::yorb::OVX_ERR_DOMAIN_CLIENT, 500, "broken"));
         IMConversation::Instance().GetSubConversationsById(cid_, nullptr, a->OnFailure());
       },
       false},
      {"ClearConversationRedPoint (direct)",
       [&](Answer<Done>* a) {
         IMConversation::Instance().ClearConversationRedPoint(cid_, "", done(a), a->OnFailure());
       },
       false},
  };
  for (const Case& c : cases) {
    Answer<Done> answer;
    c.call(&answer);
    ASSERT_TRUE(answer.Wait()) << c.label;
    Settle();
    EXPECT_EQ(1, answer.answers()) << c.label;
    EXPECT_EQ(c.on_file_thread, answer.on_file_thread()) << c.label;
  }
}

TEST_F(IMConversationTest, EngineErrorsArriveWithTheEngineCodeAndReason) {
  AttachAlice();
  davidi_testing::FailNextCall("OVXConvService::ListLocalConversationsWithOffset",
                               ostrel::yorb::MakeOVXError(ostrel::yorb::OVX_ERR_DOMAIN_SERVER, 423, "silenced"));
  Answer<Done> answer;
  IMConversation::Instance().GetConversations(
      10, [&](const Convs&, bool) { OnDone(answer)(); }, answer.OnFailure());
  ASSERT_TRUE(answer.Wait());
  EXPECT_FALSE(answer.succeeded());
  EXPECT_EQ(423, answer.error().code());
  EXPECT_EQ("silenced", answer.error().reasonA());
}

TEST_F(IMConversationTest, LocalLookupOfAMissingConversationGives564) {
  AttachAlice();
  Answer<OVXConversation> missing;
  IMConversation::Instance().GetLocalConversation("2001:2002", missing.OnSuccess(), missing.OnFailure());
  ASSERT_TRUE(missing.Wait());
  EXPECT_FALSE(missing.succeeded());
  EXPECT_EQ(564, missing.error().code());
  EXPECT_TRUE(missing.on_file_thread());

  Answer<OVXConversation> found;
  IMConversation::Instance().GetLocalConversation(cid_, found.OnSuccess(), found.OnFailure());
  ASSERT_TRUE(found.Wait());
  EXPECT_TRUE(found.succeeded());
  EXPECT_EQ(cid_, found.value().cid);

  // Nobody to tell: nothing runs, nothing breaks.
  IMConversation::Instance().GetLocalConversation("2001:2002", nullptr, nullptr);
  Settle();
}

// One conversation by its id: found without a word, or its miss answered with the engine's code and said as an
// error line, also for a conversation looked up before it is made.
TEST_F(IMConversationTest, AConversationMissedIsAnErrorLine) {
  AttachAlice();
  struct Case {
    std::string cid;
    bool found;
  };
  const Case cases[] = {{cid_, true}, {"2001:2002", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cid);
    biz_testing::ScopedLogFile log;
    ASSERT_TRUE(log.opened());
    Answer<OVXConversation> answer;
    IMConversation::Instance().GetConversation(c.cid, answer.OnSuccess(), answer.OnFailure());
    ASSERT_TRUE(answer.Wait());
    EXPECT_TRUE(answer.on_file_thread());
    EXPECT_EQ(c.found, answer.succeeded());
    const std::string text = log.Read();
    if (c.found) {
      EXPECT_EQ(c.cid, answer.value().cid);
      EXPECT_EQ("", biz_testing::LevelOfLineWith(text, "] GetConvById ")) << text;
      continue;
    }
    EXPECT_NE(0, answer.error().code());
    EXPECT_EQ("ERROR", biz_testing::LevelOfLineWith(text, "] GetConvById ")) << text;
  }
}

TEST_F(IMConversationTest, ListingsGiveOnePageWithoutMore) {
  User carol("1003");
  ASSERT_TRUE(carol.SignIn());
  ASSERT_FALSE(alice_->OpenSingle(carol).cid.empty());
  AttachAlice();
  struct Case {
    const char* label;
    bool all_status;
    int count;
    size_t expected;
  };
  const Case cases[] = {{"first of two", false, 1, 1}, {"both", false, 10, 2}, {"all status", true, 10, 2}};
  for (const Case& c : cases) {
    Answer<std::pair<Convs, bool>> answer;
    auto on_page = [&answer](const Convs& convs, bool has_more) { answer.OnSuccess()({convs, has_more}); };
    if (c.all_status) {
      IMConversation::Instance().GetAllConversations(c.count, on_page, answer.OnFailure());
    } else {
      IMConversation::Instance().GetConversations(c.count, on_page, answer.OnFailure());
    }
    ASSERT_TRUE(answer.Wait()) << c.label;
    EXPECT_EQ(c.expected, answer.value().first.size()) << c.label;
    EXPECT_FALSE(answer.value().second) << c.label;
  }

  Answer<Convs> by_id;
  IMConversation::Instance().GetConversationsById({cid_, "404:405"}, by_id.OnSuccess(), by_id.OnFailure());
  ASSERT_TRUE(by_id.Wait());
  ASSERT_EQ(1u, by_id.value().size());
  EXPECT_EQ(cid_, by_id.value()[0].cid);

  Answer<Convs> none;
  IMConversation::Instance().GetConversationsById({}, none.OnSuccess(), none.OnFailure());
  ASSERT_TRUE(none.Wait());
  EXPECT_TRUE(none.succeeded());
  EXPECT_TRUE(none.value().empty());
}

TEST_F(IMConversationTest, BeforeSignInEveryQueryFailsWithNullptr) {
  // The facade attaches while there is no manager: every service stays missing.
  IMConversation::Instance().Initialize();
  ASSERT_TRUE(FlushFileThread());
  Answer<OVXConversation> answer;
  IMConversation::Instance().GetConversation(cid_, answer.OnSuccess(), answer.OnFailure());
  ASSERT_TRUE(answer.Wait());
  EXPECT_EQ(-1, answer.error().code());
  EXPECT_EQ("nullptr", answer.error().reasonA());
  EXPECT_TRUE(answer.on_file_thread());

  // A later sign-in is picked up once the facade attaches again.
  IMConversation::Instance().UnInitialize();
  AttachAlice();
  Answer<OVXConversation> after;
  IMConversation::Instance().GetConversation(cid_, after.OnSuccess(), after.OnFailure());
  ASSERT_TRUE(after.Wait());
  EXPECT_TRUE(after.succeeded());
}

TEST_F(IMConversationTest, RegistriesAreKeyedByOwnerAndDispatchOnTheFileThread) {
  IMConversation& facade = IMConversation::Instance();
  const uint64_t kOwner = 0x5eed;
  Box<std::string> seen;
  auto record = [&seen](const std::string& what) {
    seen.Put(what + (CefCurrentlyOn(TID_FILE_BACKGROUND) ? "@file" : "@other"));
  };
  facade.AddConvCallback(
      kOwner, [&](const Convs& c) { record("add" + std::to_string(c.size())); },
      [&](const Convs& c) { record("update" + std::to_string(c.size())); },
      [&](const Cids& c) { record("remove:" + c[0]); }, [&](const Cids& c) { record("dismiss:" + c[0]); },
      [&](const std::string& cid, int64_t rank) { record("top:" + cid + "/" + std::to_string(rank)); });
  // A second registration under the same owner is dropped.
  facade.AddConvCallback(
      kOwner, [&](const Convs&) { record("second add"); }, nullptr, nullptr, nullptr, nullptr);
  facade.AddCallbackConvMemberCountChanged(
      kOwner, [&](const std::string& cid, int64_t count) { record("count:" + cid + "/" + std::to_string(count)); });

  OVXConversation conv;
  conv.cid = "g1";
  conv.top_rank = 9;
  facade.OnAddConversation({conv});
  facade.OnRefreshConversation({conv, conv});
  facade.OnRemoveConversation({"c1"});
  facade.OnDismissGroup({"g2"});
  facade.OnConvTopChanged(conv);
  facade.OnGroupMemberCountChanged("g1", 12);
  ASSERT_TRUE(FlushFileThread());
  const std::vector<std::string> expected = {"add1@file",       "update2@file",  "remove:c1@file",
                                             "dismiss:g2@file", "top:g1/9@file", "count:g1/12@file"};
  EXPECT_EQ(expected, seen.values());

  // Removing the owner's conversation callbacks leaves its member-count callback.
  facade.RemoveConvCallback(kOwner);
  facade.OnAddConversation({conv});
  facade.OnConvTopChanged(conv);
  facade.OnGroupMemberCountChanged("g1", 13);
  ASSERT_TRUE(FlushFileThread());
  EXPECT_EQ("count:g1/13@file", seen.last());
  EXPECT_EQ(expected.size() + 1, seen.size());

  facade.RemoveCallbackConvMemberCountChanged(kOwner);
  facade.OnGroupMemberCountChanged("g1", 14);
  ASSERT_TRUE(FlushFileThread());
  EXPECT_EQ(expected.size() + 1, seen.size());
}

TEST_F(IMConversationTest, CallbacksMayRegisterAndUnregisterDuringADispatch) {
  IMConversation& facade = IMConversation::Instance();
  const uint64_t kSelf = 1, kOther = 2, kLate = 3;
  std::atomic<int> self_calls{0}, other_calls{0}, late_calls{0};
  // Whichever of the two runs first removes the other and itself, and registers a newcomer.
  auto remover = [&](std::atomic<int>* calls) {
    return [&facade, calls, &late_calls, kSelf, kOther, kLate](const Cids&) {
      ++*calls;
      facade.RemoveConvCallback(kOther);
      facade.RemoveConvCallback(kSelf);
      facade.AddConvCallback(
          kLate, nullptr, nullptr, [&late_calls](const Cids&) { ++late_calls; }, nullptr, nullptr);
    };
  };
  facade.AddConvCallback(kSelf, nullptr, nullptr, remover(&self_calls), nullptr, nullptr);
  facade.AddConvCallback(kOther, nullptr, nullptr, remover(&other_calls), nullptr, nullptr);

  facade.OnRemoveConversation({"c1"});
  ASSERT_TRUE(FlushFileThread());  // a deadlock would time out here
  EXPECT_EQ(1, self_calls + other_calls);
  EXPECT_EQ(0, late_calls.load());

  facade.OnRemoveConversation({"c2"});
  ASSERT_TRUE(FlushFileThread());
  EXPECT_EQ(1, self_calls + other_calls);
  EXPECT_EQ(1, late_calls.load());
  facade.RemoveConvCallback(kLate);
}

using IntRegistry = IMCallbackRegistry<std::function<void(int)>>;

TEST(IMCallbackRegistryTest, ACallbackMayWaitForALockThatARegisteringThreadHolds) {
  IntRegistry registry;
  std::mutex screen;  // a lock of the screen that owns the callback
  std::promise<void> entered;
  registry.Add(1, [&](int) {
    entered.set_value();
    std::lock_guard<std::mutex> lock(screen);
  });
  std::unique_lock<std::mutex> held(screen);
  std::thread dispatcher([&] { registry.Dispatch(7); });
  entered.get_future().wait();
  // The screen registers while holding its lock, which the running callback waits for.
  std::future<void> added = std::async(std::launch::async, [&] { registry.Add(2, nullptr); });
  const bool registered_during_dispatch = added.wait_for(kWait) == std::future_status::ready;
  held.unlock();
  dispatcher.join();
  added.wait();
  EXPECT_TRUE(registered_during_dispatch);
  EXPECT_TRUE(registry.Contains(2));
}

TEST(IMCallbackRegistryTest, RemovalWaitsForTheDispatchUnderWay) {
  IntRegistry registry;
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> finished{false};
  registry.Add(1, [&](int) {
    entered.set_value();
    released.wait();
    finished = true;
  });
  std::thread dispatcher([&] { registry.Dispatch(7); });
  entered.get_future().wait();
  std::atomic<bool> finished_when_removed{false};
  std::thread remover([&] {
    registry.Remove(1);
    finished_when_removed = finished.load();
  });
  // The entry is gone as soon as the removal starts; the removal itself waits for the callback.
  while (registry.Contains(1))
    std::this_thread::yield();
  release.set_value();
  remover.join();
  dispatcher.join();
  EXPECT_TRUE(finished_when_removed);

  int calls = 0;
  registry.Add(2, [&](int) { ++calls; });
  registry.Remove(2);
  registry.Dispatch(8);
  EXPECT_EQ(0, calls);
}

TEST(IMCallbackRegistryTest, ATokenRegisteredAgainDuringADispatchWaitsForTheNextOne) {
  IntRegistry registry;
  std::vector<std::string> calls;
  registry.Add(1, [&](int value) {
    calls.push_back("old:" + std::to_string(value));
    registry.Remove(2);
    registry.Add(2, [&](int value) { calls.push_back("new:" + std::to_string(value)); });
  });
  registry.Add(2, [&](int value) { calls.push_back("two:" + std::to_string(value)); });
  registry.Dispatch(1);
  // Entry 2 either ran before entry 1 replaced it, or was replaced and skipped: neither the removed callback
  // after its removal nor the replacement runs in this walk.
  const std::vector<std::string> before = {"two:1", "old:1"};
  const std::vector<std::string> after = {"old:1"};
  EXPECT_TRUE(calls == before || calls == after) << ::testing::PrintToString(calls);
  calls.clear();
  registry.Remove(1);
  registry.Dispatch(2);
  EXPECT_EQ(std::vector<std::string>{"new:2"}, calls);
}

TEST_F(IMConversationTest, ShowingTheActiveConversationAgainClearsItsRedPointWithoutTellingTheEngine) {
  AttachAlice();
  IMConversation& facade = IMConversation::Instance();
  facade.SetActiveCid("", false);
  bob_->SendText(cid_, "one");
  bob_->SendText(cid_, "two");
  alice_->Barrier();
  ASSERT_EQ(2, AliceRedPoint());

  facade.SetActiveCid(cid_, true);
  Settle();
  EXPECT_EQ(cid_, facade.GetActiveCid());
  EXPECT_EQ(0, AliceRedPoint());
  std::vector<std::string> told = davidi_testing::ActiveCidCalls(alice_->manager);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(cid_, told.back());

  // While it is shown, its new messages raise no red point.
  bob_->SendText(cid_, "three");
  alice_->Barrier();
  EXPECT_EQ(0, AliceRedPoint());

  davidi_testing::HoldNextCall("OVXConvService::ClearRedPoint");
  facade.SetActiveCid(cid_, true);
  Settle();
  EXPECT_EQ(told, davidi_testing::ActiveCidCalls(alice_->manager));
  EXPECT_EQ(1u, davidi_testing::HeldCallCount("OVXConvService::ClearRedPoint"));
  davidi_testing::ReleaseHeldCalls("OVXConvService::ClearRedPoint");
}

TEST_F(IMConversationTest, AHiddenChatViewLeavesItsConversationUnread) {
  AttachAlice();
  IMConversation& facade = IMConversation::Instance();
  bob_->SendText(cid_, "one");
  bob_->SendText(cid_, "two");
  alice_->Barrier();
  ASSERT_EQ(2, AliceRedPoint());

  // The view holds the conversation but is not on screen: the user has read nothing.
  facade.SetActiveCid(cid_, false);
  Settle();
  EXPECT_EQ(cid_, facade.GetActiveCid());
  EXPECT_EQ(2, AliceRedPoint());

  facade.SetActiveCid(cid_, true);
  Settle();
  EXPECT_EQ(0, AliceRedPoint());
}

TEST_F(IMConversationTest, HidingTellsTheEngineNoneAndShowingAgainTellsItTheCid) {
  AttachAlice();
  IMConversation& facade = IMConversation::Instance();
  facade.SetActiveCid(cid_, true);
  Settle();

  facade.SetActiveCid("1001:1003", false);
  Settle();
  EXPECT_EQ("1001:1003", facade.GetActiveCid());
  EXPECT_EQ("", davidi_testing::ActiveCidCalls(alice_->manager).back());

  facade.SetActiveCid("1001:1003", true);
  Settle();
  EXPECT_EQ("1001:1003", davidi_testing::ActiveCidCalls(alice_->manager).back());

  // Hidden, then shown again with the same cid: the engine hears the cid again, so new messages stay unread
  // only while the conversation is hidden.
  facade.SetActiveCid(cid_, true);
  facade.SetActiveCid(cid_, false);
  facade.SetActiveCid(cid_, true);
  Settle();
  bob_->SendText(cid_, "while shown");
  alice_->Barrier();
  EXPECT_EQ(cid_, davidi_testing::ActiveCidCalls(alice_->manager).back());
  EXPECT_EQ(0, AliceRedPoint());
}

}  // namespace
}  // namespace im_test
}  // namespace biz
