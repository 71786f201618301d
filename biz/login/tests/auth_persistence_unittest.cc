// The last user and the last login form in the global key-value store.
#include "biz/login/auth_persistence.h"

#include <gtest/gtest.h>

#include "biz/login/tests/login_store_fixture.h"

namespace biz {
namespace {

// Round trips of the last user and the last login form through AuthPersistence and the global
// key-value store. Each test saves a record or plants raw text under its key, then reads it back
// through AuthPersistence and, where the stored format matters, compares the text itself. Absent
// text, text that doesn't parse and text with keys left out give three different results, and the
// tests keep them apart.
class AuthPersistenceTest : public login_test::GlobalStoreTest {
 protected:
  // Reads the raw text past AuthPersistence, so a change of format shows even when saving and
  // loading still agree with each other.
  std::string Stored(const char* key) { return GlobalStorage::Instance().GetStringItem(key); }
};

TEST_F(AuthPersistenceTest, LastUserRoundTripsEverySavedField) {
  auto user = std::make_shared<LastUser>();
  user->set_tenant_id(20001);
  user->set_user_id(9007199254740993);  // beyond a double's exact range: kept as text
  user->set_login_type(1);
  user->set_account("li.si");
  user->set_mobile_number("13800000000");
  user->set_nick("李四");
  user->set_auto_login(true);
  user->set_avator_media_id("@m1");
  user->set_employee_code("E1");
  // Odd and above 2^53, so a detour through a double or through whole seconds would change it.
  user->set_last_time(base::Time::FromInternalValue(13350000000123457));
  user->set_access_token("at");
  user->set_expired_time(7200);
  user->set_refresh_token("rt");
  // This and the domain login name are set only to show below that saving drops them.
  user->set_org_id(5);
  user->set_domain_login_name("domain\\li");
  user->set_realm_flag_orgid(77);
  AuthPersistence::SaveLastUser(user);

  std::shared_ptr<LastUser> back = AuthPersistence::GetLastUser();
  ASSERT_TRUE(back);
  EXPECT_EQ(20001, back->tenant_id());
  EXPECT_EQ(9007199254740993, back->user_id());
  EXPECT_EQ(1, back->login_type());
  EXPECT_EQ("li.si", back->account());
  EXPECT_EQ("13800000000", back->mobile_number());
  EXPECT_EQ("李四", back->nick());
  EXPECT_TRUE(back->auto_login());
  EXPECT_EQ("@m1", back->avator_media_id());
  EXPECT_EQ("E1", back->employee_code());
  EXPECT_EQ(13350000000123457, back->last_time().ToInternalValue());
  EXPECT_EQ("at", back->access_token());
  EXPECT_EQ(7200, back->expired_time());
  EXPECT_EQ("rt", back->refresh_token());
  EXPECT_EQ(77, back->realm_flag_orgid());
  // Held in memory only.
  EXPECT_EQ(LastUser::kInvalidValue, back->org_id());
  EXPECT_EQ("", back->domain_login_name());
}

TEST_F(AuthPersistenceTest, LastUserIsOneCompactObjectWithSortedKeysAndNumbersAsText) {
  auto user = std::make_shared<LastUser>();
  // Every other field keeps its start value, so the text below shows what an unset field looks
  // like when stored.
  user->set_last_time(base::Time::FromInternalValue(13350000000000001));
  AuthPersistence::SaveLastUser(user);
  // The exact text pins the types: ids and times are quoted, while login_type is a bare number and
  // auto_login a bare boolean.
  EXPECT_EQ(
      "{\"access_token\":\"\",\"account\":\"\",\"auto_login\":false,\"avator_media_id\":\"\",\"employee_code\":\"\","
      "\"expired_time\":\"-1\",\"last_time\":\"13350000000000001\",\"login_type\":-1,\"mobile_number\":\"\","
      "\"nick\":\"\",\"realm_flag_orgid\":\"-1\",\"refresh_token\":\"\",\"tenant_id\":\"-1\",\"user_id\":\"-1\"}",
      Stored("VXLastUserData"));
  // A stored "-1" comes back as -1, so an unset field stays distinct from the 0 that a missing key
  // gives.
  std::shared_ptr<LastUser> back = AuthPersistence::GetLastUser();
  ASSERT_TRUE(back);
  EXPECT_EQ(-1, back->user_id());
  EXPECT_EQ(-1, back->tenant_id());
  EXPECT_EQ(-1, back->expired_time());
  EXPECT_EQ(-1, back->realm_flag_orgid());
  EXPECT_EQ(-1, back->login_type());
}

TEST_F(AuthPersistenceTest, StoredTextDecidesBetweenNoUserStartValuesAndMissingKeys) {
  EXPECT_EQ(nullptr, AuthPersistence::GetLastUser());

  // Text that doesn't parse still yields a user, with the start values, and not the null of an
  // absent entry.
  GlobalStorage::Instance().SetStringItem("VXLastUserData", "not json {");
  std::shared_ptr<LastUser> garbled = AuthPersistence::GetLastUser();
  ASSERT_TRUE(garbled);
  EXPECT_EQ(-1, garbled->user_id());
  EXPECT_EQ(-1, garbled->login_type());
  EXPECT_FALSE(garbled->auto_login());

  // Parsed text overrides the start values: the missing user_id reads as 0, not -1, and "12x"
  // gives 12 from its leading digits.
  GlobalStorage::Instance().SetStringItem("VXLastUserData", "{\"account\":\"a\",\"tenant_id\":\"12x\"}");
  std::shared_ptr<LastUser> sparse = AuthPersistence::GetLastUser();
  ASSERT_TRUE(sparse);
  EXPECT_EQ(0, sparse->user_id());
  EXPECT_EQ(0, sparse->login_type());
  EXPECT_FALSE(sparse->auto_login());
  EXPECT_EQ(12, sparse->tenant_id());
  EXPECT_EQ("a", sparse->account());
}

TEST_F(AuthPersistenceTest, NothingIsReadOrWrittenWhileTheStoreIsClosed) {
  // From here a save is dropped silently and a read returns null.
  GlobalStorage::Instance().Clear();
  AuthPersistence::SaveLastUser(std::make_shared<LastUser>());
  EXPECT_EQ(nullptr, AuthPersistence::GetLastUser());
}

TEST_F(AuthPersistenceTest, LastLoginFormRoundTripsUnderItsOwnKey) {
  auto config = std::make_shared<LastLoginConfig>();
  config->set_login_type(1);
  config->set_account("acc");
  config->set_mobile_number("138");
  config->set_auto_login(true);
  AuthPersistence::SaveLastLoginConfig(config);
  EXPECT_EQ("{\"account\":\"acc\",\"auto_login\":true,\"login_type\":1,\"mobile_number\":\"138\"}",
            Stored("VXLastLoginConfigData"));
  std::shared_ptr<LastLoginConfig> back = AuthPersistence::GetLastLoginConfig();
  ASSERT_TRUE(back);
  EXPECT_EQ(1, back->login_type());
  EXPECT_EQ("acc", back->account());
  EXPECT_EQ("138", back->mobile_number());
  EXPECT_TRUE(back->auto_login());
  // Saving the form must not create a last user.
  EXPECT_EQ(nullptr, AuthPersistence::GetLastUser());

  // As with the user, a key missing from parsed text reads as 0.
  GlobalStorage::Instance().SetStringItem("VXLastLoginConfigData", "{\"account\":\"b\"}");
  back = AuthPersistence::GetLastLoginConfig();
  ASSERT_TRUE(back);
  EXPECT_EQ(0, back->login_type());
  EXPECT_EQ("b", back->account());
}

}  // namespace
}  // namespace biz
