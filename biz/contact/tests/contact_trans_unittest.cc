// Directory records into profiles and organisations: the organisation lines, the field tables of the three
// record kinds, and the employee code kept in the profile's extension.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "biz/contact/auth_org.h"
#include "biz/contact/contact_define.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/user_profile.h"

namespace biz {
namespace {

// Builds one entry of an organisation list. The type defaults to "ORG"; the cases below pass
// "TENANT" where an entry must be left out of the long line.
Organization Org(const std::wstring& name, const std::string& code, const std::string& type = "ORG") {
  Organization org;
  org.organizationName = name;
  org.organizationCode = code;
  org.defaultTypeCode = type;
  return org;
}

// Builds one position with its own organisation list. The unit code is what the short line is
// matched against, so it need not occur in the list, and some cases below use that.
EmployeePositionLine Line(bool main, const std::string& unit, std::vector<Organization> organizations,
                          const std::wstring& job = L"") {
  EmployeePositionLine line;
  line.employeePosition.mainJob = main;
  line.employeePosition.govaffairsBaseProperties.govEmpPosUnit.code = unit;
  line.employeePosition.govaffairsBaseProperties.govEmpPosJob = job;
  line.organizationLine.organizations = std::move(organizations);
  return line;
}

// Team, Bureau, Province and the tenant Nation, in list order.
std::vector<Organization> TeamToNation() {
  // The list runs from the lowest level up to the tenant, while the expected lines read from the
  // top down. A walk from the front would give "Team-Bureau-Province" and fail the cases below.
  return {Org(L"Team", "g1"), Org(L"Bureau", "u1"), Org(L"Province", "p1"), Org(L"Nation", "t1", "TENANT")};
}

// Both lines join names with "-" from the end of the list to its front. The long line leaves out
// tenant entries. The short line begins at the entry whose code equals the position's unit code
// and runs down to the front, and it stays empty if no code matches.
TEST(ContactTransTest, OrganisationLinesComeFromTheFirstMainPositionWalkedFromTheTop) {
  struct Case {
    const char* name;
    std::vector<EmployeePositionLine> lines;
    const char* org_info;
  };
  // With unit "u1" the walk meets Nation, a tenant and so not in the long line, then Province,
  // then Bureau, where "u1" matches and the short line begins, then Team. That gives
  // "Province-Bureau-Team" and "Bureau-Team". With unit "t" the match falls on the tenant itself,
  // so T shows in the short line but not in the long one. The strings are compared whole, so key
  // order and the empty values count too.
  const Case cases[] = {
      {"unit on the line",
       {Line(true, "u1", TeamToNation())},
       R"({"orgline_long":"Province-Bureau-Team","orgline_short":"Bureau-Team"})"},
      {"unit not on the line",
       {Line(true, "x9", TeamToNation())},
       R"({"orgline_long":"Province-Bureau-Team","orgline_short":""})"},
      {"first main position wins",
       {Line(false, "g1", TeamToNation()), Line(true, "p1", TeamToNation()), Line(true, "g1", TeamToNation())},
       R"({"orgline_long":"Province-Bureau-Team","orgline_short":"Province-Bureau-Team"})"},
      {"no main position", {Line(false, "u1", TeamToNation())}, R"({"orgline_long":"","orgline_short":""})"},
      {"empty unit code matches an empty organisation code",
       {Line(true, "", {Org(L"A", ""), Org(L"T", "t", "TENANT")})},
       R"({"orgline_long":"A","orgline_short":"A"})"},
      {"the short line goes on past a tenant",
       {Line(true, "t", {Org(L"A", "a"), Org(L"T", "t", "TENANT")})},
       R"({"orgline_long":"A","orgline_short":"T-A"})"},
  };
  for (const Case& c : cases) {
    GovEmployeeAccount account;
    account.employeePositionLines = c.lines;
    const UserProfilePtr profile = ContactManager::TransFrom(account);
    EXPECT_EQ(c.org_info, profile->org_Info_str()) << c.name;
    // Each position yields an organisation entry, main or not, even though one position alone
    // supplies the two lines.
    EXPECT_EQ(c.lines.size(), profile->auth_orgs().size()) << c.name;
  }
}

TEST(ContactTransTest, EmployeeAccountFillsTheProfileTable) {
  GovEmployeeAccount account;
  // This id is above 2147483647, the largest signed 32-bit value. Narrowed to 32 signed bits on
  // its way to uid() it would come out as -294967296.
  account.account.id = 4000000000u;
  account.account.nickName = L"小张";
  account.account.lastName = L"张三";
  account.account.status = 7;
  account.account.activeLevel = 2;
  account.account.avatar = "@avatar";
  account.employee.employeeName = L"张三丰";
  account.employee.employeeCode = "E1";
  account.employee.govaffairsBaseProperties.govEmpCellPhoneNo = "138****0000";
  account.employee.govaffairsBaseProperties.govEmpGender.code = "1";
  account.employeeExtInfo.employeeNameFullPinyin = "zhang san feng";
  // The second position has no unit, no organisations and is not the main job. It is here to show
  // that such a position still becomes an entry and keeps its job title.
  account.employeePositionLines = {Line(true, "u1", TeamToNation(), L"科长"), Line(false, "", {}, L"顾问")};
  account.employeePositionLines[0].employeePosition.govaffairsBaseProperties.govEmpPosUnit.name = L"市局";
  account.visibilityServiceTypeModel.visibility = true;
  account.visibilityServiceTypeModel.dataErrorMsg = L"无";
  // The middle text must not reach the extension: the JSON expected below carries just the type
  // code and the last field, as "serviceTypeInfoMsg".
  account.visibilityServiceTypeModel.serviceTypeModels = {{"im", L"not written", "ok"}};

  const UserProfilePtr profile = ContactManager::TransFrom(account);
  EXPECT_EQ(4000000000, profile->uid());
  EXPECT_EQ("小张", profile->nick());
  // The three names come from different places: nick from nickName, real name from the account's
  // lastName, and alias from the employee's employeeName. The values differ so that a swap between
  // them shows up.
  EXPECT_EQ("张三", profile->real_name());
  EXPECT_EQ(7, profile->status());
  // One source field, employeeNameFullPinyin, fills both pinyin fields of the profile.
  EXPECT_EQ("zhang san feng", profile->nick_pinyin());
  EXPECT_EQ("zhang san feng", profile->alias_pinyin());
  EXPECT_EQ("张三丰", profile->alias());
  EXPECT_EQ("138****0000", profile->mobile());
  EXPECT_TRUE(profile->is_org_user());
  EXPECT_TRUE(profile->is_active());
  EXPECT_EQ("M", profile->gender());
  // The avatar value goes to the media id, and the URL field stays empty.
  EXPECT_EQ("@avatar", profile->avatar_media_id());
  EXPECT_EQ("", profile->avatar_url());
  EXPECT_EQ("", profile->domainCode());
  ASSERT_EQ(2u, profile->auth_orgs().size());
  // corpId() carries the job title of the position, not a code. The name comes from the unit, and
  // org_id() stays empty although the unit has the code "u1".
  EXPECT_EQ("科长", profile->auth_orgs()[0]->corpId());
  EXPECT_EQ("市局", profile->auth_orgs()[0]->org_name());
  EXPECT_EQ("", profile->auth_orgs()[0]->org_id());
  EXPECT_EQ("顾问", profile->auth_orgs()[1]->corpId());
  // The extension is compared as text, so the order of its keys is part of what is checked.
  // "dataError" is written as false although the test does not set it.
  EXPECT_EQ(
      R"({"employeeCode":"E1","visibilityServiceTypeModel":{"visibility":true,"dataError":false,"dataErrorMsg":"无",)"
      R"("serviceTypeModels":[{"serviceTypeCode":"im","serviceTypeInfoMsg":"ok"}]}})",
      profile->extension());
  EXPECT_EQ("E1", ContactManager::GetEmployeeCode(profile));
}

// Runs the same codes through an employee account and a card, so that the two conversions cannot
// drift apart on gender. Activity is checked on the account alone, where it depends on
// activeLevel.
TEST(ContactTransTest, GenderIsMaleOnlyForCodeOneAndActivityNeedsALevel) {
  struct Case {
    const char* code;
    uint32_t active_level;
    const char* gender;
    bool active;
  };
  // Code "1" gives "M" and the other three give "F", including the empty code and the letter "M",
  // which is not taken as a gender in its own right. Levels 1 and 5 count as active and level 0
  // does not.
  const Case cases[] = {{"1", 1, "M", true}, {"2", 0, "F", false}, {"", 5, "F", true}, {"M", 0, "F", false}};
  for (const Case& c : cases) {
    GovEmployeeAccount account;
    account.employee.govaffairsBaseProperties.govEmpGender.code = c.code;
    account.account.activeLevel = c.active_level;
    const UserProfilePtr profile = ContactManager::TransFrom(account);
    EXPECT_EQ(c.gender, profile->gender()) << c.code;
    EXPECT_EQ(c.active, profile->is_active()) << c.code;

    GovUserData card;
    // Card codes are wide strings. Building one from a range of chars widens them one by one,
    // which is enough for the ASCII codes used here but would not decode UTF-8.
    card.gender.code = std::wstring(c.code, c.code + std::char_traits<char>::length(c.code));
    EXPECT_EQ(c.gender, ContactManager::TransFrom(card)->gender()) << c.code;
  }
}

GovUserDataPosition CardPosition(bool main, const std::wstring& department) {
  GovUserDataPosition position;
  position.isMainJob = main;
  position.department.value = department;
  return position;
}

TEST(ContactTransTest, CardFillsTheProfileAndTakesTheDepartmentAsOrganisationLine) {
  GovUserData card;
  // This is 2 to the power 53 plus 1, the first whole number a double cannot hold. A conversion
  // that passed through a double would end in 992 instead of 993.
  card.vieweeAccountId = 9007199254740993;
  card.vieweeDomainCode = L"gov";
  card.vieweeDomainTag = L"政务";
  card.vieweeEmployeeCode = L"E2";
  card.name.has = true;
  card.name.value = L"李四";
  card.memo.value = L"老李";
  card.cellphoneNumber.value = L"139****0000";
  card.avatar.value = L"@li";
  card.vieweeEmployeeStatus.code = L"F";
  GovUserDataPosition first = CardPosition(false, L"一处");
  first.organization.code = L"o1";
  first.unit.code = L"u1";
  first.unit.value = L"市局";
  first.department.code = L"d1";
  first.job.value = L"科员";
  first.phoneNumber.value = L"0571";
  first.email.value = L"li@gov";
  first.address.value = L"一号";
  // Two labels share the code "office", and the later one wins: the entry's office is "202", not
  // "101". The "room" label between them must not change the result.
  first.extProperties = {RichLabel{true, true, L"office", L"", L"101", false},
                         RichLabel{true, true, L"room", L"", L"x", false},
                         RichLabel{true, true, L"office", L"", L"202", false}};
  // Two of the four positions are main jobs, and the department of the later one, the third
  // position, becomes the organisation line. Employee accounts settle the same tie the other way,
  // by the first main position, so the two walks cannot be merged as they stand.
  card.positions = {first, CardPosition(true, L"二处"), CardPosition(true, L"三处"), CardPosition(false, L"四处")};

  const UserProfilePtr profile = ContactManager::TransFrom(card);
  EXPECT_EQ(9007199254740993, profile->uid());
  EXPECT_EQ("李四", profile->nick());
  EXPECT_EQ("李四", profile->real_name());
  // Status 3 goes with the status code "F" set above. The cards in the next test carry no status
  // code and expect 2.
  EXPECT_EQ(3, profile->status());
  EXPECT_EQ("老李", profile->alias());
  EXPECT_EQ("139****0000", profile->mobile());
  EXPECT_EQ("@li", profile->avatar_media_id());
  // This "F" comes from the gender code left unset on the card. The "F" given above is the
  // employee status and has no part in it.
  EXPECT_EQ("F", profile->gender());
  EXPECT_EQ("gov", profile->domainCode());
  EXPECT_EQ("政务", profile->domainTag());
  EXPECT_TRUE(profile->is_active());
  EXPECT_EQ(R"({"domainCode":"gov","domainTag":"政务","employeeCode":"E2"})", profile->extension());
  // A card has no organisation list to walk, so the one department name serves as both the long
  // and the short line.
  EXPECT_EQ(R"({"orgline_long":"三处","orgline_short":"三处"})", profile->org_Info_str());
  ASSERT_EQ(4u, profile->auth_orgs().size());
  const AuthOrg& org = *profile->auth_orgs()[0];
  EXPECT_EQ("o1", org.org_id());
  EXPECT_EQ("u1", org.unit_id());
  EXPECT_EQ("d1", org.dept_id());
  EXPECT_EQ("科员", org.corpId());
  EXPECT_EQ("市局", org.org_name());
  EXPECT_EQ("一处", org.deptName());
  EXPECT_EQ("0571", org.phone());
  EXPECT_EQ("li@gov", org.mail());
  EXPECT_EQ("一号", org.address());
  EXPECT_EQ("202", org.office());
}

// The has flag of the name label decides, not its text. Without the flag both names become
// "delete"; with the flag and an empty text they stay empty.
TEST(ContactTransTest, CardNamesStatusAndDepartmentFallBacks) {
  struct Case {
    const char* name;
    bool has_name;
    std::vector<GovUserDataPosition> positions;
    const char* nick;
    int32_t status;
    const char* org_info;
  };
  // Neither position in the second case is a main job, so the department of the first one is used.
  // With no positions at all both lines are empty, yet the JSON with its two keys is still
  // written.
  const Case cases[] = {
      {"no name label", false, {}, "delete", 2, R"({"orgline_long":"","orgline_short":""})"},
      {"empty name label",
       true,
       {CardPosition(false, L"一处"), CardPosition(false, L"二处")},
       "",
       2,
       R"({"orgline_long":"一处","orgline_short":"一处"})"},
  };
  for (const Case& c : cases) {
    GovUserData card;
    card.name.has = c.has_name;
    card.positions = c.positions;
    const UserProfilePtr profile = ContactManager::TransFrom(card);
    EXPECT_EQ(c.nick, profile->nick()) << c.name;
    EXPECT_EQ(c.nick, profile->real_name()) << c.name;
    EXPECT_EQ(c.status, profile->status()) << c.name;
    EXPECT_EQ(c.org_info, profile->org_Info_str()) << c.name;
    EXPECT_EQ(c.positions.size(), profile->auth_orgs().size()) << c.name;
  }
}

// The light record has no label flags, so a name left unset is what turns into "delete" here.
// Setting the name at the end and converting again gives that name.
TEST(ContactTransTest, LightRecordFillsOnlyItsFields) {
  GovUserLightData light;
  light.vieweeAccountId = 12;
  light.nameFullPinyin = "wang";
  light.memo = "W";
  light.avatar = "@w";
  light.queryedDomainCode = "gov";
  light.queryedDomainTag = "tag";
  UserProfilePtr profile = ContactManager::TransFrom(light);
  EXPECT_EQ(12, profile->uid());
  EXPECT_EQ("delete", profile->nick());
  EXPECT_EQ("delete", profile->real_name());
  EXPECT_EQ("wang", profile->nick_pinyin());
  EXPECT_EQ("W", profile->alias());
  EXPECT_EQ("@w", profile->avatar_media_id());
  EXPECT_EQ("gov", profile->domainCode());
  EXPECT_EQ("tag", profile->domainTag());
  EXPECT_TRUE(profile->is_active());
  EXPECT_TRUE(profile->is_org_user());
  // The light record supplies nothing for status, gender, extension or organisations. Code that
  // reads such a profile has to expect -1 and empty values here, while the active and
  // organisation-user flags are set.
  EXPECT_EQ(-1, profile->status());
  EXPECT_EQ("", profile->gender());
  EXPECT_EQ("", profile->extension());
  EXPECT_TRUE(profile->auth_orgs().empty());
  light.name = "王五";
  EXPECT_EQ("王五", ContactManager::TransFrom(light)->nick());
}

// SetEmployeeCode edits one key of a JSON object kept as text. Text that does not parse, or parses
// to something other than an object such as "[1,2]", is replaced by a new object, so its former
// content is lost. Other keys of an object are kept.
TEST(ContactTransTest, EmployeeCodeLivesInTheExtension) {
  struct Case {
    const char* extension;
    const char* after_set;  // after SetEmployeeCode(..., "E9")
    const char* code_before;
  };
  // A new key goes to the end, after "domainTag", while an existing one is changed in place,
  // between "a" and "b". GetEmployeeCode gives an empty string for text without the key and for
  // text that is not an object.
  const Case cases[] = {
      {"", R"({"employeeCode":"E9"})", ""},
      {"{}", R"({"employeeCode":"E9"})", ""},
      {"not json", R"({"employeeCode":"E9"})", ""},
      {"[1,2]", R"({"employeeCode":"E9"})", ""},
      {R"({"domainCode":"d","domainTag":"t"})", R"({"domainCode":"d","domainTag":"t","employeeCode":"E9"})", ""},
      {R"({"a":1,"employeeCode":"E1","b":[true]})", R"({"a":1,"employeeCode":"E9","b":[true]})", "E1"},
  };
  for (const Case& c : cases) {
    auto profile = std::make_shared<UserProfile>();
    profile->set_extension(c.extension);
    EXPECT_EQ(c.code_before, ContactManager::GetEmployeeCode(profile)) << c.extension;
    ContactManager::SetEmployeeCode(profile, "E9");
    EXPECT_EQ(c.after_set, profile->extension()) << c.extension;
    EXPECT_EQ("E9", ContactManager::GetEmployeeCode(profile)) << c.extension;
  }
}

}  // namespace
}  // namespace biz
