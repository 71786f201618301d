#include "utility/singleton.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace utility {
namespace {

std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

// Only the exit under test reports the destructions; every other exit of the program stays silent.
bool g_report_destruction = false;

struct Inner {
  Inner() { Events().push_back("inner"); }
  ~Inner() {
    if (g_report_destruction)
      std::fputs("destroy inner\n", stderr);
  }
};

// Reaches another singleton from its constructor, as services do with the context or the store.
struct Outer {
  Outer() {
    Events().push_back("outer begin");
    inner_ = &Singleton<Inner>::Instance();
    Events().push_back("outer end");
  }
  ~Outer() {
    if (g_report_destruction)
      std::fputs("destroy outer\n", stderr);
  }
  Inner* inner_;
};

std::atomic<int> g_counted_constructions{0};

struct Counted {
  Counted() { ++g_counted_constructions; }
};

// Runs `body` on several threads released together, so that first calls really overlap.
void RunTogether(int threads, const std::function<void(int)>& body) {
  std::atomic<int> ready{0};
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) {
    pool.emplace_back([&, i] {
      ++ready;
      while (ready.load() < threads)
        std::this_thread::yield();
      body(i);
    });
  }
  for (std::thread& t : pool)
    t.join();
}

// Every Singleton is built before main, on one thread, so a race between first callers can only be staged
// while that first construction is under way: the first Raced object, still in its constructor, releases
// racers that all call Instance() at once. A sound Instance() makes them wait for this object; a broken one
// lets them build objects of their own, which the constructor waits a little for, to be sure to see them.
constexpr int kRacers = 16;

struct RaceRecord {
  // Listing the tests runs none, nor the environment that joins the racers.
  ~RaceRecord() {
    for (std::thread& racer : racers)
      racer.join();
  }
  std::mutex mutex;
  std::condition_variable changed;
  int constructions = 0;
  int released = 0;
  std::vector<std::thread> racers;
  std::vector<const void*> seen = std::vector<const void*>(kRacers, nullptr);
};

RaceRecord& Race() {
  static RaceRecord record;
  return record;
}

struct Raced {
  Raced() {
    RaceRecord& race = Race();
    std::unique_lock<std::mutex> lock(race.mutex);
    ++race.constructions;
    race.changed.notify_all();
    if (race.constructions > 1)
      return;
    std::atomic<int>* ready = new std::atomic<int>(0);
    for (int i = 0; i < kRacers; ++i) {
      race.racers.emplace_back([ready, i] {
        ++*ready;
        while (ready->load() < kRacers)
          std::this_thread::yield();
        {
          std::lock_guard<std::mutex> lock(Race().mutex);
          ++Race().released;
          Race().changed.notify_all();
        }
        const void* object = &Singleton<Raced>::Instance();
        std::lock_guard<std::mutex> lock(Race().mutex);
        Race().seen[i] = object;
      });
    }
    race.changed.wait(lock, [&] { return race.released == kRacers; });
    // Every racer is past the barrier, so the counter is no longer read.
    delete ready;
    race.changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return race.constructions > 1; });
  }
};

// The racers are joined before any test runs: no test, nor the process a death test starts, inherits them.
class JoinRacers : public testing::Environment {
 public:
  void SetUp() override {
    Singleton<Raced>::Instance();
    for (std::thread& racer : Race().racers)
      racer.join();
    Race().racers.clear();
  }
};
[[maybe_unused]] const testing::Environment* const g_join_racers = testing::AddGlobalTestEnvironment(new JoinRacers);

TEST(SingletonTest, CreatedByStaticInitialisationBeforeFirstCall) {
  // Nothing in this test binary called Instance() before main; the objects exist all the same.
  EXPECT_EQ(1, g_counted_constructions.load());
  const std::vector<std::string> seen = Events();
  ASSERT_EQ(3u, seen.size());
  Counted& counted = Singleton<Counted>::Instance();
  EXPECT_EQ(&counted, &Singleton<Counted>::Instance());
  EXPECT_EQ(1, g_counted_constructions.load());
}

TEST(SingletonTest, SingletonReachedFromAnotherConstructorIsBuiltAtOnce) {
  const std::vector<std::string>& seen = Events();
  // Whichever of the two the static initialisers reached first, the inner object was complete
  // before the outer constructor went on.
  auto at = [&](const char* name) { return std::find(seen.begin(), seen.end(), name) - seen.begin(); };
  EXPECT_LT(at("inner"), at("outer end"));
  EXPECT_EQ(&Singleton<Inner>::Instance(), Singleton<Outer>::Instance().inner_);
}

TEST(SingletonTest, DestroyedAtExitInReverseOrderOfConstruction) {
  // The program again, not a fork of this one: the exit then runs with nothing an earlier test left behind
  // (another test's threads would still hold what they made when the leak check at exit looks).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The inner object completed first, so it is destroyed last.
  EXPECT_EXIT(
      {
        g_report_destruction = true;
        std::exit(0);
      },
      testing::ExitedWithCode(0), "destroy outer\n(.|\n)*destroy inner\n");
}

TEST(SingletonTest, ConcurrentFirstCallsYieldOneObject) {
  const Raced* object = &Singleton<Raced>::Instance();
  RaceRecord& race = Race();
  std::lock_guard<std::mutex> lock(race.mutex);
  EXPECT_EQ(kRacers, race.released);
  EXPECT_EQ(1, race.constructions);
  for (const void* seen : race.seen)
    EXPECT_EQ(object, seen);
}

std::atomic<int> g_shared_constructions{0};

struct Shared : std::enable_shared_from_this<Shared> {
  Shared() { ++g_shared_constructions; }
};

// A heap singleton is made once per process: each check of its first use runs in a process started afresh (the
// program again, not a fork of this one), so it holds however often and in whatever order the program runs.
// `checks` answers what went wrong, empty for nothing.
void InFreshProcess(const std::function<std::string()>& checks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string problem = checks();
        std::fputs(problem.c_str(), stderr);
        std::exit(problem.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(SingletonPtrTest, CreatedOnFirstUseOnceUnderConcurrency) {
  InFreshProcess([]() -> std::string {
    if (g_shared_constructions != 0)
      return "made before its first use";
    std::vector<Shared*> seen(8, nullptr);
    RunTogether(8, [&](int i) { seen[i] = SingletonPtr<Shared>::Instance().get(); });
    if (g_shared_constructions != 1)
      return "made " + std::to_string(g_shared_constructions) + " times";
    for (Shared* p : seen) {
      if (p != SingletonPtr<Shared>::Instance().get())
        return "a caller got another object";
    }
    // Made with make_shared, so the object can hand out owning pointers to itself.
    if (SingletonPtr<Shared>::Instance()->shared_from_this().get() != seen[0])
      return "shared_from_this names another object";
    return "";
  });
}

std::atomic<int> g_flaky_attempts{0};

struct Flaky {
  Flaky() {
    if (++g_flaky_attempts == 1)
      throw std::runtime_error("not yet");
  }
};

TEST(SingletonPtrTest, ThrowingConstructorLeavesItUncreatedForTheNextCall) {
  InFreshProcess([]() -> std::string {
    try {
      SingletonPtr<Flaky>::Instance();
      return "the first call did not throw";
    } catch (const std::runtime_error&) {
    }
    if (!SingletonPtr<Flaky>::Instance())
      return "the second call made nothing";
    if (g_flaky_attempts != 2)
      return std::to_string(g_flaky_attempts) + " attempts";
    if (SingletonPtr<Flaky>::Instance().get() != SingletonPtr<Flaky>::Instance().get())
      return "later calls got different objects";
    return "";
  });
}

}  // namespace
}  // namespace utility
