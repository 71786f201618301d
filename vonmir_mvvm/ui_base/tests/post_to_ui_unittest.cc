/*
 * Checks that PostToUi queues a step for the UI thread and runs it only if the weakly held
 * receiver is still alive and, where a ticket is passed, that ticket is still the latest. Each
 * posting test drains the queue with FlushThread before looking at the result. LatestRequest
 * issues the tickets, and a newer ticket or a Drop makes earlier ones stale.
 */
#include "vonmir_mvvm/ui_base/post_to_ui.h"

#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cef/testing/cef_task_testing.h"

namespace client_zell {
namespace {

struct Receiver {
  std::vector<int> seen;
  std::vector<bool> on_ui;
};

void Record(Receiver& r, int value) {
  r.seen.push_back(value);
  r.on_ui.push_back(CefCurrentlyOn(TID_UI));
}

TEST(PostToUiTest, AStepFromAnotherThreadRunsOnTheUiThreadWhileItsReceiverLives) {
  auto receiver = std::make_shared<Receiver>();
  std::weak_ptr<Receiver> weak = receiver;
  // The join guarantees that the step is queued before the flush below.
  std::thread([weak] { PostToUi(weak, [](Receiver& r) { Record(r, 1); }); }).join();
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ(receiver->seen, std::vector<int>{1});
  EXPECT_EQ(receiver->on_ui, std::vector<bool>{true});

  // Gone before its step runs: nothing runs, nothing is touched.
  bool ran = false;
  std::weak_ptr<Receiver> gone;
  {
    auto short_lived = std::make_shared<Receiver>();
    gone = short_lived;
  }
  PostToUi(gone, [&ran](Receiver&) { ran = true; });
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_FALSE(ran);
}

TEST(PostToUiTest, OnlyTheLatestRequestsAnswerIsApplied) {
  auto receiver = std::make_shared<Receiver>();
  std::weak_ptr<Receiver> weak = receiver;
  LatestRequest requests;
  LatestRequest::Ticket first = requests.Next();
  LatestRequest::Ticket second = requests.Next();
  EXPECT_FALSE(first.IsLatest());
  EXPECT_TRUE(second.IsLatest());

  // Answered in the other order: the first request's late answer changes nothing.
  PostToUi(weak, second, [](Receiver& r) { Record(r, 2); });
  // Posting a stale ticket is allowed; its step is simply not applied, so only the 2 is recorded.
  PostToUi(weak, first, [](Receiver& r) { Record(r, 1); });
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ(receiver->seen, std::vector<int>{2});

  // Dropped (the receiver moved on): the current answer is stale too.
  LatestRequest::Ticket third = requests.Next();
  // No newer ticket is issued here, so Drop alone has to make the third one stale.
  requests.Drop();
  PostToUi(weak, third, [](Receiver& r) { Record(r, 3); });
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ(receiver->seen, std::vector<int>{2});
}

// A ticket can outlive its counter, as orphan does by being declared outside the inner scope. It
// must then report stale, just as a ticket that never came from a counter does.
TEST(PostToUiTest, ATicketIsStaleOnceItsCounterIsGoneAndADefaultTicketNeverApplies) {
  LatestRequest::Ticket orphan;
  EXPECT_FALSE(orphan.IsLatest());
  {
    LatestRequest requests;
    orphan = requests.Next();
    EXPECT_TRUE(orphan.IsLatest());
    EXPECT_TRUE(requests.Current().IsLatest());
  }
  EXPECT_FALSE(orphan.IsLatest());
}

}  // namespace
}  // namespace client_zell
