// The readers that fill the directory records (contact_define.h) from the JSON objects of its replies. They
// never fail: whatever the JSON holds, they fill what they can and leave the rest of the record as it was.
//
// Each field is read from its key only when the member is of the field's kind: a text takes a string, an
// integer or a boolean (as "true"/"false"); an unsigned field an integer 0..4294967295; a 64-bit field a
// signed 64-bit integer; a flag true or false. A nested record is read when its member is present, a list when
// its member is an array: every object element appends one new record, other elements are skipped. Of a key
// given twice the first counts. Stateless; any thread.
#ifndef BIZ_CONTACT_CONTACT_PROTOCOL_H_
#define BIZ_CONTACT_CONTACT_PROTOCOL_H_

#include <vector>

#include "biz/contact/contact_define.h"
#include "rapidjson/document.h"

namespace biz {

class ContactProtocol {
 public:
  // Entry: the employee-account replies. Logs "UserProfile tenant_id " with the tenant, on every call.
  static void ParseGovEmployeeAccount(const rapidjson::Value& object, GovEmployeeAccount& out);
  static void ParseGovEmployeeInfo(const rapidjson::Value& object, GovEmployeeInfo& out);
  static void ParseGovAccountInfo(const rapidjson::Value& object, GovAccountInfo& out);
  static void ParseEmployeeExtraInfo(const rapidjson::Value& object, EmployeeExtraInfo& out);
  static void ParseBaseProperties(const rapidjson::Value& object, BaseProperties& out);
  static void ParseGovEmpPosDepartment(const rapidjson::Value& object, GovEmpPosDepartment& out);
  static void ParseGovEmpPosInnerInstitution(const rapidjson::Value& object, GovEmpPosInnerInstitution& out);
  static void ParseGovEmpPosUnit(const rapidjson::Value& object, GovEmpPosUnit& out);
  static void ParseEmployeePosition(const rapidjson::Value& object, EmployeePosition& out);
  static void ParseOrganization(const rapidjson::Value& object, Organization& out);
  static void ParseOrganizations(const rapidjson::Value& array, std::vector<Organization>& out);
  static void ParseOrganizationLine(const rapidjson::Value& object, OrganizationLine& out);
  static void ParseEmployeePositionLine(const rapidjson::Value& object, EmployeePositionLine& out);
  static void ParseEmployeePositionLines(const rapidjson::Value& array, std::vector<EmployeePositionLine>& out);
  static void ParseOrganizationBase(const rapidjson::Value& object, OrganizationBase& out);
  static void ParseGovEmpPoliticalStatus(const rapidjson::Value& object, GovEmpPoliticalStatus& out);
  // Entry: one element of the property-value replies.
  static void ParseEmployeeAccountProperty(const rapidjson::Value& object, EmployeeAccountProperty& out);
  static void ParseVisibilityInfo(const rapidjson::Value& object, VisibilityServiceTypeModel& out);
  // The label readers set `has` whatever the value is (null included), then read an object's members.
  static void ParseBaseInfo(const rapidjson::Value& object, RichLabel& out);
  static void ParseOperationInfo(const rapidjson::Value& object, OperationLabel& out);
  static void ParsePositions(const rapidjson::Value& array, std::vector<GovUserDataPosition>& out);
  static void ParsePosition(const rapidjson::Value& object, GovUserDataPosition& out);
  static void ParseStripLineAddressPaths(const rapidjson::Value& array, std::vector<StripLineAddressPath>& out);
  static void ParseStripLineAddressPath(const rapidjson::Value& object, StripLineAddressPath& out);
  static void ParseBaseInfoVec(const rapidjson::Value& array, std::vector<RichLabel>& out);
  static void ParseExtProperties(const rapidjson::Value& array, std::vector<RichLabel>& out);
  // Entry: the accepted contact request.
  static void ParseContactApplyViewModel(const rapidjson::Value& object, ContactApplyViewModel& out);
  // Entry: the user-card replies.
  static void ParseGovUserInfo(const rapidjson::Value& object, GovUserData& out);
  // Entry: one element of the light-user reply.
  static void ParseGovUserLightData(const rapidjson::Value& object, GovUserLightData& out);
};

}  // namespace biz

#endif  // BIZ_CONTACT_CONTACT_PROTOCOL_H_
