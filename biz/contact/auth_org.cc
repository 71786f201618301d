/*
 * Copies an organisation record to and from a JSON dictionary, one line per member. Both
 * directions repeat the same ten key strings, so a key changed on one side only is lost on a round
 * trip.
 */
#include "biz/contact/auth_org.h"

#include "base/json/json_reader.h"
#include "base/values.h"

namespace biz {

// Fields are written even when they were not set: a new record gives "" for the texts, -1 for
// vipLevel and authLevel, and false for both flags.
std::unique_ptr<base::DictionaryValue> AuthOrg::ToJsonValue() const {
  auto value = std::make_unique<base::DictionaryValue>();
  value->SetString("encryptedOrgId", encryptedOrgId_);
  value->SetString("orgName", orgName_);
  value->SetString("logoMediaId", logoMediaId_);
  value->SetInteger("vipLevel", vipLevel_);
  value->SetBoolean("authFromB2b", authFromB2b_);
  value->SetInteger("authLevel", authLevel_);
  value->SetString("corpId", corpId_);
  value->SetBoolean("thirdPartyEncrypt", thirdPartyEncrypt_);
  value->SetString("token", token_);
  value->SetString("orgId", orgId_);
  return value;
}

void AuthOrg::FromJsonString(const std::string& json) {
  // From gives null both for text that does not parse and for a root that is not an object, so one
  // test covers both.
  std::unique_ptr<base::DictionaryValue> value = base::DictionaryValue::From(base::JSONReader::Read(json));
  if (!value)
    return;
  // Each getter writes only when the member has its type, so a mistyped member keeps the field.
  value->GetString("encryptedOrgId", &encryptedOrgId_);
  value->GetString("orgName", &orgName_);
  value->GetString("logoMediaId", &logoMediaId_);
  value->GetInteger("vipLevel", &vipLevel_);
  value->GetBoolean("authFromB2b", &authFromB2b_);
  value->GetInteger("authLevel", &authLevel_);
  value->GetString("corpId", &corpId_);
  value->GetBoolean("thirdPartyEncrypt", &thirdPartyEncrypt_);
  value->GetString("token", &token_);
  value->GetString("orgId", &orgId_);
}

}  // namespace biz
