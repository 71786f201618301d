/*
 * Turns the last user and the last login form into JSON text and back, each as one item of the
 * global store. A save fills a dictionary, writes it out with ToJson and replaces the whole item.
 * A load parses the text with ReadObject and copies it member by member through typed readers,
 * which fall back to 0, empty text or false. The member names are therefore a format shared by
 * each save and its load: a name changed on one side alone reads back as the fallback, without an
 * error.
 */
#include "biz/login/auth_persistence.h"

#include <string>

#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/strings/string_number_conversions.h"
#include "base/values.h"
#include "biz/db/key_value_store.h"

namespace biz {

namespace {

// The keys name items that outlast the process. Under a changed key an item already stored is no
// longer found, and the load returns null.
const char kLastUserKey[] = "VXLastUserData";
const char kLastLoginConfigKey[] = "VXLastLoginConfigData";

std::string ToJson(const base::DictionaryValue& dictionary) {
  std::string json;
  base::JSONWriter::Write(dictionary, &json);
  return json;
}

// The stored object, or null when the text is not a JSON object.
std::unique_ptr<base::DictionaryValue> ReadObject(const std::string& json) {
  // From() passes a failed parse on as null and also gives null for valid JSON of another kind,
  // such as "[1]".
  return base::DictionaryValue::From(base::JSONReader::Read(json));
}

// Numbers are kept as decimal text; whatever the text holds is taken, and a missing key reads as 0.
int64_t DecimalMember(const base::DictionaryValue& object, const char* key) {
  // Stays empty when the member is missing or is not a string, a bare JSON number included; the
  // conversion then leaves 0. Its result is not checked, so "12ab" reads as 12.
  std::string text;
  object.GetString(key, &text);
  int64_t value = 0;
  base::StringToInt64(text, &value);
  return value;
}

std::string TextMember(const base::DictionaryValue& object, const char* key) {
  std::string text;
  object.GetString(key, &text);
  return text;
}

int IntegerMember(const base::DictionaryValue& object, const char* key) {
  // Accepts a JSON integer only; a member holding the text "5" reads as 0.
  int value = 0;
  object.GetInteger(key, &value);
  return value;
}

bool BooleanMember(const base::DictionaryValue& object, const char* key) {
  bool value = false;
  object.GetBoolean(key, &value);
  return value;
}

}  // namespace

// The record must not be null. The item is rebuilt from it alone, so a member that is not set
// below is gone from the store after the save.
void AuthPersistence::SaveLastUser(const std::shared_ptr<LastUser>& last_user) {
  base::DictionaryValue object;
  // Written as text because a base::Value integer has 32 bits and a larger number would become a
  // double: 9007199254740993 would come back as 9007199254740992.
  object.SetString("user_id", base::NumberToString(static_cast<long long>(last_user->user_id())));
  object.SetString("account", last_user->account());
  object.SetString("mobile_number", last_user->mobile_number());
  object.SetInteger("login_type", last_user->login_type());
  object.SetBoolean("auto_login", last_user->auto_login());
  object.SetString("tenant_id", base::NumberToString(static_cast<long long>(last_user->tenant_id())));
  object.SetString("access_token", last_user->access_token());
  // The spelling is part of the stored format and has to match the one in GetLastUser().
  object.SetString("avator_media_id", last_user->avator_media_id());
  // The internal count of base::Time, which only FromInternalValue() turns back; a missing member
  // gives 0, the null time.
  object.SetString("last_time", base::NumberToString(static_cast<long long>(last_user->last_time().ToInternalValue())));
  object.SetString("nick", last_user->nick());
  object.SetString("expired_time", base::NumberToString(static_cast<long long>(last_user->expired_time())));
  object.SetString("refresh_token", last_user->refresh_token());
  object.SetString("realm_flag_orgid", base::NumberToString(static_cast<long long>(last_user->realm_flag_orgid())));
  object.SetString("employee_code", last_user->employee_code());
  GlobalStorage::Instance().SetStringItem(kLastUserKey, ToJson(object));
}

std::shared_ptr<LastUser> AuthPersistence::GetLastUser() {
  const std::string json = GlobalStorage::Instance().GetStringItem(kLastUserKey);
  if (json.empty())
    return nullptr;
  // Made before the parse, so that text which can't be read still yields a record; null is kept
  // for "no item".
  auto last_user = std::make_shared<LastUser>();
  std::unique_ptr<base::DictionaryValue> object = ReadObject(json);
  if (!object)
    return last_user;
  // From here on each setter runs whether or not its member exists. An item "{}" thus replaces the
  // record's start values with 0, empty text and false, while a broken item leaves them alone.
  last_user->set_user_id(DecimalMember(*object, "user_id"));
  last_user->set_account(TextMember(*object, "account"));
  last_user->set_mobile_number(TextMember(*object, "mobile_number"));
  last_user->set_login_type(IntegerMember(*object, "login_type"));
  last_user->set_auto_login(BooleanMember(*object, "auto_login"));
  last_user->set_tenant_id(DecimalMember(*object, "tenant_id"));
  last_user->set_access_token(TextMember(*object, "access_token"));
  last_user->set_avator_media_id(TextMember(*object, "avator_media_id"));
  last_user->set_last_time(base::Time::FromInternalValue(DecimalMember(*object, "last_time")));
  last_user->set_nick(TextMember(*object, "nick"));
  last_user->set_expired_time(DecimalMember(*object, "expired_time"));
  last_user->set_refresh_token(TextMember(*object, "refresh_token"));
  last_user->set_realm_flag_orgid(DecimalMember(*object, "realm_flag_orgid"));
  last_user->set_employee_code(TextMember(*object, "employee_code"));
  return last_user;
}

// These members are also part of the last user's item, but the two are stored apart: saving one
// does not bring the other up to date.
void AuthPersistence::SaveLastLoginConfig(const std::shared_ptr<LastLoginConfig>& last_login_config) {
  base::DictionaryValue object;
  object.SetInteger("login_type", last_login_config->login_type());
  object.SetString("account", last_login_config->account());
  object.SetString("mobile_number", last_login_config->mobile_number());
  object.SetBoolean("auto_login", last_login_config->auto_login());
  GlobalStorage::Instance().SetStringItem(kLastLoginConfigKey, ToJson(object));
}

// Tells the same three cases apart as GetLastUser(): no item, unreadable text, and an object whose
// missing members take the fallbacks.
std::shared_ptr<LastLoginConfig> AuthPersistence::GetLastLoginConfig() {
  const std::string json = GlobalStorage::Instance().GetStringItem(kLastLoginConfigKey);
  if (json.empty())
    return nullptr;
  auto config = std::make_shared<LastLoginConfig>();
  std::unique_ptr<base::DictionaryValue> object = ReadObject(json);
  if (!object)
    return config;
  config->set_login_type(IntegerMember(*object, "login_type"));
  config->set_account(TextMember(*object, "account"));
  config->set_mobile_number(TextMember(*object, "mobile_number"));
  config->set_auto_login(BooleanMember(*object, "auto_login"));
  return config;
}

}  // namespace biz
