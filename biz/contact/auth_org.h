/*
 * Holds one organisation's data as plain fields behind getters and setters, with JSON conversion
 * for part of them. FromJsonString overwrites only what it finds in the text, so calling it on a
 * used record merges the new text into the old values. ToJsonValue hands the caller a new
 * dictionary to own. Nothing here locks, so a record shared through AuthOrgPtr must not be changed
 * while another thread reads it.
 */
#ifndef BIZ_CONTACT_AUTH_ORG_H_
#define BIZ_CONTACT_AUTH_ORG_H_

#include <cstdint>
#include <memory>
#include <string>

#include "biz/contact/base_object.h"

namespace base {
// A declaration is enough for the unique_ptr return type below; code that destroys the returned
// dictionary needs base/values.h.
class DictionaryValue;
}

namespace biz {

// One organisation of a profile.
class AuthOrg : public BaseObject {
 public:
  // The text getters return references into the record: they are valid only while it lives, and a
  // later setter call changes what they show.
  const std::string& org_name() const { return orgName_; }
  void set_org_name(const std::string& value) { orgName_ = value; }
  const std::string& logo_media_id() const { return logoMediaId_; }
  void set_logo_media_id(const std::string& value) { logoMediaId_ = value; }
  const std::string& logo_url() const { return logoUrl_; }
  int32_t vipLevel() const { return vipLevel_; }
  void set_vipLevel(int32_t value) { vipLevel_ = value; }
  bool authFromB2b() const { return authFromB2b_; }
  // Reads the same field as authFromB2b(), so the two cannot differ.
  bool auth_from_b2b() const { return authFromB2b_; }
  void set_authFromB2b(bool value) { authFromB2b_ = value; }
  int32_t authLevel() const { return authLevel_; }
  void set_authLevel(int32_t value) { authLevel_ = value; }
  const std::string& corpId() const { return corpId_; }
  void set_corpId(const std::string& value) { corpId_ = value; }
  bool thirdPartyEncrypt() const { return thirdPartyEncrypt_; }
  void set_thirdPartyEncrypt(bool value) { thirdPartyEncrypt_ = value; }
  const std::string& org_id() const { return orgId_; }
  void set_org_id(const std::string& value) { orgId_ = value; }
  const std::string& unit_id() const { return unitId_; }
  void set_unit_id(const std::string& value) { unitId_ = value; }
  const std::string& dept_id() const { return deptId_; }
  void set_dept_id(const std::string& value) { deptId_ = value; }
  const std::string& deptName() const { return deptName_; }
  void set_deptName(const std::string& value) { deptName_ = value; }
  const std::string& phone() const { return phone_; }
  void set_phone(const std::string& value) { phone_ = value; }
  const std::string& address() const { return address_; }
  void set_address(const std::string& value) { address_ = value; }
  const std::string& mail() const { return mail_; }
  void set_mail(const std::string& value) { mail_ = value; }
  const std::string& office() const { return office_; }
  void set_office(const std::string& value) { office_ = value; }

  // The ten members "encryptedOrgId", "orgName", "logoMediaId", "vipLevel", "authFromB2b", "authLevel",
  // "corpId", "thirdPartyEncrypt", "token" and "orgId"; the other fields are not written.
  std::unique_ptr<base::DictionaryValue> ToJsonValue() const;
  // Sets each of those members that is present with its JSON type (string, integer, boolean); text that
  // is not a JSON object leaves the record unchanged.
  void FromJsonString(const std::string& json);

 private:
  std::string orgName_;
  std::string logoMediaId_;
  std::string logoUrl_;
  // Starts at -1, so a record that was never given a level reads differently from one with level
  // 0. JSON without "vipLevel" leaves it at -1; authLevel_ works the same way.
  int32_t vipLevel_ = -1;
  bool authFromB2b_ = false;
  // Has no getter or setter: it enters and leaves the record only through the JSON methods, as
  // token_ does.
  std::string encryptedOrgId_;
  int32_t authLevel_ = -1;
  std::string corpId_;
  bool thirdPartyEncrypt_ = false;
  std::string token_;
  std::string orgId_;
  // From here down the fields are outside the JSON: FromJsonString leaves them alone, and a record
  // rebuilt from ToJsonValue output has them empty.
  std::string unitId_;
  std::string deptId_;
  std::string deptName_;
  std::string phone_;
  std::string address_;
  std::string mail_;
  std::string office_;
};

using AuthOrgPtr = std::shared_ptr<AuthOrg>;

}  // namespace biz

#endif  // BIZ_CONTACT_AUTH_ORG_H_
