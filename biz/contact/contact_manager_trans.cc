// The conversions of directory records into profiles and organisations.
#include <utility>

#include "base/strings/utf_string_conversions.h"
#include "biz/contact/auth_org.h"
#include "biz/contact/contact_define.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/org_line.h"
#include "biz/contact/user_profile.h"
#include "rapidjson/document.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "utility/json_helper.h"
#include "utility/json_parse.h"
#include "utility/rapidjson_helper.h"

namespace biz {

namespace {

// SetEmployeeCode writes the code under this key and GetEmployeeCode looks it up there, so the
// text is part of the stored extension format.
const char kEmployeeCode[] = "employeeCode";
// Used as nick and real name when a card carries no name label or a light record has an empty
// name.
const char kDeletedName[] = "delete";

std::string Utf8(const std::wstring& text) {
  return base::WideToUTF8(text);
}

std::string Compact(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

// The extension as an object to add to: empty, unreadable or non-object text starts afresh.
void ReadObject(const std::string& text, rapidjson::Document& doc) {
  // Valid JSON need not be an object: "[1]" parses well but has no members, and FindMember and
  // AddMember may only be called on an object. SetObject then drops whatever was parsed.
  if (text.empty() || utility::ParseJson(text, doc) != utility::JsonParseResult::kOk || !doc.IsObject())
    doc.SetObject();
}

std::string OrgInfoJson(const std::string& long_line, const std::string& short_line) {
  std::string json;
  rapid_json::JsonStrFromClass(json, UserProfileOrgInfo{long_line, short_line}, false);
  return json;
}

// Reads the current extension, adds one member and writes the whole text back, so members stored
// earlier, such as the employee code, survive. Call it once per profile: AddMember does not look
// for an existing key, and a second call would append a duplicate.
void AddVisibility(const VisibilityServiceTypeModel& visibility, UserProfile& profile) {
  rapidjson::Document doc;
  ReadObject(profile.extension(), doc);
  auto& allocator = doc.GetAllocator();
  rapidjson::Value model(rapidjson::kObjectType);
  model.AddMember("visibility", visibility.visibility, allocator);
  model.AddMember("dataError", visibility.dataError, allocator);
  // Passing the allocator makes the value copy the text. Utf8 returns a temporary that is gone
  // after this statement, and a value merely pointing at it would dangle.
  model.AddMember("dataErrorMsg", rapidjson::Value(Utf8(visibility.dataErrorMsg).c_str(), allocator), allocator);
  rapidjson::Value types(rapidjson::kArrayType);
  for (const ServiceTypeModel& type : visibility.serviceTypeModels) {
    rapidjson::Value entry(rapidjson::kObjectType);
    entry.AddMember("serviceTypeCode", rapidjson::Value(type.serviceTypeCode.c_str(), allocator), allocator);
    entry.AddMember("serviceTypeInfoMsg", rapidjson::Value(type.serviceTypeInfoMsg.c_str(), allocator), allocator);
    // PushBack moves the entry and leaves it null, which is why each round builds a new one. In
    // the same way, types and model must be complete before they are handed to their parents
    // below.
    types.PushBack(entry, allocator);
  }
  model.AddMember("serviceTypeModels", types, allocator);
  doc.AddMember("visibilityServiceTypeModel", model, allocator);
  profile.set_extension(Compact(doc));
}

}  // namespace

// static
UserProfilePtr ContactManager::TransFrom(const GovEmployeeAccount& account) {
  // Fills a new profile from the three parts of the reply: account, employee and extra info. The
  // extension is built in two merging steps, SetEmployeeCode and then AddVisibility, each keeping
  // what the other wrote.
  auto profile = std::make_shared<UserProfile>();
  const GovAccountInfo& info = account.account;
  const std::string& pinyin = account.employeeExtInfo.employeeNameFullPinyin;
  profile->set_uid(static_cast<int64_t>(info.id));
  profile->set_nick(Utf8(info.nickName));
  profile->set_real_name(Utf8(info.lastName));
  profile->set_status(static_cast<int32_t>(info.status));
  profile->set_nick_pinyin(pinyin);
  profile->set_is_org_user(true);
  profile->set_alias(Utf8(account.employee.employeeName));
  profile->set_alias_pinyin(pinyin);
  profile->set_mobile(account.employee.govaffairsBaseProperties.govEmpCellPhoneNo);
  // Any non-zero level counts as active; the account's separate isActive field is not consulted.
  profile->set_is_active(info.activeLevel != 0);
  // Only code "1" gives "M"; every other code, an empty one included, gives "F".
  profile->set_gender(account.employee.govaffairsBaseProperties.govEmpGender.code == "1" ? "M" : "F");
  profile->set_avatar_media_id(info.avatar);
  std::vector<AuthOrgPtr> orgs;
  // One organisation per position line, in the order of the reply.
  for (const EmployeePositionLine& line : account.employeePositionLines)
    orgs.push_back(OrgFromEmployeePosition(line.employeePosition));
  profile->set_auth_orgs(orgs);
  SetEmployeeCode(profile, account.employee.employeeCode);
  std::string long_line;
  std::string short_line;
  MainOrganisationLines(account, long_line, short_line);
  profile->set_org_Info_str(OrgInfoJson(long_line, short_line));
  AddVisibility(account.visibilityServiceTypeModel, *profile);
  return profile;
}

// static
UserProfilePtr ContactManager::TransFrom(const GovUserData& card) {
  auto profile = std::make_shared<UserProfile>();
  profile->set_uid(card.vieweeAccountId);
  // The test is on the label's presence, not on its text: a label that is present with an empty
  // value gives an empty name, not the placeholder.
  const std::string name = card.name.has ? Utf8(card.name.value) : std::string(kDeletedName);
  profile->set_nick(name);
  profile->set_real_name(name);
  // Code "F" gives 3; any other code, or none, gives 2.
  profile->set_status(card.vieweeEmployeeStatus.code == L"F" ? 3 : 2);
  profile->set_nick_pinyin(std::string());
  profile->set_is_org_user(true);
  profile->set_alias(Utf8(card.memo.value));
  profile->set_alias_pinyin(std::string());
  profile->set_mobile(Utf8(card.cellphoneNumber.value));
  profile->set_is_active(true);
  profile->set_gender(card.gender.code == L"1" ? "M" : "F");
  profile->set_avatar_media_id(Utf8(card.avatar.value));
  profile->set_domainCode(Utf8(card.vieweeDomainCode));
  profile->set_domainTag(Utf8(card.vieweeDomainTag));
  std::vector<AuthOrgPtr> orgs;
  std::wstring department;
  // Converts every position and remembers the department of the main job along the way. If several
  // are flagged, the last one wins. With positions A and B where only B is flagged, the department
  // is B's; with neither flagged it stays empty here.
  for (const GovUserDataPosition& position : card.positions) {
    orgs.push_back(OrgFromPosition(position));
    if (position.isMainJob)
      department = position.department.value;
  }
  // Without a department from a main job, the first position supplies it. The check for an empty
  // list must come before front(), which needs an element.
  if (department.empty() && !card.positions.empty())
    department = card.positions.front().department.value;
  profile->set_auth_orgs(orgs);
  std::string extension;
  rapid_json::JsonStrFromClass(extension, UserProfileExtension{card.vieweeDomainCode, card.vieweeDomainTag}, false);
  // This replaces the whole extension, so it has to come before SetEmployeeCode, which merges the
  // code into the text. In the reverse order the code would be lost.
  profile->set_extension(extension);
  SetEmployeeCode(profile, Utf8(card.vieweeEmployeeCode));
  // Only a single department is picked from the card, so it serves as both the long and the short
  // line.
  profile->set_org_Info_str(OrgInfoJson(Utf8(department), Utf8(department)));
  return profile;
}

// static
UserProfilePtr ContactManager::TransFrom(const GovUserLightData& light) {
  // Sets neither status, gender, organisations nor extension; these keep the defaults of a new
  // UserProfile. GetEmployeeCode therefore depends on that default extension for such a profile.
  auto profile = std::make_shared<UserProfile>();
  profile->set_uid(light.vieweeAccountId);
  const std::string name = light.name.empty() ? std::string(kDeletedName) : light.name;
  profile->set_nick(name);
  profile->set_real_name(name);
  profile->set_nick_pinyin(light.nameFullPinyin);
  profile->set_is_org_user(true);
  profile->set_alias(light.memo);
  profile->set_alias_pinyin(std::string());
  profile->set_mobile(std::string());
  profile->set_is_active(true);
  profile->set_avatar_media_id(light.avatar);
  profile->set_domainCode(light.queryedDomainCode);
  profile->set_domainTag(light.queryedDomainTag);
  return profile;
}

// static
AuthOrgPtr ContactManager::OrgFromEmployeePosition(const EmployeePosition& position) {
  auto org = std::make_shared<AuthOrg>();
  // The job text travels in corpId, here as in OrgFromPosition, so code that reads corpId from
  // these organisations gets a job.
  org->set_corpId(Utf8(position.govaffairsBaseProperties.govEmpPosJob));
  org->set_org_name(Utf8(position.govaffairsBaseProperties.govEmpPosUnit.name));
  return org;
}

// static
AuthOrgPtr ContactManager::OrgFromPosition(const GovUserDataPosition& position) {
  auto org = std::make_shared<AuthOrg>();
  org->set_org_id(Utf8(position.organization.code));
  org->set_unit_id(Utf8(position.unit.code));
  org->set_dept_id(Utf8(position.department.code));
  org->set_corpId(Utf8(position.job.value));
  org->set_org_name(Utf8(position.unit.value));
  org->set_deptName(Utf8(position.department.value));
  org->set_phone(Utf8(position.phoneNumber.value));
  org->set_mail(Utf8(position.email.value));
  org->set_address(Utf8(position.address.value));
  std::wstring office;
  // The office has no field of its own in the position and is searched by code among the extra
  // properties. The last match wins; without one the office is empty.
  for (const RichLabel& label : position.extProperties) {
    if (label.code == L"office")
      office = label.value;
  }
  org->set_office(Utf8(office));
  return org;
}

// static
std::string ContactManager::GetEmployeeCode(UserProfilePtr profile) {
  // Returns an empty string when the extension is empty or unreadable, or when it holds no code.
  const std::string extension = profile->extension();
  if (extension.empty())
    return std::string();
  rapidjson::Document doc;
  if (utility::ParseJson(extension, doc) != utility::JsonParseResult::kOk)
    return std::string();
  std::string code;
  utility::JsonHelper::ParseString(doc, kEmployeeCode, code);
  return code;
}

// static
void ContactManager::SetEmployeeCode(UserProfilePtr profile, const std::string& code) {
  rapidjson::Document doc;
  ReadObject(profile->extension(), doc);
  rapidjson::Value value(code.c_str(), static_cast<rapidjson::SizeType>(code.size()), doc.GetAllocator());
  // An existing member is overwritten in place, since AddMember would append a second one while
  // FindMember keeps returning the first, older code. The assignment moves the value, whose text
  // already lives in the document's allocator.
  auto member = doc.FindMember(kEmployeeCode);
  if (member != doc.MemberEnd())
    member->value = value;
  else
    doc.AddMember(kEmployeeCode, value, doc.GetAllocator());
  profile->set_extension(Compact(doc));
}

}  // namespace biz
