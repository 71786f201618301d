// The server of this process hands out what it made in the order it made it, also when the callers' threads
// hand their events out at once (only here: the server program serves on one thread).

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/davidi/testing/davidi_test_user.h"

namespace ostrel {
namespace yorb {
namespace test_support {
namespace {

class ServerOrderTest : public ::testing::Test {
 protected:
  void SetUp() override { davidi_testing::Reset(); }
  void TearDown() override { davidi_testing::Reset(); }
};

TEST_F(ServerOrderTest, ALaterCallsPushesWaitForThoseOfAnEarlierOne) {
  User bob("1002");
  ASSERT_TRUE(bob.SignIn());
  const std::string cid = "1001:1002";
  davidi_testing::InjectText(OVXUserId{"1001", "im.test"}, cid, "opening");
  ASSERT_TRUE(bob.msg_events->added.WaitFor(1));

  // The first post's pushes are held on their way out; a second post is made meanwhile.
  davidi_testing::HoldNextCall("IMServer::Deliver");
  std::thread first([] { davidi_testing::InjectText(OVXUserId{"1001", "im.test"}, "1001:1002", "first"); });
  std::thread second;
  bool held = false;
  for (int i = 0; i < 2000 && !held; ++i) {
    held = davidi_testing::HeldCallCount("IMServer::Deliver") == 1;
    if (!held)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(held);
  second = std::thread([] { davidi_testing::InjectText(OVXUserId{"1001", "im.test"}, "1001:1002", "second"); });
  bool stored = false;
  for (int i = 0; i < 2000 && !stored; ++i) {
    std::vector<OVXMessage> kept = davidi_testing::ServerMessages(cid);
    stored = !kept.empty() && kept.back().content.text_content.text == "second";
    if (!stored)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(stored);
  davidi_testing::ReleaseHeldCalls("IMServer::Deliver");
  first.join();
  second.join();

  ASSERT_TRUE(bob.msg_events->added.WaitFor(3));
  bob.Barrier();
  std::vector<std::string> texts;
  for (const OVXMessage& m : bob.msg_events->added.values())
    texts.push_back(m.content.text_content.text);
  EXPECT_EQ((std::vector<std::string>{"opening", "first", "second"}), texts);
}

}  // namespace
}  // namespace test_support
}  // namespace yorb
}  // namespace ostrel
