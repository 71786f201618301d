// The message box's store: pushed changes against the order guard, the full refresh that resets it, the
// meetings' read-all, and the observer maps.
#include "biz/im/message_box/message_box_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "biz/im/message_box/tests/signed_in_gateway_fixture.h"
#include "biz/pvnet/http_manager.h"
#include "biz/testing/wait.h"
#include "include/wrapper/cef_closure_task.h"

namespace biz {
namespace {

const char kBoxesPath[] = "/notification/message/MessageQueryService/positionMessageBox/query";
const char kAppsPath[] = "/notification/message/MessageQueryService/messageBoxApp/query";
const char kReadAllPath[] = "/MsgBoxDependService/readAllMessages4App";

// Count observer that keeps what it heard, as "key=count".
class CountLog {
 public:
  explicit CountLog(MessageBoxManager& manager) : manager_(manager) {
    manager_.registerObserver(this, [this](std::string key, int count) {
      std::lock_guard<std::mutex> lock(mutex_);
      heard_.push_back(key + "=" + std::to_string(count));
    });
  }
  ~CountLog() { manager_.registerObserver(this, nullptr); }

  std::vector<std::string> heard() {
    std::lock_guard<std::mutex> lock(mutex_);
    return heard_;
  }

 private:
  MessageBoxManager& manager_;
  std::mutex mutex_;
  std::vector<std::string> heard_;
};

class MessageBoxManagerTest : public message_box_test::SignedInGatewayTest {
 protected:
  // The counts and orders a test stored go, as at sign-out.
  void TearDown() override {
    manager_.ClearCounts();
    SignedInGatewayTest::TearDown();
  }

  void Serve(const std::string& path, const std::string& data, bool hold = false) {
    gateway::Reply reply =
        gateway::Reply::Json("{\"success\":true,\"content\":{\"responseCode\":0,\"data\":" + data + "}}");
    reply.hold = hold;
    server_->Route(path, gateway::Check::kGateway, reply);
  }

  size_t Requests(const std::string& path) {
    size_t count = 0;
    for (const auto& request : server_->requests())
      count += request.path == path ? 1 : 0;
    return count;
  }

  MessageBoxManager& manager_ = MessageBoxManager::Instance();
};

TEST_F(MessageBoxManagerTest, PushedChangesCountOnceByOrderAndNeverGoBelowZero) {
  struct Step {
    int64_t order;
    int delta;
    size_t expected;
  };
  struct Case {
    const char* key;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"new-positive", {{3, 3, 3}}},
      {"new-negative", {{3, -2, 0}}},
      {"repeat-and-late", {{5, 2, 2}, {5, 2, 2}, {4, 7, 2}, {6, 1, 3}}},
      {"clamp", {{1, 1, 1}, {2, -3, 0}, {3, 2, 2}}},
      {"negative-order-after-new", {{-4, 1, 1}, {-5, 1, 1}, {-3, 1, 2}}},
  };
  for (const Case& c : cases) {
    CountLog log(manager_);
    std::vector<std::string> expected_heard;
    for (const Step& step : c.steps) {
      EXPECT_EQ(step.expected, manager_.SetUnread(c.key, step.order, step.delta)) << c.key << " order " << step.order;
      expected_heard.push_back(std::string(c.key) + "=" + std::to_string(step.expected));
    }
    EXPECT_EQ(c.steps.back().expected, manager_.GetUnread(c.key)) << c.key;
    EXPECT_FALSE(manager_.GetMute(c.key)) << c.key;
    // Observers hear of every push, also one that changed nothing.
    EXPECT_EQ(expected_heard, log.heard()) << c.key;
  }
}

TEST_F(MessageBoxManagerTest, PushedTotalsReplaceTheCountUnderTheSameGuard) {
  const std::string key = "total-box";
  EXPECT_EQ(4u, manager_.SetUnreadTotal(key, 2, 4));
  // A total is not added to what is stored.
  EXPECT_EQ(6u, manager_.SetUnreadTotal(key, 3, 6));
  EXPECT_EQ(6u, manager_.SetUnreadTotal(key, 3, 9));
  EXPECT_EQ(0u, manager_.SetUnreadTotal(key, 4, -1));
  EXPECT_EQ(0u, manager_.GetUnread(key));
}

TEST_F(MessageBoxManagerTest, FullRefreshStoresTheBoxesResetsTheOrderAndTellsTheTodoObservers) {
  manager_.SetUnread("refresh-box", 9, 5);
  manager_.SetUnread("refresh-untouched", 9, 5);
  Serve(kBoxesPath,
        "{\"messageWindow\":[{\"messageBoxKey\":\"refresh-box\",\"unreadNum\":1,\"mute\":true}],"
        "\"toolBar\":[{\"messageBoxKey\":\"refresh-box\",\"unreadNum\":2}]}");
  Serve(kAppsPath, "[{\"appId\":\"one-calendar\",\"unReadNum\":6},{\"appId\":\"one-calendar\",\"unReadNum\":8}]");
  std::mutex mutex;
  int todo_calls = 0;
  manager_.registerTodoObserver(this, [&mutex, &todo_calls] {
    std::lock_guard<std::mutex> lock(mutex);
    ++todo_calls;
  });
  {
    CountLog log(manager_);
    manager_.GetUnreadCounts();
    ASSERT_TRUE(biz_testing::WaitUntil([&log] { return log.heard().size() == 2; }));
    // The same box under two positions: the later item wins, and both are told.
    EXPECT_EQ((std::vector<std::string>{"refresh-box=1", "refresh-box=2"}), log.heard());
  }
  ASSERT_TRUE(biz_testing::WaitUntil([&mutex, &todo_calls] {
    std::lock_guard<std::mutex> lock(mutex);
    return todo_calls == 1;
  }));
  manager_.registerTodoObserver(this, nullptr);
  EXPECT_EQ(2u, manager_.GetUnread("refresh-box"));
  EXPECT_FALSE(manager_.GetMute("refresh-box"));
  EXPECT_EQ(5u, manager_.GetUnread("refresh-untouched"));
  EXPECT_EQ(6u, manager_.GetTodoAppUnread(app_calendar));
  EXPECT_EQ(0u, manager_.GetTodoAppUnread("absent-app"));
  // After the refresh the order starts again from 0.
  EXPECT_EQ(3u, manager_.SetUnread("refresh-box", 1, 1));
  // A box the reply left out keeps its order too.
  EXPECT_EQ(5u, manager_.SetUnread("refresh-untouched", 9, 1));
}

TEST_F(MessageBoxManagerTest, MeetingReadAllClearsTheCommunicationBoxWithoutTellingObservers) {
  server_->Route(kReadAllPath, gateway::Check::kGateway,
                 gateway::Reply::Json("{\"success\":true,\"content\":{\"responseCode\":0}}"));
  manager_.SetUnread(communicationBox, 100, 4);
  {
    CountLog log(manager_);
    manager_.ReadAllConferenceMessages();
    EXPECT_EQ(0u, manager_.GetUnread(communicationBox));
    EXPECT_TRUE(log.heard().empty());
  }
  ASSERT_TRUE(biz_testing::WaitUntil([this] { return Requests(kReadAllPath) == 1; }));
  for (const auto& request : server_->requests()) {
    if (request.path != kReadAllPath)
      continue;
    EXPECT_EQ("communicationBox", request.field("msgType"));
    EXPECT_EQ("gov-meeting", request.field("msgApp"));
  }
  // The order stays: an older push is still refused.
  EXPECT_EQ(0u, manager_.SetUnread(communicationBox, 100, 3));
}

TEST_F(MessageBoxManagerTest, ObserversAreOnePerOwnerAndMayCallBackIntoTheManager) {
  std::vector<std::string> heard;
  int owner = 0;
  manager_.registerObserver(&owner, [&heard](std::string key, int) { heard.push_back("f:" + key); });
  // Replacing keeps only the second; the observer reads the manager from inside its call.
  manager_.registerObserver(&owner, [this, &heard](std::string key, int) {
    heard.push_back("g:" + key + "=" + std::to_string(manager_.GetUnread(key)));
  });
  int stranger = 0;
  manager_.registerObserver(&stranger, nullptr);
  manager_.SetUnread("owner-box", 1, 2);
  manager_.registerObserver(&owner, nullptr);
  manager_.SetUnread("owner-box", 2, 2);
  EXPECT_EQ((std::vector<std::string>{"g:owner-box=2"}), heard);

  std::vector<std::string> notices;
  manager_.registerZellObserver(&owner,
                                [&notices](const MessageBoxZellTrayNotify& n) { notices.push_back(n.zellid_); });
  manager_.registerScheduleObserver(&owner, [&notices](const MessageBoxScheduleNotify& n) { notices.push_back(n.id); });
  MessageBoxZellTrayNotify tray;
  tray.zellid_ = "z1";
  manager_.ZellNotify(tray);
  MessageBoxScheduleNotify reminder;
  reminder.id = "c1";
  manager_.ScheduleNotify(reminder);
  // Each map is its own: removing the tray observer leaves the schedule one.
  manager_.registerZellObserver(&owner, nullptr);
  manager_.ZellNotify(tray);
  manager_.ScheduleNotify(reminder);
  manager_.registerScheduleObserver(&owner, nullptr);
  EXPECT_EQ((std::vector<std::string>{"z1", "c1", "c1"}), notices);
}

// The owners sit in one array, so that the map holds them in address order: the first runs first.
TEST_F(MessageBoxManagerTest, AnObserverRemovedDuringANotificationIsNotCalledAfterwards) {
  Serve(kBoxesPath, "{}");
  Serve(kAppsPath, "[{\"appId\":\"one-calendar\",\"unReadNum\":1}]");
  struct Kind {
    const char* name;
    // Registers `call` for `owner` (empty: removes it) the way this kind is observed.
    std::function<void(void* owner, std::function<void()> call)> observe;
    std::function<void()> notify;
  };
  std::mutex mutex;
  std::vector<std::string> ran;
  bool todo_done = false;
  const Kind kinds[] = {
      {"count",
       [this](void* owner, std::function<void()> call) {
         manager_.registerObserver(owner, call ? MBReadCountCallback([call](std::string, int) { call(); }) : nullptr);
       },
       [this] { manager_.SetUnread("removal-box", 1, 1); }},
      {"tray notice",
       [this](void* owner, std::function<void()> call) {
         manager_.registerZellObserver(
             owner, call ? MBZellNotifyCallback([call](const MessageBoxZellTrayNotify&) { call(); }) : nullptr);
       },
       [this] { manager_.ZellNotify(MessageBoxZellTrayNotify()); }},
      {"schedule reminder",
       [this](void* owner, std::function<void()> call) {
         manager_.registerScheduleObserver(
             owner, call ? MBScheduleCallback([call](const MessageBoxScheduleNotify&) { call(); }) : nullptr);
       },
       [this] { manager_.ScheduleNotify(MessageBoxScheduleNotify()); }},
      {"to-do refresh", [this](void* owner, std::function<void()> call) { manager_.registerTodoObserver(owner, call); },
       [&] {
         // The refresh answers on another thread; the last observer tells when the round is over.
         manager_.GetUnreadCounts();
         ASSERT_TRUE(biz_testing::WaitUntil([&] {
           std::lock_guard<std::mutex> lock(mutex);
           return todo_done;
         }));
       }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    int owners[4] = {};
    {
      std::lock_guard<std::mutex> lock(mutex);
      ran.clear();
      todo_done = false;
    }
    auto note = [&](const std::string& what) {
      std::lock_guard<std::mutex> lock(mutex);
      ran.push_back(what);
    };
    // The first removes itself and the second, and puts a new one in the third's place.
    kind.observe(&owners[0], [&] {
      note("first");
      kind.observe(&owners[0], nullptr);
      kind.observe(&owners[1], nullptr);
      kind.observe(&owners[2], [&] { note("third, replaced"); });
    });
    kind.observe(&owners[1], [&] { note("second"); });
    kind.observe(&owners[2], [&] { note("third"); });
    kind.observe(&owners[3], [&] {
      note("fourth");
      std::lock_guard<std::mutex> lock(mutex);
      todo_done = true;
    });
    kind.notify();
    {
      std::lock_guard<std::mutex> lock(mutex);
      EXPECT_EQ((std::vector<std::string>{"first", "fourth"}), ran);
      ran.clear();
      todo_done = false;
    }
    // The next notification reaches what is registered now.
    kind.notify();
    {
      std::lock_guard<std::mutex> lock(mutex);
      EXPECT_EQ((std::vector<std::string>{"third, replaced", "fourth"}), ran);
    }
    for (int& owner : owners)
      kind.observe(&owner, nullptr);
  }
}

// Counts asked for before a sign-out belong to the user who left: their late answer changes nothing, while the
// next user's own answer, asked for after it was released, is taken. The control row shows the held answer is
// taken when no sign-out came between.
TEST_F(MessageBoxManagerTest, CountsAnsweredAfterASignOutAreDropped) {
  for (bool sign_out : {false, true}) {
    SCOPED_TRACE(sign_out ? "signed out meanwhile" : "control");
    Serve(kBoxesPath, "{\"messageWindow\":[{\"messageBoxKey\":\"late-box\",\"unreadNum\":3}]}", true);
    Serve(kAppsPath, "[{\"appId\":\"one-calendar\",\"unReadNum\":4}]", true);
    const size_t boxes = Requests(kBoxesPath);
    const size_t apps = Requests(kAppsPath);
    CountLog log(manager_);
    manager_.GetUnreadCounts();
    // Both requests are at the server, past the token queue, before the sign-out.
    ASSERT_TRUE(
        biz_testing::WaitUntil([&] { return Requests(kBoxesPath) == boxes + 1 && Requests(kAppsPath) == apps + 1; }));
    if (!sign_out) {
      server_->ReleaseAll();
      ASSERT_TRUE(biz_testing::WaitUntil(
          [&] { return manager_.GetUnread("late-box") == 3 && manager_.GetTodoAppUnread(app_calendar) == 4; }));
      EXPECT_EQ(std::vector<std::string>{"late-box=3"}, log.heard());
    } else {
      manager_.ClearCounts();
      Serve(kBoxesPath, "{\"messageWindow\":[{\"messageBoxKey\":\"late-box\",\"unreadNum\":7}]}");
      Serve(kAppsPath, "[{\"appId\":\"one-calendar\",\"unReadNum\":8}]");
      server_->ReleaseAll();
      ASSERT_TRUE(HttpManager::Instance().WaitForRequests(std::chrono::seconds(20)));
      manager_.GetUnreadCounts();
      ASSERT_TRUE(biz_testing::WaitUntil(
          [&] { return manager_.GetUnread("late-box") == 7 && manager_.GetTodoAppUnread(app_calendar) == 8; }));
      ASSERT_TRUE(HttpManager::Instance().WaitForRequests(std::chrono::seconds(20)));
      EXPECT_EQ(7u, manager_.GetUnread("late-box"));
      EXPECT_EQ(8u, manager_.GetTodoAppUnread(app_calendar));
      EXPECT_EQ(std::vector<std::string>{"late-box=7"}, log.heard());
    }
    manager_.ClearCounts();
  }
}

}  // namespace
}  // namespace biz
