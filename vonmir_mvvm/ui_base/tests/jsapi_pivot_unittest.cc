/*
 * Exercises the JSApiPivotCore singleton through registration, event delivery and removal,
 * checking both who received an event and what was printed. Register gives a receiver its browser
 * id and adds it, Notify sends one event and captures stdout, and Lines builds the text to compare
 * with. Calls made off the UI thread take effect only when its queue is drained, so those tests go
 * through RunOnWorker and then FlushThread. The singleton outlives each test, so the tests use
 * separate browser ids.
 */
#include "vonmir_mvvm/ui_base/jsapi_pivot.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "include/cef_task.h"
#include "platform/cef/testing/cef_task_testing.h"

namespace vonmir_jsapi_pivot {
namespace {

using client_zell::Variant;
using client_zell::VariantPtr;

const char kLine[] = "JSApiPivotCore::NotifyEvent ----------- ";

// Records each delivery and answers within the same call, so one event given both callbacks yields
// one success and one failure. The vectors grow together: index i of on_ui and of events describes
// the same delivery.
class Receiver : public JSApiPivotBase {
 public:
  void onEvent(int event, VariantPtr args, CEFBROWSERID browser_id, int thread_id, SuccessCallBack success,
               FailureCallBack failure) override {
    on_ui.push_back(CefCurrentlyOn(TID_UI));
    events.push_back(event);
    last_args = args;
    // Either callback may be empty: Notify passes null for both when it has no Answers, and the
    // worker test passes no failure callback.
    if (success)
      success(args);
    if (failure)
      failure(event, "answered");
  }

  std::vector<bool> on_ui;
  std::vector<int> events;
  VariantPtr last_args;
};

// Counts callback calls. The returned lambdas hold a pointer to this object, so it must outlive
// any delivery still queued for the UI thread.
struct Answers {
  int successes = 0;
  int failures = 0;
  SuccessCallBack success() {
    return [this](VariantPtr) { ++successes; };
  }
  FailureCallBack failure() {
    return [this](int, const std::string&) { ++failures; };
  }
};

// The id is set first because the registration is filed under the id the receiver has when it is
// added; a later setBrowserId does not move it.
void Register(Receiver* receiver, CEFBROWSERID id) {
  receiver->setBrowserId(id);
  JSApiPivotCore::Instance().addObject(receiver);
}

// Sends `event` to `id` and returns what the pivot printed.
std::string Notify(int event, CEFBROWSERID id, VariantPtr args = nullptr, Answers* answers = nullptr) {
  // The capture ends as soon as NotifyEvent returns, so the result holds only what was printed
  // during the call, not the output of a delivery that runs later.
  testing::internal::CaptureStdout();
  JSApiPivotCore::Instance().NotifyEvent(event, args, id, 0, answers ? answers->success() : nullptr,
                                         answers ? answers->failure() : nullptr);
  return testing::internal::GetCapturedStdout();
}

// Builds the expected output. Event 4 for id 106 gives the prefix followed by "4 106"; with
// dispatch set, a second line follows with the same prefix and "dispatch".
std::string Lines(int event, CEFBROWSERID id, bool dispatch) {
  std::string lines = kLine + std::to_string(event) + " " + std::to_string(id) + "\n";
  if (dispatch)
    lines += std::string(kLine) + "dispatch\n";
  return lines;
}

// Joins before returning, so locals captured by reference stay valid and whatever the work posted
// is already queued when the caller flushes.
void RunOnWorker(const std::function<void()>& work) {
  std::thread worker(work);
  worker.join();
}

TEST(JsApiPivotTest, DispatchOnTheUiThread) {
  Receiver receiver;
  Register(&receiver, 101);
  auto args = std::make_shared<Variant>("path");
  Answers answers;
  EXPECT_EQ(Lines(MessageEventUpdateMessageFilePath, 101, true),
            Notify(MessageEventUpdateMessageFilePath, 101, args, &answers));
  // The literal pins the number behind the enumerator, so renumbering the events fails here.
  EXPECT_EQ(std::vector<int>{45}, receiver.events);
  // The same value, not a copy, and the caller's own callbacks.
  EXPECT_EQ(args, receiver.last_args);
  // No flush comes before these checks: on the UI thread, delivery and both answers happen inside
  // NotifyEvent.
  EXPECT_EQ(1, answers.successes);
  EXPECT_EQ(1, answers.failures);
}

TEST(JsApiPivotTest, AnUnregisteredIdIsDroppedSilently) {
  Answers answers;
  // The first line is printed even for an unknown id; only the dispatch line is absent. Neither
  // callback runs, so a sender must not count on getting an answer.
  EXPECT_EQ(Lines(OpenMsgBox, 102, false), Notify(OpenMsgBox, 102, nullptr, &answers));
  EXPECT_EQ(0, answers.successes);
  EXPECT_EQ(0, answers.failures);

  // No browser id, or no receiver: nothing is registered.
  Receiver without_id;
  JSApiPivotCore::Instance().addObject(&without_id);
  EXPECT_EQ(Lines(OpenMsgBox, kInvalidID, false), Notify(OpenMsgBox, kInvalidID));
  JSApiPivotCore::Instance().addObject(nullptr);
  JSApiPivotCore::Instance().removeObject(nullptr);
  EXPECT_TRUE(without_id.events.empty());
}

TEST(JsApiPivotTest, FromAWorkerTheEventIsPostedToTheUiThread) {
  Receiver receiver;
  Register(&receiver, 103);
  auto args = std::make_shared<Variant>(1L);
  Answers answers;
  // Two captures split the output by stage. The worker's call prints the event line alone, and the
  // flush prints that line again together with the dispatch line.
  testing::internal::CaptureStdout();
  RunOnWorker([&] { JSApiPivotCore::Instance().NotifyEvent(ShowViewToast, args, 103, 2, answers.success(), nullptr); });
  std::string worker_lines = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Lines(ShowViewToast, 103, false), worker_lines);
  EXPECT_TRUE(receiver.events.empty());

  testing::internal::CaptureStdout();
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ(Lines(ShowViewToast, 103, true), testing::internal::GetCapturedStdout());
  EXPECT_EQ(std::vector<int>{39}, receiver.events);
  EXPECT_EQ(std::vector<bool>{true}, receiver.on_ui);
  EXPECT_EQ(args, receiver.last_args);
  EXPECT_EQ(1, answers.successes);
}

TEST(JsApiPivotTest, ARegistrationFromAWorkerTakesTheIdSetBeforeIt) {
  Receiver receiver;
  RunOnWorker([&] { Register(&receiver, 104); });
  // Setting the id from a worker is itself deferred, so the old value is still read here. The
  // flush applies the id before the registration; in the other order the receiver would be added
  // with no valid id.
  EXPECT_EQ(kInvalidID, receiver.getBrowserId());
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ(104, receiver.getBrowserId());
  Notify(OpenSliderPanel, 104);
  EXPECT_EQ(std::vector<int>{4}, receiver.events);
}

TEST(JsApiPivotTest, ARegistrationPostedFromAWorkerIsDroppedWhenTheReceiverGoesFirst) {
  struct Case {
    const char* name;
    CEFBROWSERID id;
    bool destroyed_on_worker;
  };
  const Case cases[] = {{"destroyed on the UI thread", 111, false}, {"destroyed on a worker", 112, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto receiver = std::make_unique<Receiver>();
    RunOnWorker([&] { Register(receiver.get(), c.id); });
    if (c.destroyed_on_worker)
      RunOnWorker([&] { receiver.reset(); });
    else
      receiver.reset();
    // The posted id and registration run now, and touch nothing that is gone.
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    EXPECT_EQ(Lines(OpenSliderPanel, c.id, false), Notify(OpenSliderPanel, c.id));
  }
}

TEST(JsApiPivotTest, AReplacedReceiverDoesNotRemoveItsSuccessor) {
  Receiver first;
  Receiver second;
  Register(&first, 105);
  // The latest registration for an id wins, so the first receiver gets nothing from here on
  // although it still holds 105.
  Register(&second, 105);
  Notify(OpenSliderPanel, 105);
  EXPECT_TRUE(first.events.empty());
  EXPECT_EQ(1u, second.events.size());

  // Both receivers hold id 105, so a removal has to compare the registered receiver as well as the
  // id, or it would unregister the second one.
  JSApiPivotCore::Instance().removeObject(&first);
  EXPECT_EQ(Lines(CloseSliderPanel, 105, true), Notify(CloseSliderPanel, 105));
  EXPECT_EQ(2u, second.events.size());

  // The same from a worker.
  RunOnWorker([&] { JSApiPivotCore::Instance().removeObject(&first); });
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  Notify(CloseSliderPanel, 105);
  EXPECT_EQ(3u, second.events.size());

  JSApiPivotCore::Instance().removeObject(&second);
  EXPECT_EQ(Lines(CloseSliderPanel, 105, false), Notify(CloseSliderPanel, 105));
}

TEST(JsApiPivotTest, ADestroyedReceiverIsNoLongerReachable) {
  auto receiver = std::make_unique<Receiver>();
  Register(receiver.get(), 106);
  // Destruction on the UI thread unregisters at once, which is why no flush comes before the
  // check.
  receiver.reset();
  EXPECT_EQ(Lines(OpenSliderPanel, 106, false), Notify(OpenSliderPanel, 106));

  // Destroyed off the UI thread: the removal runs later and never reads the receiver.
  receiver = std::make_unique<Receiver>();
  Register(receiver.get(), 107);
  RunOnWorker([&] { receiver.reset(); });
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ(Lines(OpenSliderPanel, 107, false), Notify(OpenSliderPanel, 107));

  // Destroyed off the UI thread after a successor took its id: the successor stays.
  receiver = std::make_unique<Receiver>();
  Receiver successor;
  Register(receiver.get(), 108);
  Register(&successor, 108);
  RunOnWorker([&] { receiver.reset(); });
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  Notify(OpenSliderPanel, 108);
  EXPECT_EQ(1u, successor.events.size());
  JSApiPivotCore::Instance().removeObject(&successor);
}

TEST(JsApiPivotTest, AnIdChangeLeavesNoRegistrationBehindAfterDestruction) {
  auto receiver = std::make_unique<Receiver>();
  Register(receiver.get(), 109);
  // A new id does not move the registration.
  receiver->setBrowserId(110);
  Notify(OpenSliderPanel, 109);
  EXPECT_EQ(1u, receiver->events.size());
  EXPECT_EQ(Lines(OpenSliderPanel, 110, false), Notify(OpenSliderPanel, 110));
  // The entry to clear is under 109 while the receiver's own id is now 110. A removal that looked
  // only at the current id would leave 109 pointing at a destroyed object.
  receiver.reset();
  EXPECT_EQ(Lines(OpenSliderPanel, 109, false), Notify(OpenSliderPanel, 109));
}

}  // namespace
}  // namespace vonmir_jsapi_pivot
