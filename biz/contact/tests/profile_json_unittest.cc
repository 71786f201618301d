// The JSON forms of the profile objects, checked through jq: members, their order and values, real-number ids
// that keep every digit, and the flat string maps of the base object.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "biz/contact/auth_org.h"
#include "biz/contact/user_profile.h"
#include "biz/contact/user_profile_settings.h"

namespace biz {
namespace {

// What jq's `filter` prints (compact) for `json`.
std::string Jq(const std::string& json, const std::string& filter) {
  // mkstemp overwrites the six X characters in place, so the array must be writable; afterwards
  // `path` holds the real file name.
  char path[] = "/tmp/profile_json_XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  std::ofstream(path) << json;
  // The filter stands between single quotes in the shell command, so it may contain double quotes
  // but no single quote. jq's error text goes into the result too, so a filter that fails shows up
  // in the comparison.
  const std::string command = "jq -c '" + filter + "' " + path + " 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
      out.append(buffer, got);
    pclose(pipe);
  }
  close(fd);
  unlink(path);
  // Only the last newline is dropped; a filter that prints several values still returns them on
  // separate lines.
  if (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

TEST(ProfileJsonTest, NewProfileWritesItsDefaultsInTheFixedMemberOrder) {
  const std::string json = UserProfile().ToJson();
  EXPECT_EQ(
      R"({"nick":"","avatarMediaId":"","uid":-1.0,"nickPinyin":"","gender":"","city":"","ver":-1,"isActive":false,)"
      R"("type":-1,"isDataComplete":false,"vonmirId":"","activeTime":-1.0,"status":-1,"orgEmail":"","extension":"",)"
      R"("orgIdList":[]})",
      json);
  // `keys_unsorted` gives the keys in document order, where `keys` would sort them and hide a
  // change of order.
  EXPECT_EQ(R"(["nick","avatarMediaId","uid","nickPinyin","gender","city","ver","isActive","type","isDataComplete",)"
            R"("vonmirId","activeTime","status","orgEmail","extension","orgIdList"])",
            Jq(json, "keys_unsorted"));
  // `has` tells a missing member from one written as null: unset objects must leave no member at
  // all.
  EXPECT_EQ("[-1,-1,[],false,false,false]",
            Jq(json, "[.uid, .status, .orgIdList, has(\"orgInfo\"), has(\"settings\"), has(\"businessCardOrgInfo\")]"));
}

TEST(ProfileJsonTest, FilledProfileWritesIdsAsRealNumbersAndItsObjects) {
  UserProfile profile;
  // 2^53 + 1 is the first positive integer a double cannot hold; a detour through one would print
  // 9007199254740992.0.
  profile.set_uid(9007199254740993);
  profile.set_nick("张\"三");
  // The extension is itself JSON text. It must come out as an escaped string, not as a nested
  // object.
  profile.set_extension(R"({"employeeCode":"E1"})");
  profile.set_orgId_list({5, 7});
  profile.set_active_time(1700000000000);
  profile.set_mobile("13800000000");
  auto org = std::make_shared<AuthOrg>();
  org->set_org_name("市局");
  org->set_deptName("not written");
  profile.set_org_info(org);
  profile.set_settings(std::make_shared<UserProfileSettings>());
  const std::string json = profile.ToJson();
  // jq reads numbers as doubles: the exact digits are checked on the text.
  EXPECT_NE(std::string::npos, json.find(R"("uid":9007199254740993.0)"));
  EXPECT_NE(std::string::npos, json.find(R"("orgIdList":[5.0,7.0])"));
  EXPECT_NE(std::string::npos, json.find(R"("activeTime":1700000000000.0)"));
  EXPECT_EQ(std::string::npos, json.find("13800000000"));
  EXPECT_EQ(R"(["张\"三","{\"employeeCode\":\"E1\"}","市局",-1,true,true,false])",
            Jq(json,
               "[.nick, .extension, .orgInfo.orgName, .orgInfo.vipLevel, .settings.showOrgToAll, "
               ".settings.tagTitleOn, has(\"businessCardOrgInfo\")]"));
  EXPECT_EQ("false", Jq(json, ".orgInfo | has(\"deptName\")"));
}

TEST(ProfileJsonTest, TheExtendCompanionIsCopiedWithItsProfile) {
  UserProfile profile;
  profile.extend()->set_short_number("6001");
  UserProfile copy = profile;
  // Changing the copy after the copying shows that each profile has its own companion; a shared
  // one would turn the first profile's number into 6002.
  copy.extend()->set_short_number("6002");
  EXPECT_EQ("6001", profile.extend()->short_number());
  EXPECT_EQ(R"({"shortNumber":"6002"})", copy.extend()->ToJson());
}

TEST(ProfileJsonTest, BaseObjectMapsAreFlatStringsWithDottedPaths) {
  BaseObject object;
  EXPECT_EQ(R"({"a":{"b":"v"}})", object.ToJson({{"a.b", "v"}}));
  EXPECT_EQ(R"({"x":"1","y":"2"})", object.ToJson({{"y", "2"}, {"x", "1"}}));
  const std::map<std::string, std::string> expected = {{"keep", "v"}};
  // Only a non-empty string under a non-empty key survives; the number is dropped, not turned into
  // text.
  EXPECT_EQ(expected, object.FromJson(R"({"keep":"v","empty":"","number":3,"":"no key"})"));
  for (const char* text : {"", "[]", "3", "{", "\"s\""})
    EXPECT_TRUE(object.FromJson(text).empty()) << text;
}

}  // namespace
}  // namespace biz
