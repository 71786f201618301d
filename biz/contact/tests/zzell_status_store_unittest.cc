// The urgent-notice figures as the status store reads and moves them, and read lists. No request is sent.
#include "biz/contact/zzell_status_store.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace biz {
namespace {

std::string Reply(const std::string& data) {
  return R"({"success":true,"content":{"success":true,"data":)" + data + "}}";
}

// The store is the process's single instance: each test starts and leaves it as a sign-out does.
class ZZellStatusStoreTest : public testing::Test {
 protected:
  void SetUp() override { ZZellStatusStore::Instance().Clear(); }
  void TearDown() override { ZZellStatusStore::Instance().Clear(); }
};

TEST_F(ZZellStatusStoreTest, RepliesFillTheStoreOnlyWhenEveryLevelSucceeded) {
  ZZellStatusStore& store = ZZellStatusStore::Instance();
  const struct {
    std::string body;
    bool list_result;
  } refused[] = {
      {"not json", false},
      {std::string(200000, '['), false},
      {R"({"success":false})", false},
      {R"({"success":"true","content":{"success":true,"data":{"unread":3}}})", true},
      {R"({"success":true,"content":{"success":1,"data":{"unread":3}}})", true},
      {R"({"success":true,"content":{"success":true,"data":[{"unread":3}]}})", true},
      {Reply(R"({"unread":"3","data":{}})"), true},
      {Reply(R"({"unread":3000000000})"), true},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(store.ParseUnreadCount(c.body)) << c.body.substr(0, 40);
    EXPECT_EQ(c.list_result, store.ParseUnreadList(c.body)) << c.body.substr(0, 40);
  }

  EXPECT_TRUE(store.ParseUnreadCount(Reply(R"({"unread":4})")));
  EXPECT_EQ(4, store.GetUnreadZellCount(nullptr));

  EXPECT_TRUE(store.ParseUnreadList(Reply(R"({"data":[{"zellId":"901","sourceId":"s","unreadCount":2,"readCount":5},)"
                                          R"({"zellId":902,"unreadCount":"1","readCount":-1},7]})")));
  ZellReadStatus first;
  first.zellId = "901";
  ASSERT_TRUE(store.GetMyZellReadCount("", "", "", first));
  EXPECT_EQ(2, first.unreadCount);
  EXPECT_EQ(5, first.readCount);
  // A member of another kind is left out: the second notice has no id of its own and counts as notice 0.
  ZellReadStatus second;
  second.zellId = "0";
  ASSERT_TRUE(store.GetMyZellReadCount("", "", "", second));
  EXPECT_EQ(0, second.unreadCount);
  EXPECT_EQ(-1, second.readCount);
}

// Deltas pushed with order numbers, clamped at 0, and the last delta before a server read added to its figure.
TEST_F(ZZellStatusStoreTest, PushedDeltasApplyOnceInOrderAndTheServerReadTakesTheLastOne) {
  ZZellStatusStore& store = ZZellStatusStore::Instance();
  // Whatever an earlier delta left is taken up by the first read; the second starts clean.
  ASSERT_TRUE(store.ParseUnreadCount(Reply(R"({"unread":2})")));
  ASSERT_TRUE(store.ParseUnreadCount(Reply(R"({"unread":2})")));
  struct Step {
    int32_t delta;
    int64_t order;
    int32_t count;
  } steps[] = {
      {+1, 1005, 3},  // applied
      {+1, 1005, 3},  // the same push again
      {-1, 1004, 3},  // older than the last applied
      {-5, 1006, 0},  // never below 0
      {+1, 1007, 1},  // remembered for the next read
  };
  for (const Step& step : steps)
    EXPECT_EQ(step.count, store.UpdateUnreadZellCount(step.delta, step.order)) << step.order;
  ASSERT_TRUE(store.ParseUnreadCount(Reply(R"({"unread":3})")));
  bool asked = false;
  EXPECT_EQ(4, store.GetUnreadZellCount([&asked](int32_t) { asked = true; }));
  ASSERT_TRUE(store.ParseUnreadCount(Reply(R"({"unread":3})")));
  EXPECT_EQ(3, store.GetUnreadZellCount(nullptr));
  EXPECT_FALSE(asked);
}

// Pushed read states only ever lower a sent notice's unread figure; a batch-load reply replaces the record.
TEST_F(ZZellStatusStoreTest, PushedReadStatesMoveTowardFewerUnreadReceivers) {
  ZZellStatusStore& store = ZZellStatusStore::Instance();
  auto status = [](int32_t unread, int32_t read) {
    auto drs = std::make_shared<ZellReadStatus>();
    drs->unreadCount = unread;
    drs->readCount = read;
    return drs;
  };
  auto figures = [&store](const std::string& id) {
    ZellReadStatus drs;
    drs.zellId = id;
    EXPECT_TRUE(store.GetMyZellReadCount("", "", "", drs)) << id;
    return std::make_pair(drs.unreadCount, drs.readCount);
  };
  store.UpdateMyZellReadStatus(5501, status(5, 1));
  EXPECT_EQ(std::make_pair(5, 1), figures("5501"));
  store.UpdateMyZellReadStatus(5501, status(6, 0));
  EXPECT_EQ(std::make_pair(5, 1), figures("5501"));
  store.UpdateMyZellReadStatus(5501, status(2, 4));
  EXPECT_EQ(std::make_pair(2, 4), figures("5501"));
  ASSERT_TRUE(store.ParseUnreadList(Reply(R"({"data":[{"zellId":"5501","unreadCount":9,"readCount":0}]})")));
  EXPECT_EQ(std::make_pair(9, 0), figures("5501"));
}

TEST(ZZellReadStatusListTest, ReadListsFillReceiversAndCounts) {
  const std::string both =
      Reply(R"({"readList":[{"accountId":11,"accountName":"Ann","accountOrgName":"Unit","accountOrgId":"o1"},)"
            R"({"accountName":"nobody"}],"unreadList":[{"accountId":12},{"accountName":"x"},3],)"
            R"("readCount":2,"unreadCount":"1"})");
  struct Case {
    const char* label;
    std::string body;
    bool parse_list;
    bool result;
    size_t read;
    size_t unread;
    std::map<int64_t, int32_t> status;
    int32_t read_count;
  } cases[] = {
      {"lists and counts", both, true, true, 2, 3, {{0, 1}, {11, 1}, {12, 0}}, 2},
      {"counts only", both, false, true, 0, 0, {}, 2},
      {"not json", "{", true, false, 0, 0, {}, 7},
      {"refused", R"({"success":false})", true, false, 0, 0, {}, 7},
      {"no success member", R"({"content":{}})", true, true, 0, 0, {}, 7},
  };
  for (const Case& c : cases) {
    CZZellReadStatusList list;
    list.readCount_ = 7;
    list.unreadCount_ = 5;
    EXPECT_EQ(c.result, list.FromJson(c.body, c.parse_list)) << c.label;
    EXPECT_EQ(c.read, list.readList_.size()) << c.label;
    EXPECT_EQ(c.unread, list.unreadList_.size()) << c.label;
    EXPECT_EQ(c.status, list.uid2status) << c.label;
    EXPECT_EQ(c.read_count, list.readCount_) << c.label;
    EXPECT_EQ(5, list.unreadCount_) << c.label;  // "1" is text, not a count
    EXPECT_TRUE(list.allReadStatus.empty()) << c.label;
  }
  CZZellReadStatusList list;
  ASSERT_TRUE(list.FromJson(both, true));
  EXPECT_EQ(11, list.readList_[0].accountId);
  EXPECT_EQ("Ann", list.readList_[0].accountName);
  EXPECT_EQ("Unit", list.readList_[0].accountOrgName);
  EXPECT_EQ("o1", list.readList_[0].accountOrgId);
  // A second reply appends.
  ASSERT_TRUE(list.FromJson(both, true));
  EXPECT_EQ(4u, list.readList_.size());
}

}  // namespace
}  // namespace biz
