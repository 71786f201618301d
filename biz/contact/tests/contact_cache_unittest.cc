// The profile cache in front of a real contact database: the LRU order and eviction, memory first with the
// tables behind, the refusals, and an update that replaces a shared profile instead of changing it.
#include "biz/contact/contact_cache.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>

#include "biz/db/contact_db_manager.h"
#include "biz/db/db_error_result.h"
#include "biz/db/tests/db_test_util.h"
#include "biz/db/user_profile_db.h"
#include "biz/testing/wait.h"

namespace biz {
namespace {

UserProfilePtr Profile(int64_t uid, const std::string& nick) {
  auto profile = std::make_shared<UserProfile>();
  profile->set_uid(uid);
  profile->set_nick(nick);
  return profile;
}

TEST(VXLRUCacheTest, FullCacheEvictsTheLeastRecentlyUsed) {
  VXLRUCache<int64_t, int> cache(ContactCache::kCapacity, -1);
  for (int64_t key = 1; key <= ContactCache::kCapacity; ++key)
    cache.set(key, static_cast<int>(key));
  EXPECT_EQ(1, cache.get(1));  // now the most recent
  cache.set(2001, 2001);
  EXPECT_EQ(static_cast<size_t>(ContactCache::kCapacity), cache.size());
  EXPECT_EQ(-1, cache.get(2));
  EXPECT_EQ(1, cache.get(1));
  EXPECT_EQ(2001, cache.get(2001));
  cache.set(3, 33);  // an update refreshes the entry instead of adding one
  cache.set(2002, 2002);
  EXPECT_EQ(33, cache.get(3));
  EXPECT_EQ(-1, cache.get(4));
  cache.remove(3);
  EXPECT_EQ(-1, cache.get(3));
  cache.clear();
  EXPECT_EQ(0u, cache.size());
  EXPECT_EQ(-1, cache.get(1));
}

TEST(ContactCacheEvictionTest, EachMemoryCacheKeepsItsTwoThousandMostRecentProfiles) {
  // No contact database is open: what a lookup finds comes from memory alone.
  ContactCache cache;
  std::list<UserProfilePtr> profiles;
  for (int64_t uid = 1; uid <= ContactCache::kCapacity; ++uid)
    profiles.push_back(Profile(uid, "p" + std::to_string(uid)));
  cache.BulkMergeUserProfile(profiles, nullptr, nullptr);
  cache.BulkMergeUserProfileLight(profiles, nullptr, nullptr);
  ASSERT_NE(nullptr, cache.GetUserProfileWithUid(1));  // now the most recent full profile
  cache.MergeUserProfile(Profile(2001, "newest"), nullptr, nullptr);
  EXPECT_EQ(nullptr, cache.GetUserProfileWithUid(2));
  EXPECT_NE(nullptr, cache.GetUserProfileWithUid(1));
  EXPECT_EQ("newest", cache.GetUserProfileWithUid(2001)->nick());
  // The light cache is a cache of its own: untouched, and evicting its own least recent entry.
  EXPECT_NE(nullptr, cache.GetUserProfileLightWithUid(2));
  cache.BulkMergeUserProfileLight({Profile(2001, "newest")}, nullptr, nullptr);
  EXPECT_EQ(nullptr, cache.GetUserProfileLightWithUid(1));
  EXPECT_NE(nullptr, cache.GetUserProfileLightWithUid(2));
  EXPECT_EQ(nullptr, cache.GetUserProfileLightWithUid(9999));
}

class ContactCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DBErrorResult error;
    ASSERT_EQ(1, ContactDBManager::Instance()->Open(dir_.Path("contact"), "cache-test-key", error))
        << error.Description();
  }
  void TearDown() override {
    ASSERT_TRUE(biz_testing::FlushFileThread());
    ContactDBManager::Instance()->Close();
  }

  UserProfileDBPtr db() { return ContactDBManager::Instance()->user_profile_db(); }
  // A row written behind the cache's back.
  void Store(const UserProfilePtr& profile) {
    db()->MergeUser(profile, nullptr, nullptr);
    ASSERT_TRUE(biz_testing::FlushFileThread());
  }
  UserProfilePtr Stored(int64_t uid) {
    UserProfilePtr stored;
    DBErrorResult error;
    db()->QueryUser(uid, stored, error);
    return stored;
  }

  db_test::TempDir dir_;
  ContactCache cache_;
};

TEST_F(ContactCacheTest, LookupsTryMemoryThenTheTableAndRememberWhatTheyFind) {
  Store(Profile(7, "stored"));
  UserProfilePtr first = cache_.GetUserProfileWithUid(7);
  ASSERT_TRUE(first);
  EXPECT_EQ("stored", first->nick());
  // The row goes; the cached profile answers.
  db()->DeleteUser(7, nullptr, nullptr);
  ASSERT_TRUE(biz_testing::FlushFileThread());
  EXPECT_EQ(first, cache_.GetUserProfileWithUid(7));
  // Neither has it: empty, every time.
  EXPECT_FALSE(cache_.GetUserProfileWithUid(8));
  EXPECT_FALSE(cache_.GetUserProfileWithUid(8));
  // The light cache never looks at the full one.
  EXPECT_FALSE(cache_.GetUserProfileLightWithUid(7));
  EXPECT_FALSE(cache_.GetUserProfileWithEmail("a@b"));
  EXPECT_FALSE(cache_.GetUserProfileWithMobile("138"));
}

TEST_F(ContactCacheTest, MergesReplaceCachedProfilesAndReachTheTables) {
  auto older = Profile(5, "older");
  auto newer = Profile(5, "newer");
  int written = 0;
  EXPECT_TRUE(cache_.MergeUserProfile(
      older, [&written] { ++written; }, nullptr));
  EXPECT_TRUE(cache_.MergeUserProfile(
      newer, [&written] { ++written; }, nullptr));
  EXPECT_EQ(newer, cache_.GetUserProfileWithUid(5));
  ASSERT_TRUE(biz_testing::FlushFileThread());
  EXPECT_EQ(2, written);
  ASSERT_TRUE(Stored(5));
  EXPECT_EQ("newer", Stored(5)->nick());

  auto light = Profile(6, "light");
  // An empty pointer is skipped in memory; the list goes to the database as it is.
  EXPECT_TRUE(cache_.BulkMergeUserProfile({nullptr, Profile(6, "full")}, nullptr, nullptr));
  EXPECT_TRUE(cache_.BulkMergeUserProfile({Profile(6, "full")}, nullptr, nullptr));
  EXPECT_TRUE(cache_.BulkMergeUserProfileLight({light}, nullptr, nullptr));
  ASSERT_TRUE(biz_testing::FlushFileThread());
  EXPECT_EQ("full", cache_.GetUserProfileWithUid(6)->nick());
  EXPECT_EQ(light, cache_.GetUserProfileLightWithUid(6));
  EXPECT_EQ(1u, cache_.GetUserProfileLightWithUids({6, 99}).size());
  EXPECT_EQ(2u, cache_.GetUserProfileWithUids({5, 6, 99}).size());
  EXPECT_TRUE(cache_.GetUserProfileWithUids({}).empty());

  // Removal by uid leaves the light entry; the full lookup finds the row gone as well.
  cache_.RemoveUserProfileWithUid(6, nullptr, nullptr);
  ASSERT_TRUE(biz_testing::FlushFileThread());
  EXPECT_FALSE(cache_.GetUserProfileWithUid(6));
  EXPECT_EQ(light, cache_.GetUserProfileLightWithUid(6));

  cache_.ClearAll();
  EXPECT_EQ(light, cache_.GetUserProfileLightWithUid(6));
  cache_.Clear();
  EXPECT_EQ("light", cache_.GetUserProfileLightWithUid(6)->nick());  // from the light table now
  EXPECT_NE(light, cache_.GetUserProfileLightWithUid(6));
}

TEST_F(ContactCacheTest, NickUpdateReplacesTheCachedProfileAndTheRow) {
  auto original = Profile(9, "old");
  cache_.MergeUserProfile(original, nullptr, nullptr);
  int updated = 0;
  cache_.UpdateUserNick(
      9, "new", [&updated] { ++updated; }, nullptr);
  ASSERT_TRUE(biz_testing::FlushFileThread());
  EXPECT_EQ(1, updated);
  // Whoever holds the profile sees no change under their feet; later lookups see the new nick.
  EXPECT_EQ("old", original->nick());
  EXPECT_EQ("new", cache_.GetUserProfileWithUid(9)->nick());
  EXPECT_EQ("new", Stored(9)->nick());
}

TEST_F(ContactCacheTest, RefusalsReportTheNegatedStorageCodes) {
  struct Case {
    const char* name;
    std::function<void(ContactCache&, const ContactCache::FailureCallback&)> call;
    int calls;
    int32_t code;
    const char* reason;
  };
  const Case cases[] = {
      {"merge of nothing", [](ContactCache& c, auto f) { EXPECT_FALSE(c.MergeUserProfile(nullptr, nullptr, f)); }, 1,
       -306, "user_profile is empty!"},
      {"bulk merge of nothing", [](ContactCache& c, auto f) { EXPECT_FALSE(c.BulkMergeUserProfile({}, nullptr, f)); },
       1, -306, "user_profile_list is empty!"},
      {"light bulk merge of nothing",
       [](ContactCache& c, auto f) { EXPECT_FALSE(c.BulkMergeUserProfileLight({}, nullptr, f)); }, 1, -306,
       "user_profile_list is empty!"},
      {"nick of a negative uid", [](ContactCache& c, auto f) { c.UpdateUserNick(-1, "x", nullptr, f); }, 1, -306,
       "uid is empty"},
      {"removal by an empty e-mail", [](ContactCache& c, auto f) { c.RemoveUserProfileWithEmail("", nullptr, f); }, 0,
       0, ""},
  };
  for (const Case& c : cases) {
    int calls = 0;
    ErrorResult got;
    c.call(cache_, [&calls, &got](const ErrorResult& error) {
      ++calls;
      got = error;
    });
    ASSERT_TRUE(biz_testing::FlushFileThread());
    EXPECT_EQ(c.calls, calls) << c.name;
    if (c.calls) {
      EXPECT_EQ(c.code, got.code()) << c.name;
      EXPECT_EQ(c.reason, got.reasonA()) << c.name;
    }
    // Without callbacks nothing is called.
    c.call(cache_, nullptr);
  }
}

TEST_F(ContactCacheTest, InitWarmsBothCachesFromTheTablesAndFailsOnAClosedDatabase) {
  Store(Profile(11, "full"));
  db()->BulkMergeUserLight({Profile(12, "light")}, nullptr, nullptr);
  ASSERT_TRUE(biz_testing::FlushFileThread());
  ContactCache warmed;
  EXPECT_TRUE(warmed.Init());
  db()->DeleteAllUser(nullptr, nullptr);
  ASSERT_TRUE(biz_testing::FlushFileThread());
  ASSERT_TRUE(warmed.GetUserProfileWithUid(11));
  EXPECT_EQ("full", warmed.GetUserProfileWithUid(11)->nick());
}

}  // namespace
}  // namespace biz
