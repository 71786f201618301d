// The directory's records: plain values whose fields mirror the JSON objects of the directory's replies, so
// that its vocabulary reaches the rest of the client unchanged. ContactProtocol fills them; a new record reads
// as an empty answer (empty texts and lists, zero numbers, false flags).
//
// Field kinds: std::string holds the reply's UTF-8 as sent; std::wstring the same text converted to wide
// characters. The JSON key of a field is its name, except where a comment names the key.
#ifndef BIZ_CONTACT_CONTACT_DEFINE_H_
#define BIZ_CONTACT_CONTACT_DEFINE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "utility/srlz/srlz_base.h"
#include "utility/srlz/srlz_member.h"

namespace biz {

// A coded value: the organisation of base properties and the coded attributes of positions and employees.
struct OrganizationBase {
  std::string code;
  std::wstring name;
};

// Same fields as OrganizationBase; no reply reader fills them.
struct GovEmpPosDepartment {
  std::string code;
  std::wstring name;
};

struct GovEmpPosInnerInstitution {
  std::string code;
  std::wstring name;
};

struct GovEmpPosUnit {
  std::string code;
  std::wstring name;
};

struct GovEmpPoliticalStatus {
  std::string code;
};

struct BaseProperties {
  std::string cellPhoneAreaCode;
  std::string cellPhone;
  OrganizationBase organization;
};

// The employee part of an employee account.
struct GovEmployeeInfo {
  struct GovaffairsBaseProperties {
    std::string govEmpCellPhoneNo;
    std::string govEmpAvatar;
    std::wstring govEmpHomeAddress;
    GovEmpPoliticalStatus govEmpPoliticalStatus;
    std::wstring govEmpRemarks;
    OrganizationBase govEmpJobLevel;
    OrganizationBase govEmpBudgetedPost;
    OrganizationBase govEmpGender;  // code "1" is male
  };

  std::wstring employeeName;
  std::string creator;
  std::string gmtModified;
  BaseProperties baseProperties;
  std::string modifier;
  GovaffairsBaseProperties govaffairsBaseProperties;
  std::string gmtCreate;
  std::string status;
  std::string employeeCode;  // what the directory looks an employee up by
};

// The account part of an employee account.
struct GovAccountInfo {
  std::wstring nickNameCn;
  std::string referId;
  uint32_t id = 0;  // the user id the client knows the user by
  std::string siteLanguage;
  uint32_t status = 0;
  std::wstring lastName;  // the account holder's name
  std::string gmtModified;
  uint32_t activeLevel = 0;  // 0: not active
  uint32_t realmId = 0;
  std::string referAccount;
  std::wstring nameCn;
  std::string avatar;  // avatar media id
  std::string gmtCreate;
  std::string lastLoginTime;
  std::string available;  // a JSON boolean arrives as "true" or "false"
  std::string isActive;   // likewise
  std::string realmType;
  std::wstring nickName;
  std::string accountType;
  std::wstring mainland;
  std::string hrStatus;
  std::string namespaceStr;  // "namespace"
  bool turnOnChangeRecorder = false;
  bool goingToUpdateFlag = false;
  std::string account;  // the account name
};

struct EmployeeExtraInfo {
  std::string employeeNameFullPinyin;
};

// One organisation of the directory tree.
struct Organization {
  std::wstring organizationName;
  uint32_t displayOrder = 0;
  std::string defaultTypeCode;  // "TENANT" marks a tenant
  std::string parentCode;
  std::string organizationCode;
  std::string domainCode;
  std::string status;
  bool leaf = false;
};

struct OrganizationLine {
  std::vector<Organization> organizations;
};

// One position of an employee in one organisation.
struct EmployeePosition {
  struct GovaffairsBaseProperties {
    OrganizationBase govEmpPosDepartment;
    OrganizationBase govEmpPosInnerInstitution;
    OrganizationBase govEmpPosEmployeeRole;
    OrganizationBase govEmpPosUnit;  // code: the unit's organisation code
    std::string govEmpPosPhoneNo;
    std::wstring govEmpPosJob;
    std::string govEmpPosFaxNo;
    std::wstring govEmpPosAddress;
  };

  std::string creator;
  std::string gmtModified;
  std::string modifier;
  uint32_t orderInOrganization = 0;
  GovaffairsBaseProperties govaffairsBaseProperties;
  bool mainJob = false;
  std::string gmtCreate;
  std::string employeeCode;
  std::string organizationCode;
  BaseProperties baseProperties;
  std::string status;
};

struct EmployeePositionLine {
  EmployeePosition employeePosition;
  OrganizationLine organizationLine;
};

struct ServiceTypeModel {
  std::string serviceTypeCode;
  std::wstring serviceTypeDesc;
  std::string serviceTypeInfoMsg;
};

// Whether the account is visible to the requester, and the service types behind the answer.
struct VisibilityServiceTypeModel {
  bool visibility = false;
  bool dataError = false;
  std::wstring dataErrorMsg;
  std::vector<ServiceTypeModel> serviceTypeModels;
};

// The answer to the account lookups by employee code, by account id and by a list of account ids.
struct GovEmployeeAccount {
  std::vector<EmployeePositionLine> employeePositionLines;
  uint32_t tenant_id = 0;  // "tenantId"
  GovEmployeeInfo employee;
  GovAccountInfo account;
  EmployeeExtraInfo employeeExtInfo;  // "employeeExtraInfo"
  VisibilityServiceTypeModel visibilityServiceTypeModel;
};

// One contact request as the request list shows it; the answer to accepting one.
struct ContactApplyViewModel {
  uint32_t id = 0;
  bool queryIsApplyer = false;  // the signed-in user sent it
  std::wstring queryDomainCode;
  std::wstring queryDomainTag;
  bool queryedDomainIsZell = false;
  std::wstring domainCode;  // the other party's
  std::wstring domainTag;
  uint32_t tenantId = 0;
  uint32_t userId = 0;
  std::wstring name;
  std::wstring orgName;
  std::wstring statusCode;
  std::wstring statusDesc;
  bool readed = false;
  std::wstring applyMsg;
  std::wstring warningMsg;
  std::wstring addSrcCode;
  std::wstring addSrcDesc;
  std::wstring userImgMediaId;
};

// The result of sending a request: the fields of a request. No reader fills it; sending hands over a new one.
struct CreateContactApplyResult : ContactApplyViewModel {};

// One plain-text property value of an employee or of a position.
struct EmployeeAccountProperty {
  std::string propertyCode;  // such as "govEmpCellPhoneNo"
  std::wstring propertyName;
  std::wstring value;
};

// One labelled value of a user card, as the server prepared it for the viewer.
struct RichLabel {
  bool has = false;  // no key: the card carried the label's member
  bool visible = false;
  std::wstring code;
  std::wstring name;
  std::wstring value;
  bool sensitive = false;
};

// Whether an operation on a user card is offered to the viewer.
struct OperationLabel {
  bool has = false;  // no key: the card carried the operation's member
  bool result = false;
  std::wstring errorMsg;
};

struct GovUserDataPosition {
  bool isMainJob = false;
  std::vector<RichLabel> organizationLine;
  std::vector<RichLabel> extProperties;  // the one with code "office" holds the office
  RichLabel organization;
  RichLabel unit;
  RichLabel department;
  RichLabel innerInstitution;
  RichLabel virtualOrganization;
  RichLabel job;
  RichLabel jobAttributes;
  RichLabel address;
  RichLabel email;
  RichLabel phoneNumber;
};

struct StripLineAddressPath {
  std::string organizationNameLine;
  std::vector<Organization> organizations;
};

// The card of one user (the viewee) as the signed-in user (the viewer) sees it.
struct GovUserData {
  std::wstring viewDomainCode;
  std::wstring viewDomainTag;
  int64_t viewTenantId = 0;
  int64_t viewAccountId = 0;
  std::wstring vieweeDomainCode;
  std::wstring vieweeDomainTag;
  int64_t vieweeTenantId = 0;
  int64_t vieweeAccountId = 0;  // the profile's user id
  std::wstring vieweeEmployeeCode;
  RichLabel name;
  RichLabel gender;  // code "1" is male
  RichLabel avatar;  // value: the avatar media id
  RichLabel cellphoneAreaCode;
  RichLabel cellphoneNumber;
  RichLabel cellphoneShortNumber;
  bool contact = false;
  RichLabel contactSrcMark;
  RichLabel memo;  // value: the viewer's remark name
  RichLabel contactStatus;
  RichLabel warningMsg;
  RichLabel vieweeEmployeeStatus;
  bool vieweeExist = false;
  std::vector<GovUserDataPosition> positions;
  std::vector<StripLineAddressPath> stripLineAddressPaths;  // "stripLineAddressPath"
  OperationLabel opAddContact;
  OperationLabel opSendMessage;
  OperationLabel opPhone;
  OperationLabel opMemo;
  OperationLabel opDeleteContact;
};

// The light entry of one user, for lists.
struct GovUserLightData {
  int64_t vieweeAccountId = 0;  // "accountId"
  bool notExist = false;
  std::string name;
  std::string nameFullPinyin;
  std::string avatar;
  std::string memo;
  std::string queryedDomainCode;  // "queryedDomain"
  std::string queryedDomainTag;
};

// Never read from the directory: the profile conversion fills these and stores them as JSON text in a profile
// (rapid_json::JsonStrFromClass), the members in this order under their names.
struct UserProfileExtension {
  std::wstring domainCode;
  std::wstring domainTag;

  template <class Archive>
  void serialize(Archive& ar) {
    ar& srlz::make_member_nvio<UserProfileExtension, 0>(L"domainCode", domainCode, srlz::null_init_type()) &
        srlz::make_member_nvio<UserProfileExtension, 1>(L"domainTag", domainTag, srlz::null_init_type());
  }
};

struct UserProfileOrgInfo {
  std::string orgline_long;
  std::string orgline_short;

  template <class Archive>
  void serialize(Archive& ar) {
    ar& srlz::make_member_nvio<UserProfileOrgInfo, 0>(L"orgline_long", orgline_long, srlz::null_init_type()) &
        srlz::make_member_nvio<UserProfileOrgInfo, 1>(L"orgline_short", orgline_short, srlz::null_init_type());
  }
};

}  // namespace biz

#endif  // BIZ_CONTACT_CONTACT_DEFINE_H_
