/*
 * Checks who keeps an object alive through references, callbacks and posted closures, and on which
 * thread it is let go. Counter reports its own deletion through a flag outside it. The posting
 * tests first block the file thread with a TestGate, queue their tasks behind it, drop their own
 * references, and only then open the gate and flush. They rely on that thread running its tasks
 * one at a time in posting order.
 */
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "include/base/cef_bind.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/cef/tests/test_gate.h"

namespace {

class Counter : public CefBaseRefCounted {
 public:
  // The flag is written in the destructor, so it must outlive the last reference.
  explicit Counter(bool* deleted) : deleted_(deleted) {}
  ~Counter() override { *deleted_ = true; }
  void Add(int amount, const std::string& why) {
    total_ += amount;
    last_ = why;
  }
  int total() const { return total_; }
  const std::string& last() const { return last_; }

 private:
  bool* deleted_;
  int total_ = 0;
  std::string last_;
  IMPLEMENT_REFCOUNTING(Counter);
};

TEST(CefRefCountingTest, LastReferenceDeletes) {
  bool deleted = false;
  CefRefPtr<Counter> a = new Counter(&deleted);
  EXPECT_TRUE(a->HasOneRef());
  {
    cef_base::scoped_refptr<Counter> b = a;
    EXPECT_FALSE(a->HasOneRef());
    // Moving hands the reference over to a pointer of the base type: b becomes empty and the
    // object still has two owners.
    CefRefPtr<CefBaseRefCounted> base = std::move(b);
    EXPECT_FALSE(b);
    EXPECT_TRUE(base == a.get());
  }
  EXPECT_TRUE(a->HasOneRef());
  a = nullptr;
  EXPECT_TRUE(deleted);
}

TEST(CefCallbackTest, NullCopiesAndResults) {
  cef_base::Callback<int(int, int)> add;
  EXPECT_TRUE(add.is_null());
  add = [](int x, int y) { return x + y; };
  cef_base::Callback<int(int, int)> copy = add;
  EXPECT_TRUE(copy.Equals(add));
  EXPECT_EQ(5, copy.Run(2, 3));
  add.Reset();
  EXPECT_TRUE(add.is_null());
  // The copy keeps the function alive by itself, so resetting the original does not affect it.
  EXPECT_EQ(7, copy.Run(3, 4));
}

TEST(CefClosureTaskTest, RunsOnceOnTheTargetThreadAndReleasesThere) {
  auto payload = std::make_shared<int>(0);
  std::weak_ptr<int> watch = payload;
  std::thread::id ran_on;
  CefRefPtr<CefTask> task = CefCreateClosureTask([payload, &ran_on] {
    ++*payload;
    ran_on = std::this_thread::get_id();
  });
  // Leaves the closure as the only owner of the payload, so watch can tell when the closure is
  // released.
  payload.reset();
  task->Execute();
  task->Execute();  // a second run does nothing
  // The task object is still held here, so the payload can only have gone because running the
  // closure released it.
  EXPECT_TRUE(watch.expired());

  // Posted as a lambda, the closure's only holder is the task, so its captures die on the file-background thread.
  std::thread::id released_on;
  struct Probe {
    std::thread::id* released_on;
    ~Probe() { *released_on = std::this_thread::get_id(); }
  };
  TestGate gate;
  // Without the gate the next task could finish before the test drops its own probe, and the probe
  // would then die on the test's thread.
  ASSERT_TRUE(CefPostTask(TID_FILE, [&gate] { gate.Wait(); }));
  {
    // The temporary Probe writes released_on as well when it dies here; the shared one dies later
    // and overwrites it.
    auto probe = std::make_shared<Probe>(Probe{&released_on});
    ASSERT_TRUE(CefPostTask(TID_FILE, [probe, &ran_on] { ran_on = std::this_thread::get_id(); }));
  }
  gate.Open();
  ASSERT_TRUE(cef_testing::FlushThread(TID_FILE));
  EXPECT_NE(std::this_thread::get_id(), ran_on);
  EXPECT_EQ(ran_on, released_on);
}

TEST(CefClosureTaskTest, BindHoldsItsObjectUntilTheTaskRan) {
  bool deleted = false;
  CefRefPtr<Counter> counter = new Counter(&deleted);
  TestGate gate;
  ASSERT_TRUE(CefPostTask(TID_FILE, [&gate] { gate.Wait(); }));
  ASSERT_TRUE(CefPostTask(TID_FILE, cef_base::Bind(&Counter::Add, counter, 5, std::string("first"))));
  ASSERT_TRUE(CefPostTask(TID_FILE, cef_base::Bind(&Counter::Add, counter, 2, "second")));
  int seen = 0;
  ASSERT_TRUE(
      CefPostTask(TID_FILE, cef_base::Bind([](CefRefPtr<Counter> c, int* out) { *out = c->total(); }, counter, &seen)));
  // From here only the queued tasks hold the counter, and the gate keeps them from running.
  counter = nullptr;
  EXPECT_FALSE(deleted);
  gate.Open();
  ASSERT_TRUE(cef_testing::FlushThread(TID_FILE));
  // 5 from the first task and 2 from the second, both run before the one that reads the total.
  EXPECT_EQ(7, seen);
  EXPECT_TRUE(deleted);
}

}  // namespace
