/*
 * Writes the two profile flags to a base dictionary and reads them back from JSON text.
 */
#include "biz/contact/user_profile_settings.h"

#include "base/json/json_reader.h"
#include "base/values.h"

namespace biz {

std::unique_ptr<base::DictionaryValue> UserProfileSettings::ToJsonValue() const {
  auto value = std::make_unique<base::DictionaryValue>();
  value->SetBoolean("showOrgToAll", showOrgToAll_);
  value->SetBoolean("tagTitleOn", tagTitleOn_);
  return value;
}

void UserProfileSettings::FromJsonString(const std::string& json) {
  std::unique_ptr<base::DictionaryValue> value = base::DictionaryValue::From(base::JSONReader::Read(json));
  if (!value)
    return;
  // GetBoolean touches its target only when the member is a boolean, so a missing or mistyped one
  // keeps the present flag.
  value->GetBoolean("showOrgToAll", &showOrgToAll_);
  value->GetBoolean("tagTitleOn", &tagTitleOn_);
}

}  // namespace biz
