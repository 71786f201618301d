/*
 * Turns a profile into JSON in two ways: as a base dictionary, and as compact text written member
 * by member with rapidjson. Both read the same fields and leave out the optional objects that are
 * null. The text form takes its nested objects from their own dictionary form and inserts them as
 * ready-made JSON. The two member lists are kept by hand, so a member added to one has to be added
 * to the other as well.
 */
#include "biz/contact/user_profile.h"

#include "base/json/json_writer.h"
#include "base/strings/string_number_conversions.h"
#include "base/values.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"

namespace biz {

namespace {

std::string Compact(const base::Value& value) {
  std::string json;
  base::JSONWriter::Write(value, &json);
  return json;
}

// An id as a real number without a detour through a double: "-1.0", "9007199254740993.0".
std::string RealNumber(int64_t value) {
  // The fraction is added as text, so the digits stay exact: 5 gives "5.0".
  return base::NumberToString(static_cast<long long>(value)) + ".0";
}

}  // namespace

std::unique_ptr<base::DictionaryValue> UserProfileExtend::ToJsonValue() const {
  auto value = std::make_unique<base::DictionaryValue>();
  value->SetString("shortNumber", short_number_);
  return value;
}

std::string UserProfileExtend::ToJson() const {
  return Compact(*ToJsonValue());
}

void UserProfile::set_avatar_media_id(const std::string& value) {
  // The URL goes even when the same id is set again, since old and new are not compared.
  avatarMediaId_ = value;
  avatarUrl_.clear();
}

std::unique_ptr<base::DictionaryValue> UserProfile::ToJsonValue() const {
  auto value = std::make_unique<base::DictionaryValue>();
  value->SetString("nick", nick_);
  value->SetString("avatarMediaId", avatarMediaId_);
  // A base value has no 64-bit integer, so ids are stored as doubles here and lose digits above
  // 2^53: 9007199254740993 becomes 9007199254740992.
  value->SetDouble("uid", static_cast<double>(uid_));
  value->SetString("nickPinyin", nickPinyin_);
  value->SetString("gender", gender_);
  value->SetString("city", city_);
  value->SetInteger("ver", ver_);
  value->SetBoolean("isActive", isActive_);
  value->SetInteger("type", type_);
  value->SetBoolean("isDataComplete", isDataComplete_);
  value->SetString("vonmirId", vonmirId_);
  value->SetDouble("activeTime", static_cast<double>(activeTime_));
  value->SetInteger("status", status_);
  value->SetString("orgEmail", orgEmail_);
  value->SetString("extension", extension_);
  if (orgInfo_)
    value->SetDictionary("orgInfo", orgInfo_->ToJsonValue());
  auto ids = std::make_unique<base::ListValue>();
  for (int64_t id : orgIdList_)
    ids->AppendDouble(static_cast<double>(id));
  value->SetList("orgIdList", std::move(ids));
  if (settings_)
    value->SetDictionary("settings", settings_->ToJsonValue());
  if (businessCardOrgInfo_)
    value->SetDictionary("businessCardOrgInfo", businessCardOrgInfo_->ToJsonValue());
  return value;
}

std::string UserProfile::ToJson() const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  // The size is passed along, so text with a zero byte inside is written whole.
  auto text = [&writer](const char* key, const std::string& value) {
    writer.Key(key);
    writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
  };
  // The writer copies raw text without checking it; the caller must pass one complete JSON value
  // that matches `type`.
  auto raw = [&writer](const std::string& json, rapidjson::Type type) {
    writer.RawValue(json.c_str(), json.size(), type);
  };
  // Members appear in the order of these calls, and a test compares the whole text, so moving a
  // call changes the output.
  writer.StartObject();
  text("nick", nick_);
  text("avatarMediaId", avatarMediaId_);
  writer.Key("uid");
  raw(RealNumber(uid_), rapidjson::kNumberType);
  text("nickPinyin", nickPinyin_);
  text("gender", gender_);
  text("city", city_);
  writer.Key("ver");
  writer.Int(ver_);
  writer.Key("isActive");
  writer.Bool(isActive_);
  writer.Key("type");
  writer.Int(type_);
  writer.Key("isDataComplete");
  writer.Bool(isDataComplete_);
  text("vonmirId", vonmirId_);
  writer.Key("activeTime");
  raw(RealNumber(activeTime_), rapidjson::kNumberType);
  writer.Key("status");
  writer.Int(status_);
  text("orgEmail", orgEmail_);
  text("extension", extension_);
  if (orgInfo_) {
    writer.Key("orgInfo");
    // Inside the nested object the members follow the key order of the base dictionary, unlike the
    // outer ones.
    raw(Compact(*orgInfo_->ToJsonValue()), rapidjson::kObjectType);
  }
  // Written even when there are no ids, as an empty array, whereas the objects around it are
  // skipped when null.
  writer.Key("orgIdList");
  writer.StartArray();
  for (int64_t id : orgIdList_)
    raw(RealNumber(id), rapidjson::kNumberType);
  writer.EndArray();
  if (settings_) {
    writer.Key("settings");
    raw(Compact(*settings_->ToJsonValue()), rapidjson::kObjectType);
  }
  if (businessCardOrgInfo_) {
    writer.Key("businessCardOrgInfo");
    raw(Compact(*businessCardOrgInfo_->ToJsonValue()), rapidjson::kObjectType);
  }
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace biz
