/*
 * Checks the profile objects through their accessors and through base JSON values: the defaults of
 * a new profile, the flags of the settings, and the members of an organisation record written and
 * read back. The reading tests feed wrong kinds of JSON into fresh objects and expect the defaults
 * to stay. Expected texts list members alphabetically, because a base dictionary is written in key
 * order, not in the order of the setter calls.
 */
#include <string>

#include "base/json/json_writer.h"
#include "base/values.h"
#include "biz/contact/auth_org.h"
#include "biz/contact/user_profile.h"
#include "biz/contact/user_profile_settings.h"
#include "gtest/gtest.h"

namespace biz {
namespace {

std::string Write(const base::Value& value) {
  std::string json;
  base::JSONWriter::Write(value, &json);
  return json;
}

TEST(UserProfileTest, NewProfileHoldsTheDefaults) {
  UserProfile profile;
  EXPECT_EQ(-1, profile.uid());
  EXPECT_EQ(-1, profile.dob());
  EXPECT_EQ(-1, profile.active_time());
  EXPECT_EQ(-1, profile.tag());
  EXPECT_EQ(-1, profile.user_type());
  EXPECT_EQ(-1, profile.status());
  EXPECT_FALSE(profile.is_active());
  EXPECT_FALSE(profile.is_data_completed());
  EXPECT_FALSE(profile.is_org_user());
  EXPECT_EQ("", profile.nick());
  EXPECT_TRUE(profile.labels().empty());
  EXPECT_TRUE(profile.auth_orgs().empty());
  EXPECT_TRUE(profile.orgId_list().empty());
  // The three object pointers start null, so code that reads them from a new profile has to test
  // them first.
  EXPECT_FALSE(profile.org_info());
  EXPECT_FALSE(profile.settings());
  EXPECT_FALSE(profile.businessCardOrgInfo());
}

TEST(UserProfileTest, NewAvatarMediaIdDropsTheAvatarUrl) {
  UserProfile profile;
  profile.set_avatar_media_id("media-1");
  EXPECT_EQ("media-1", profile.avatar_media_id());
  EXPECT_EQ("", profile.avatar_url());
}

TEST(UserProfileSettingsTest, FlagsStartTrueAndReadOnlyBooleanMembers) {
  UserProfileSettings settings;
  EXPECT_EQ("{\"showOrgToAll\":true,\"tagTitleOn\":true}", Write(*settings.ToJsonValue()));

  // Each row gives a text and the flags expected after reading it. The number 0 and the text
  // "false" are not converted to booleans, and a valid array is refused just like broken JSON.
  struct Case {
    const char* json;
    bool show_org_to_all;
    bool tag_title_on;
  } cases[] = {
      {"{\"tagTitleOn\":false}", true, false},
      {"{\"showOrgToAll\":false,\"tagTitleOn\":false}", false, false},
      {"{\"showOrgToAll\":0,\"tagTitleOn\":\"false\"}", true, true},
      {"[false]", true, true},
      {"not json", true, true},
      {"", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // A fresh record for each row: a true flag is then the untouched default and not left over
    // from the row before.
    UserProfileSettings read;
    read.FromJsonString(c.json);
    EXPECT_EQ(c.show_org_to_all, read.show_org_to_all());
    EXPECT_EQ(c.tag_title_on, read.tag_title_on());
  }
}

TEST(AuthOrgTest, JsonCarriesTheTenMembersAndReadsBackByType) {
  AuthOrg org;
  EXPECT_EQ(-1, org.vipLevel());
  EXPECT_EQ(-1, org.authLevel());
  org.set_org_id("7");
  org.set_org_name("Office");
  org.set_logo_media_id("logo");
  org.set_corpId("corp");
  org.set_vipLevel(3);
  org.set_authLevel(2);
  org.set_authFromB2b(true);
  org.set_thirdPartyEncrypt(true);
  // The department name and unit id are set here but have no member in the JSON, so they come back
  // empty below.
  org.set_deptName("dept");
  org.set_unit_id("unit");
  const std::string json = Write(*org.ToJsonValue());
  // Members that were never set, here encryptedOrgId and token, are still written, as empty
  // strings.
  EXPECT_EQ(
      "{\"authFromB2b\":true,\"authLevel\":2,\"corpId\":\"corp\",\"encryptedOrgId\":\"\",\"logoMediaId\":\"logo\","
      "\"orgId\":\"7\",\"orgName\":\"Office\",\"thirdPartyEncrypt\":true,\"token\":\"\",\"vipLevel\":3}",
      json);

  AuthOrg read;
  read.FromJsonString(json);
  EXPECT_EQ("7", read.org_id());
  EXPECT_EQ("Office", read.org_name());
  EXPECT_EQ(3, read.vipLevel());
  EXPECT_TRUE(read.auth_from_b2b());
  EXPECT_TRUE(read.thirdPartyEncrypt());
  EXPECT_EQ("", read.deptName());
  EXPECT_EQ("", read.unit_id());

  // Neither the text "3" nor the real number 3.5 passes as an integer, so the level keeps its
  // default of -1.
  for (const char* wrong : {"{\"vipLevel\":\"3\"}", "{\"vipLevel\":3.5}", "[1]", "5", "{bad"}) {
    SCOPED_TRACE(wrong);
    AuthOrg unchanged;
    unchanged.FromJsonString(wrong);
    EXPECT_EQ(-1, unchanged.vipLevel());
  }
}

}  // namespace
}  // namespace biz
