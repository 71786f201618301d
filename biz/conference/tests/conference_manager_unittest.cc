// The conference manager's relay of pushes: cancellations remembered until their invitation comes, only the
// prepared meeting's cancellation reaching the screens, the types and subtypes the callbacks get, and
// callbacks that call back into the manager.
#include "biz/conference/conference_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "biz/conference/tests/conference_log_lines.h"

namespace biz {
namespace {

class ConferenceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Codes of their own per test: a cancellation one test leaves listed must not meet another's invitation.
    static int generation = 0;
    prefix_ = "t" + std::to_string(++generation) + "-";
    Listen();
  }
  void TearDown() override {
    manager().setClockForTesting(nullptr);
    manager().registerNotifyCallBack(nullptr);
    manager().registerCancelCallBack(nullptr);
    manager().setPrepareMeetingCode("", false);
    manager().setInMeetingCode("");
  }

  static ConferenceManager& manager() { return ConferenceManager::Instance(); }
  std::string Code(const std::string& name) const { return prefix_ + name; }

  void Listen() {
    manager().registerNotifyCallBack([this](const std::string& type, const std::string& subtype,
                                            const std::string& code, int64_t inviter, const std::string& text) {
      Add("notify|" + type + "|" + subtype + "|" + code + "|" + std::to_string(inviter) + "|" + text);
    });
    manager().registerCancelCallBack(
        [this](const std::string& type, const std::string& subtype, const std::string& code) {
          Add("cancel|" + type + "|" + subtype + "|" + code);
        });
  }
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(line);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(calls_);
    return taken;
  }

  std::string prefix_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

TEST_F(ConferenceManagerTest, ACancellationNobodyShowedDropsItsInvitationsOneEach) {
  const std::string a = Code("A");
  manager().setPrepareMeetingCode(Code("other"), true);
  const struct {
    const char* step;
    std::function<void()> push;
    std::vector<std::string> expected;
  } steps[] = {
      {"cancel A", [&] { manager().onCancelVideoConference(a); }, {}},
      {"invitation after its cancellation", [&] { manager().onNotifyVideoConference(a, 7); }, {}},
      {"second invitation", [&] { manager().onNotifyVideoConference(a, 7); }, {"notify|video_conf||" + a + "|7|"}},
      {"cancel A twice",
       [&] {
         manager().onCancelVoipCalling(a);
         manager().onCancelVideoConference(a);
       },
       {}},
      {"two invitations",
       [&] {
         manager().onNotifyVoipCalling(a, 8, true, "r");
         manager().onNotifyVideoConference(a, 8);
       },
       {}},
      {"third invitation",
       [&] { manager().onNotifyVoipCalling(a, 8, false, "r"); },
       {"notify|voip_calling|audio|" + a + "|8|r"}},
  };
  for (const auto& s : steps) {
    s.push();
    EXPECT_EQ(s.expected, Take()) << s.step;
  }
  EXPECT_FALSE(manager().isMeetingCanceled(a));
}

TEST_F(ConferenceManagerTest, OnlyThePreparedMeetingsCancellationReachesTheCallback) {
  const std::string p = Code("P");
  manager().setPrepareMeetingCode(p, true);
  manager().onCancelVideoConference(p);
  manager().onCancelVoipCalling(p);
  EXPECT_EQ((std::vector<std::string>{"cancel|video_conf||" + p, "cancel|voip_calling||" + p}), Take());
  EXPECT_FALSE(manager().isMeetingCanceled(p)) << "a shown cancellation is not remembered";

  // The flag takes no part: only the stored code counts.
  manager().setPrepareMeetingCode(p, false);
  manager().onCancelVideoConference(p);
  EXPECT_EQ(std::vector<std::string>{"cancel|video_conf||" + p}, Take());

  // Two empty codes are equal.
  manager().setPrepareMeetingCode("", false);
  manager().onCancelVoipCalling("");
  EXPECT_EQ(std::vector<std::string>{"cancel|voip_calling||"}, Take());

  // Without a cancel callback the prepared meeting's cancellation is remembered.
  manager().setPrepareMeetingCode(p, true);
  manager().registerCancelCallBack(nullptr);
  manager().onCancelVideoConference(p);
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(manager().isMeetingCanceled(p));
}

TEST_F(ConferenceManagerTest, AnInvitationWithNobodyListeningStillConsumesItsCancellation) {
  const std::string b = Code("B");
  manager().registerNotifyCallBack(nullptr);
  manager().onCancelVideoConference(b);
  manager().onNotifyVideoConference(b, 1);
  Listen();
  manager().onNotifyVideoConference(b, 1);
  EXPECT_EQ(std::vector<std::string>{"notify|video_conf||" + b + "|1|"}, Take());
}

TEST_F(ConferenceManagerTest, InvitationsCarryTheirTypeAndSubtype) {
  const std::string c = Code("C");
  conference_test::LogLines log;
  const struct {
    std::function<void()> push;
    std::string expected;
  } cases[] = {
      {[&] { manager().onNotifyVideoConference(c, -3); }, "notify|video_conf||" + c + "|-3|"},
      {[&] { manager().onNotifyVoipCalling(c, 10002, true, "视频通话"); },
       "notify|voip_calling|video|" + c + "|10002|视频通话"},
      {[&] { manager().onNotifyVoipCalling(c, 10002, false, "语音通话"); },
       "notify|voip_calling|audio|" + c + "|10002|语音通话"},
  };
  for (const auto& k : cases) {
    log.Take();
    k.push();
    EXPECT_EQ(std::vector<std::string>{k.expected}, Take());
    // Each invitation whose code is not listed says so at the error level.
    int not_listed = 0;
    for (const auto& line : log.Take())
      if (line.second == "isMeetingCanceled return false") {
        EXPECT_EQ(logging::LOG_ERROR, line.first);
        ++not_listed;
      }
    EXPECT_EQ(1, not_listed) << k.expected;
  }
}

// Pushes decide how many cancellations come: the list keeps the latest ones, and only for a while, so that a
// later invitation to a cancelled meeting arrives.
TEST_F(ConferenceManagerTest, UnseenCancellationsAreRememberedForAWhileAndOnlyTheLatestOnes) {
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  manager().setClockForTesting([&now] { return now; });
  manager().setPrepareMeetingCode(Code("other"), true);
  const auto life = ConferenceManager::kCancellationLife;
  const struct {
    const char* label;
    std::chrono::seconds later;
    bool dropped;
  } ages[] = {
      {"at once", std::chrono::seconds(0), true},
      {"at the end of its life", life, true},
      {"after its life", life + std::chrono::seconds(1), false},
      {"long after", std::chrono::hours(24 * 365), false},
  };
  for (const auto& a : ages) {
    const std::string code = Code(std::string("age ") + a.label);
    manager().onCancelVideoConference(code);
    now += a.later;
    manager().onNotifyVideoConference(code, 2);
    const std::vector<std::string> delivered = Take();
    EXPECT_EQ(a.dropped, delivered.empty()) << a.label;
  }

  // One more than are kept: the first is forgotten, the second and the last still drop their invitations.
  const size_t most = ConferenceManager::kMaxCancellations;
  for (size_t i = 0; i <= most; ++i)
    manager().onCancelVoipCalling(Code("many " + std::to_string(i)));
  manager().onNotifyVideoConference(Code("many 0"), 3);
  EXPECT_EQ(std::vector<std::string>{"notify|video_conf||" + Code("many 0") + "|3|"}, Take());
  for (size_t i : {size_t{1}, most}) {
    manager().onNotifyVideoConference(Code("many " + std::to_string(i)), 3);
    EXPECT_TRUE(Take().empty()) << i;
  }
  // What this test left listed is forgotten before the real clock comes back.
  now += life + std::chrono::seconds(1);
  EXPECT_FALSE(manager().isMeetingCanceled(Code("many 2")));
}

TEST_F(ConferenceManagerTest, ACallbackCallingBackIntoTheManagerOnAPushThreadReturns) {
  const std::string d = Code("D");
  manager().setPrepareMeetingCode(d, true);
  manager().registerNotifyCallBack(
      [this](const std::string&, const std::string&, const std::string& code, int64_t, const std::string&) {
        // What a screen's callback may do on the push thread: read and write the manager's state.
        manager().setInMeetingCode(code);
        Add("notify " + manager().getInMeetingCode() + " " + manager().getPrepareMeetingCode());
      });
  manager().registerCancelCallBack([this](const std::string&, const std::string&, const std::string& code) {
    manager().setPrepareMeetingCode("", false);
    Add("cancel " + code + " " + std::to_string(manager().isPrepareMeeting()));
  });
  auto pushes = std::async(std::launch::async, [d] {
    manager().onNotifyVideoConference(d, 1);
    manager().onCancelVideoConference(d);
  });
  // A deadlock would hang here; the wait is bounded so that it fails instead.
  ASSERT_EQ(std::future_status::ready, pushes.wait_for(std::chrono::seconds(30)));
  EXPECT_EQ((std::vector<std::string>{"notify " + d + " " + d, "cancel " + d + " 0"}), Take());
  EXPECT_EQ(d, manager().getInMeetingCode());
}

}  // namespace
}  // namespace biz
