/*
 * Checks the table of page-API families that the runner registers, from three sides: the names in
 * their fixed order, the handler instances created for them, and the API names each family lists.
 * CreateMessageHandlers fills a map with raw pointers that the caller owns, so each test that
 * creates handlers ends by deleting them. The lists of names are compared with each other, so a
 * family added in one place but not the other fails here.
 */
#include "vonmir_jsapi_handlers/browser/vonmir_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vonmir_jsapi_handlers/browser/conversation_handler.h"
#include "vonmir_jsapi_handlers/browser/event_handler.h"

namespace client_zell {
namespace vonmir_runner {
namespace {

// The map does not delete its handlers. Clearing it afterwards leaves no dangling pointers behind
// for a later lookup.
void DeleteAll(MessageHandlerMap& map) {
  for (auto& entry : map)
    delete entry.second;
  map.clear();
}

// The vector fixes the order of registration; the map sorts the same 39 names in its own way.
TEST(VonmirRunnerTest, ThirtyNineFamiliesInTheirFixedOrder) {
  const std::vector<std::string> expected = {
      "app",
      "event",
      "graySwitchLemon",
      "orgFeatureSwitcher",
      "my",
      "pzSearch",
      "pzContact",
      "pznet",
      "conversation",
      "auth",
      "window",
      "platform",
      "tray",
      "message",
      "groupsetting",
      "util",
      "cookie",
      "user",
      "search",
      "download",
      "zell",
      "fileTask",
      "calendar",
      "emotion",
      "pzAnnouncement",
      "pzGroupAnnouncement",
      "dynamicEmotion",
      "functionalConvSetting",
      "conference",
      "pzinfo",
      "externalContact",
      "streamLineMode",
      "pzConference",
      "pzTodo",
      "pzDisk",
      "dragdrop",
      "pzzell",
      "fs",
      "customAvatar",
  };
  EXPECT_EQ(RegisteredSdkNames(), expected);

  MessageHandlerMap map;
  CreateMessageHandlers(map);
  ASSERT_EQ(map.size(), 39u);
  for (const std::string& name : expected)
    EXPECT_TRUE(map.count(name)) << name;
  // A missing name would give a null pointer from operator[], and a cast of null is null, so that
  // fails here too.
  EXPECT_TRUE(dynamic_cast<jsapi_handler::EventHandler*>(map["event"]));
  EXPECT_TRUE(dynamic_cast<jsapi_handler::ConversationHandler*>(map["conversation"]));
  // The map is ordered by UTF-16 code unit: upper case before lower case.
  EXPECT_EQ(map.begin()->first.ToString(), "app");
  auto disk = map.find(CefString("pzDisk"));
  ASSERT_NE(disk, map.end());
  EXPECT_EQ(std::next(disk)->first.ToString(), "pzGroupAnnouncement");
  DeleteAll(map);
}

TEST(VonmirRunnerTest, EachClientHandlerOwnsItsOwnInstances) {
  MessageHandlerMap first, second;
  CreateMessageHandlers(first);
  CreateMessageHandlers(second);
  for (const auto& entry : first)
    EXPECT_NE(entry.second, second[entry.first]) << entry.first.ToString();
  DeleteAll(first);
  // The other set still answers as a family does.
  EXPECT_FALSE(second["message"]->OnQuery(nullptr, nullptr, 1, "noSuchApi", CefListValue::Create(), nullptr));
  DeleteAll(second);
}

TEST(VonmirRunnerTest, ApiNamesCoverEveryRowOfEveryTableOnce) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> families = RegisteredApiNames();
  std::vector<std::string> sdks;
  for (const auto& family : families) {
    sdks.push_back(family.first);
    EXPECT_FALSE(family.second.empty()) << family.first;
    // A set drops repeats, so equal sizes mean that no name is listed twice.
    std::set<std::string> distinct(family.second.begin(), family.second.end());
    EXPECT_EQ(distinct.size(), family.second.size()) << family.first;
  }
  EXPECT_EQ(sdks, RegisteredSdkNames());

  struct Case {
    const char* sdk;
    const char* name;
    size_t index;  // in the family's list
  };
  // Described twice, dispatched but never described, described for the render process only.
  const Case cases[] = {
      {"window", "getName", 0},           {"window", "close", 10},   {"message", "getMessageById", 3},
      {"fileTask", "deleteAllExcept", 4}, {"util", "appDataDir", 0}, {"event", "register", 0},
  };
  for (const Case& c : cases) {
    auto family = std::find_if(families.begin(), families.end(), [&](const auto& f) { return f.first == c.sdk; });
    // These two checks must stop the test, because the lines below read through the iterator and
    // the index.
    ASSERT_NE(family, families.end()) << c.sdk;
    ASSERT_LT(c.index, family->second.size()) << c.sdk;
    EXPECT_EQ(family->second[c.index], c.name) << c.sdk;
    EXPECT_EQ(std::count(family->second.begin(), family->second.end(), c.name), 1) << c.sdk << "." << c.name;
  }
}

}  // namespace
}  // namespace vonmir_runner
}  // namespace client_zell
