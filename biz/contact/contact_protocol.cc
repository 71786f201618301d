/*
 * Copies directory replies, already parsed into JSON values, into plain records. The public
 * parsers are mostly tables that pair a key with a field; the work is done by a few helpers that
 * choose a conversion by the field's type, descend into a nested member, or walk an array. Parsers
 * call one another down the nesting, for example from account to position lines to position to
 * base properties to organization. No record is cleared first, so defaults come from the caller's
 * object, and reusing a filled record mixes old values with new ones.
 */
#include "biz/contact/contact_protocol.h"

#include <utility>

#include "base/logging.h"
#include "utility/json_helper.h"

namespace biz {

namespace {

using Value = rapidjson::Value;
using utility::JsonHelper;

// One field from its own key; a member of another kind leaves the field as it was.
void Read(const Value& object, const char* key, std::string& field) {
  // The declared type of the field picks the overload. As the field is bound by non-const
  // reference, a type without an overload, such as int32_t, fails to compile instead of being
  // converted silently.
  JsonHelper::ParseString(object, key, field);
}
void Read(const Value& object, const char* key, std::wstring& field) {
  // Wide fields take the helper's wide overload; the profile conversions turn them back into UTF-8
  // when they copy them.
  JsonHelper::ParseString(object, key, field);
}
void Read(const Value& object, const char* key, uint32_t& field) {
  JsonHelper::ParseUint(object, key, field);
}
void Read(const Value& object, const char* key, int64_t& field) {
  JsonHelper::ParseInt64(object, key, field);
}
void Read(const Value& object, const char* key, bool& field) {
  JsonHelper::ParseBool(object, key, field);
}

// Finds a member without requiring an object, because FindMember itself may only be called on one.
// Null means absent; a member whose value is JSON null still yields a pointer. The pointer refers
// into the document and is valid only while that document lives unchanged.
const Value* Member(const Value& object, const char* key) {
  if (!object.IsObject())
    return nullptr;
  auto it = object.FindMember(key);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

// A nested record or list, by its reader, when its member is present.
template <class Record>
void ReadNested(const Value& object, const char* key, Record& field, void (*reader)(const Value&, Record&)) {
  // Only presence is checked here, so the reader may be given any kind of value and must cope with
  // it. Record is deduced from both the field and the reader, so the two types must match exactly;
  // a reader for a base class is not accepted for a derived field.
  if (const Value* member = Member(object, key))
    reader(*member, field);
}

// Appends one new record per object element, behind what the list already holds.
template <class Record>
void ReadList(const Value& array, std::vector<Record>& out, void (*element)(const Value&, Record&)) {
  if (!array.IsArray())
    return;
  // Keeps the order of the array. For [{"code":"a"}, 5, null, {"code":"b"}] two records are
  // appended, a and then b.
  for (const Value& item : array.GetArray()) {
    if (!item.IsObject())
      continue;
    // A new record per element keeps a field that is missing in one element from inheriting the
    // value of the element before it.
    Record record;
    element(item, record);
    // Moving spares a copy of nested lists and strings; the record is not used again afterwards.
    out.push_back(std::move(record));
  }
}

// Works for any type with members named code and name. Read is resolved for each member's own
// type, so they may be narrow or wide strings.
template <class Coded>
void ReadCoded(const Value& object, Coded& out) {
  Read(object, "code", out.code);
  Read(object, "name", out.name);
}

// Element reader for the list in ParseVisibilityInfo. The description is kept in the record only:
// AddVisibility writes just the type code and the info message into the profile's extension.
void ReadServiceTypeModel(const Value& object, ServiceTypeModel& out) {
  Read(object, "serviceTypeCode", out.serviceTypeCode);
  Read(object, "serviceTypeDesc", out.serviceTypeDesc);
  Read(object, "serviceTypeInfoMsg", out.serviceTypeInfoMsg);
}

}  // namespace

// static
void ContactProtocol::ParseGovEmployeeAccount(const Value& object, GovEmployeeAccount& out) {
  ReadNested(object, "employeePositionLines", out.employeePositionLines, &ParseEmployeePositionLines);
  Read(object, "tenantId", out.tenant_id);
  // Has to follow the read of tenantId to show the value from this reply. If the key is missing,
  // the value the record already held is logged.
  LOG(INFO) << "UserProfile tenant_id " << out.tenant_id;
  ReadNested(object, "employee", out.employee, &ParseGovEmployeeInfo);
  ReadNested(object, "account", out.account, &ParseGovAccountInfo);
  // Key and field differ here: employeeExtraInfo fills employeeExtInfo. The full pinyin of the
  // profile comes from this part.
  ReadNested(object, "employeeExtraInfo", out.employeeExtInfo, &ParseEmployeeExtraInfo);
  ReadNested(object, "visibilityServiceTypeModel", out.visibilityServiceTypeModel, &ParseVisibilityInfo);
}

// static
void ContactProtocol::ParseGovEmployeeInfo(const Value& object, GovEmployeeInfo& out) {
  Read(object, "employeeName", out.employeeName);
  Read(object, "creator", out.creator);
  Read(object, "gmtModified", out.gmtModified);
  ReadNested(object, "baseProperties", out.baseProperties, &ParseBaseProperties);
  Read(object, "modifier", out.modifier);
  // The properties are a struct nested in GovEmployeeInfo and are read in place rather than by a
  // reader of their own. If the member is absent, the whole block is skipped and its fields stay
  // as they were.
  if (const Value* gov = Member(object, "govaffairsBaseProperties")) {
    GovEmployeeInfo::GovaffairsBaseProperties& props = out.govaffairsBaseProperties;
    Read(*gov, "govEmpCellPhoneNo", props.govEmpCellPhoneNo);
    Read(*gov, "govEmpAvatar", props.govEmpAvatar);
    Read(*gov, "govEmpHomeAddress", props.govEmpHomeAddress);
    ReadNested(*gov, "govEmpPoliticalStatus", props.govEmpPoliticalStatus, &ParseGovEmpPoliticalStatus);
    Read(*gov, "govEmpRemarks", props.govEmpRemarks);
    ReadNested(*gov, "govEmpJobLevel", props.govEmpJobLevel, &ParseOrganizationBase);
    ReadNested(*gov, "govEmpBudgetedPost", props.govEmpBudgetedPost, &ParseOrganizationBase);
    // The code read here decides the profile's gender: TransFrom compares it with "1".
    ReadNested(*gov, "govEmpGender", props.govEmpGender, &ParseOrganizationBase);
  }
  Read(object, "gmtCreate", out.gmtCreate);
  Read(object, "status", out.status);
  // TransFrom stores this code in the profile's extension, from which GetEmployeeCode returns it.
  Read(object, "employeeCode", out.employeeCode);
}

// static
void ContactProtocol::ParseGovAccountInfo(const Value& object, GovAccountInfo& out) {
  // A flat record without nested members, so the reads do not depend on each other's order.
  // TransFrom uses only id, nickName, lastName, status, activeLevel and avatar of it.
  Read(object, "nickNameCn", out.nickNameCn);
  Read(object, "referId", out.referId);
  Read(object, "id", out.id);
  Read(object, "siteLanguage", out.siteLanguage);
  Read(object, "status", out.status);
  Read(object, "lastName", out.lastName);
  Read(object, "gmtModified", out.gmtModified);
  // Decides whether the profile is active; a missing key leaves the level at the record's earlier
  // value.
  Read(object, "activeLevel", out.activeLevel);
  Read(object, "realmId", out.realmId);
  Read(object, "referAccount", out.referAccount);
  Read(object, "nameCn", out.nameCn);
  Read(object, "avatar", out.avatar);
  Read(object, "gmtCreate", out.gmtCreate);
  Read(object, "lastLoginTime", out.lastLoginTime);
  Read(object, "available", out.available);
  Read(object, "isActive", out.isActive);
  Read(object, "realmType", out.realmType);
  Read(object, "nickName", out.nickName);
  Read(object, "accountType", out.accountType);
  Read(object, "mainland", out.mainland);
  Read(object, "hrStatus", out.hrStatus);
  // The field has another name than its key because namespace is a reserved word in C++.
  Read(object, "namespace", out.namespaceStr);
  Read(object, "turnOnChangeRecorder", out.turnOnChangeRecorder);
  Read(object, "goingToUpdateFlag", out.goingToUpdateFlag);
  Read(object, "account", out.account);
}

// static
void ContactProtocol::ParseEmployeeExtraInfo(const Value& object, EmployeeExtraInfo& out) {
  // TransFrom uses this one value twice, as the pinyin of the nick and as that of the alias.
  Read(object, "employeeNameFullPinyin", out.employeeNameFullPinyin);
}

// static
void ContactProtocol::ParseBaseProperties(const Value& object, BaseProperties& out) {
  // Shared by employees and positions: ParseGovEmployeeInfo and ParseEmployeePosition both pass
  // their baseProperties member here.
  Read(object, "cellPhoneAreaCode", out.cellPhoneAreaCode);
  Read(object, "cellPhone", out.cellPhone);
  ReadNested(object, "organization", out.organization, &ParseOrganizationBase);
}

// static
void ContactProtocol::ParseGovEmpPosDepartment(const Value& object, GovEmpPosDepartment& out) {
  // The record type is deduced from the argument, so this reader and the next two share one body
  // while keeping distinct parameter types.
  ReadCoded(object, out);
}

// static
void ContactProtocol::ParseGovEmpPosInnerInstitution(const Value& object, GovEmpPosInnerInstitution& out) {
  ReadCoded(object, out);
}

// static
void ContactProtocol::ParseGovEmpPosUnit(const Value& object, GovEmpPosUnit& out) {
  ReadCoded(object, out);
}

// static
void ContactProtocol::ParseEmployeePosition(const Value& object, EmployeePosition& out) {
  Read(object, "creator", out.creator);
  Read(object, "gmtModified", out.gmtModified);
  Read(object, "modifier", out.modifier);
  Read(object, "orderInOrganization", out.orderInOrganization);
  if (const Value* gov = Member(object, "govaffairsBaseProperties")) {
    EmployeePosition::GovaffairsBaseProperties& props = out.govaffairsBaseProperties;
    // The four fields below are read as OrganizationBase. The readers named after department,
    // inner institution and unit take other types and would not match these fields in ReadNested.
    ReadNested(*gov, "govEmpPosDepartment", props.govEmpPosDepartment, &ParseOrganizationBase);
    ReadNested(*gov, "govEmpPosInnerInstitution", props.govEmpPosInnerInstitution, &ParseOrganizationBase);
    ReadNested(*gov, "govEmpPosEmployeeRole", props.govEmpPosEmployeeRole, &ParseOrganizationBase);
    ReadNested(*gov, "govEmpPosUnit", props.govEmpPosUnit, &ParseOrganizationBase);
    Read(*gov, "govEmpPosPhoneNo", props.govEmpPosPhoneNo);
    // Becomes the corpId of the organisation that OrgFromEmployeePosition builds, while the name
    // of govEmpPosUnit becomes its org_name.
    Read(*gov, "govEmpPosJob", props.govEmpPosJob);
    Read(*gov, "govEmpPosFaxNo", props.govEmpPosFaxNo);
    Read(*gov, "govEmpPosAddress", props.govEmpPosAddress);
  }
  Read(object, "mainJob", out.mainJob);
  Read(object, "gmtCreate", out.gmtCreate);
  Read(object, "employeeCode", out.employeeCode);
  Read(object, "organizationCode", out.organizationCode);
  ReadNested(object, "baseProperties", out.baseProperties, &ParseBaseProperties);
  Read(object, "status", out.status);
}

// static
void ContactProtocol::ParseOrganization(const Value& object, Organization& out) {
  Read(object, "organizationName", out.organizationName);
  Read(object, "displayOrder", out.displayOrder);
  Read(object, "defaultTypeCode", out.defaultTypeCode);
  Read(object, "parentCode", out.parentCode);
  Read(object, "organizationCode", out.organizationCode);
  Read(object, "domainCode", out.domainCode);
  Read(object, "status", out.status);
  Read(object, "leaf", out.leaf);
}

// static
void ContactProtocol::ParseOrganizations(const Value& array, std::vector<Organization>& out) {
  // Appends, so parsing two arrays into the same vector keeps the organisations of both, the first
  // array's in front.
  ReadList(array, out, &ParseOrganization);
}

// static
void ContactProtocol::ParseOrganizationLine(const Value& object, OrganizationLine& out) {
  // Here the line is an object that wraps its list in an organizations member. The
  // organizationLine of a user card is different: a bare array of labels, read in ParsePosition.
  ReadNested(object, "organizations", out.organizations, &ParseOrganizations);
}

// static
void ContactProtocol::ParseEmployeePositionLine(const Value& object, EmployeePositionLine& out) {
  // Pairs a position with the line of organisations it belongs to. Either half may be missing, and
  // the element still yields a record.
  ReadNested(object, "employeePosition", out.employeePosition, &ParseEmployeePosition);
  ReadNested(object, "organizationLine", out.organizationLine, &ParseOrganizationLine);
}

// static
void ContactProtocol::ParseEmployeePositionLines(const Value& array, std::vector<EmployeePositionLine>& out) {
  // The order of the reply carries through to the profile, whose organisations TransFrom builds by
  // walking this list.
  ReadList(array, out, &ParseEmployeePositionLine);
}

// static
void ContactProtocol::ParseOrganizationBase(const Value& object, OrganizationBase& out) {
  ReadCoded(object, out);
}

// static
void ContactProtocol::ParseGovEmpPoliticalStatus(const Value& object, GovEmpPoliticalStatus& out) {
  // Only the code is taken; a name in the JSON is ignored.
  Read(object, "code", out.code);
}

// static
void ContactProtocol::ParseEmployeeAccountProperty(const Value& object, EmployeeAccountProperty& out) {
  Read(object, "propertyCode", out.propertyCode);
  Read(object, "propertyName", out.propertyName);
  Read(object, "value", out.value);
}

// static
void ContactProtocol::ParseVisibilityInfo(const Value& object, VisibilityServiceTypeModel& out) {
  Read(object, "visibility", out.visibility);
  Read(object, "dataError", out.dataError);
  Read(object, "dataErrorMsg", out.dataErrorMsg);
  // Calls Member directly because ReadNested takes a reader with two parameters, while ReadList
  // also needs the element reader. A member that is not an array adds nothing.
  if (const Value* models = Member(object, "serviceTypeModels"))
    ReadList(*models, out.serviceTypeModels, &ReadServiceTypeModel);
}

// static
void ContactProtocol::ParseBaseInfo(const Value& object, RichLabel& out) {
  // Set before any member is read, so the flag tells that the label was present, not that it has
  // text. A card with "name": null thus ends with has set and no new value, and TransFrom takes
  // that value instead of its placeholder name.
  out.has = true;
  Read(object, "visible", out.visible);
  Read(object, "code", out.code);
  Read(object, "name", out.name);
  Read(object, "value", out.value);
  Read(object, "sensitive", out.sensitive);
}

// static
void ContactProtocol::ParseOperationInfo(const Value& object, OperationLabel& out) {
  // Separates an operation the reply mentions from one it leaves out, whose result would otherwise
  // look the same as a default.
  out.has = true;
  Read(object, "result", out.result);
  Read(object, "errorMsg", out.errorMsg);
}

// static
void ContactProtocol::ParsePositions(const Value& array, std::vector<GovUserDataPosition>& out) {
  ReadList(array, out, &ParsePosition);
}

// static
void ContactProtocol::ParsePosition(const Value& object, GovUserDataPosition& out) {
  // TransFrom uses this flag to choose the department shown for the whole card; if the key is
  // missing, the new record's default stands.
  Read(object, "isMainJob", out.isMainJob);
  ReadNested(object, "organization", out.organization, &ParseBaseInfo);
  ReadNested(object, "unit", out.unit, &ParseBaseInfo);
  ReadNested(object, "department", out.department, &ParseBaseInfo);
  ReadNested(object, "innerInstitution", out.innerInstitution, &ParseBaseInfo);
  ReadNested(object, "virtualOrganization", out.virtualOrganization, &ParseBaseInfo);
  ReadNested(object, "job", out.job, &ParseBaseInfo);
  ReadNested(object, "jobAttributes", out.jobAttributes, &ParseBaseInfo);
  ReadNested(object, "address", out.address, &ParseBaseInfo);
  ReadNested(object, "email", out.email, &ParseBaseInfo);
  ReadNested(object, "phoneNumber", out.phoneNumber, &ParseBaseInfo);
  // An array of labels, each element setting its own has flag.
  ReadNested(object, "organizationLine", out.organizationLine, &ParseBaseInfoVec);
  // OrgFromPosition searches these labels for the code "office".
  ReadNested(object, "extProperties", out.extProperties, &ParseExtProperties);
}

// static
void ContactProtocol::ParseStripLineAddressPaths(const Value& array, std::vector<StripLineAddressPath>& out) {
  ReadList(array, out, &ParseStripLineAddressPath);
}

// static
void ContactProtocol::ParseStripLineAddressPath(const Value& object, StripLineAddressPath& out) {
  Read(object, "organizationNameLine", out.organizationNameLine);
  // Uses the same list reader as the position lines, so elements that are not objects are dropped
  // here too.
  ReadNested(object, "organizations", out.organizations, &ParseOrganizations);
}

// static
void ContactProtocol::ParseBaseInfoVec(const Value& array, std::vector<RichLabel>& out) {
  ReadList(array, out, &ParseBaseInfo);
}

// static
void ContactProtocol::ParseExtProperties(const Value& array, std::vector<RichLabel>& out) {
  // Extra properties have the same shape as other label lists, so a change to ParseBaseInfoVec
  // affects them as well.
  ParseBaseInfoVec(array, out);
}

// static
void ContactProtocol::ParseContactApplyViewModel(const Value& object, ContactApplyViewModel& out) {
  // Flat like the account record: each key equals its field name, and a key that is absent leaves
  // its field alone.
  Read(object, "id", out.id);
  Read(object, "queryIsApplyer", out.queryIsApplyer);
  Read(object, "queryDomainCode", out.queryDomainCode);
  Read(object, "queryDomainTag", out.queryDomainTag);
  Read(object, "queryedDomainIsZell", out.queryedDomainIsZell);
  Read(object, "domainCode", out.domainCode);
  Read(object, "domainTag", out.domainTag);
  Read(object, "tenantId", out.tenantId);
  Read(object, "userId", out.userId);
  Read(object, "name", out.name);
  Read(object, "orgName", out.orgName);
  Read(object, "statusCode", out.statusCode);
  Read(object, "statusDesc", out.statusDesc);
  Read(object, "readed", out.readed);
  Read(object, "applyMsg", out.applyMsg);
  Read(object, "warningMsg", out.warningMsg);
  Read(object, "addSrcCode", out.addSrcCode);
  Read(object, "addSrcDesc", out.addSrcDesc);
  Read(object, "userImgMediaId", out.userImgMediaId);
}

// static
void ContactProtocol::ParseGovUserInfo(const Value& object, GovUserData& out) {
  // The view and viewee keys differ by two letters only and must not be swapped: TransFrom builds
  // the profile's uid, domain and employee code from the viewee fields.
  Read(object, "viewDomainCode", out.viewDomainCode);
  Read(object, "viewDomainTag", out.viewDomainTag);
  Read(object, "viewTenantId", out.viewTenantId);
  Read(object, "viewAccountId", out.viewAccountId);
  Read(object, "vieweeDomainCode", out.vieweeDomainCode);
  Read(object, "vieweeDomainTag", out.vieweeDomainTag);
  Read(object, "vieweeTenantId", out.vieweeTenantId);
  Read(object, "vieweeAccountId", out.vieweeAccountId);
  Read(object, "vieweeEmployeeCode", out.vieweeEmployeeCode);
  Read(object, "vieweeExist", out.vieweeExist);
  // The label readers run only for members that are present, so has keeps its earlier value for a
  // label the card omits. TransFrom relies on this for the name.
  ReadNested(object, "name", out.name, &ParseBaseInfo);
  ReadNested(object, "gender", out.gender, &ParseBaseInfo);
  ReadNested(object, "avatar", out.avatar, &ParseBaseInfo);
  ReadNested(object, "cellphoneAreaCode", out.cellphoneAreaCode, &ParseBaseInfo);
  ReadNested(object, "cellphoneNumber", out.cellphoneNumber, &ParseBaseInfo);
  ReadNested(object, "cellphoneShortNumber", out.cellphoneShortNumber, &ParseBaseInfo);
  Read(object, "contact", out.contact);
  ReadNested(object, "contactSrcMark", out.contactSrcMark, &ParseBaseInfo);
  ReadNested(object, "memo", out.memo, &ParseBaseInfo);
  ReadNested(object, "contactStatus", out.contactStatus, &ParseBaseInfo);
  ReadNested(object, "warningMsg", out.warningMsg, &ParseBaseInfo);
  // TransFrom reads only the code of this label and maps "F" to status 3.
  ReadNested(object, "vieweeEmployeeStatus", out.vieweeEmployeeStatus, &ParseBaseInfo);
  ReadNested(object, "positions", out.positions, &ParsePositions);
  // The key is singular, yet its value is read as a list.
  ReadNested(object, "stripLineAddressPath", out.stripLineAddressPaths, &ParseStripLineAddressPaths);
  ReadNested(object, "opAddContact", out.opAddContact, &ParseOperationInfo);
  ReadNested(object, "opSendMessage", out.opSendMessage, &ParseOperationInfo);
  ReadNested(object, "opPhone", out.opPhone, &ParseOperationInfo);
  ReadNested(object, "opMemo", out.opMemo, &ParseOperationInfo);
  ReadNested(object, "opDeleteContact", out.opDeleteContact, &ParseOperationInfo);
}

// static
void ContactProtocol::ParseGovUserLightData(const Value& object, GovUserLightData& out) {
  // Two keys differ from their fields in this record: accountId fills vieweeAccountId, and
  // queryedDomain fills queryedDomainCode.
  Read(object, "accountId", out.vieweeAccountId);
  // Kept in the record only; TransFrom does not look at it and goes by an empty name instead.
  Read(object, "notExist", out.notExist);
  Read(object, "name", out.name);
  Read(object, "nameFullPinyin", out.nameFullPinyin);
  Read(object, "avatar", out.avatar);
  Read(object, "memo", out.memo);
  Read(object, "queryedDomain", out.queryedDomainCode);
  Read(object, "queryedDomainTag", out.queryedDomainTag);
}

}  // namespace biz
