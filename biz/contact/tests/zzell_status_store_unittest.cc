// The urgent-notice replies as the status store reads them. Replies only: no request is sent.
#include "biz/contact/zzell_status_store.h"

#include <gtest/gtest.h>

#include <string>

namespace biz {
namespace {

std::string Reply(const std::string& data) {
  return R"({"success":true,"content":{"success":true,"data":)" + data + "}}";
}

// One test, in order: the store is the process's single instance.
TEST(ZZellStatusStoreTest, RepliesFillTheStoreOnlyWhenEveryLevelSucceeded) {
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

}  // namespace
}  // namespace biz
