/*
 * Looks up one member and checks its kind before touching its value, since RapidJSON's accessors
 * assert on a wrong kind. The other readers all reach the object through JsonMember, directly or
 * through CopyJsonString, and returned pointers stay valid only while the object is unchanged.
 */
#include "utility/json_members.h"

namespace utility {

const rapidjson::Value* JsonMember(const rapidjson::Value& object, const char* key) {
  if (!object.IsObject())
    return nullptr;
  // key must not be null.
  auto it = object.FindMember(key);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

const rapidjson::Value* JsonObjectMember(const rapidjson::Value& object, const char* key) {
  const rapidjson::Value* member = JsonMember(object, key);
  return member && member->IsObject() ? member : nullptr;
}

bool JsonMemberIsTrue(const rapidjson::Value& object, const char* key) {
  const rapidjson::Value* member = JsonMember(object, key);
  return member && member->IsBool() && member->GetBool();
}

// Not the negation of JsonMemberIsTrue: for a missing member or another kind both return false.
bool JsonMemberIsFalse(const rapidjson::Value& object, const char* key) {
  const rapidjson::Value* member = JsonMember(object, key);
  return member && member->IsBool() && !member->GetBool();
}

std::string JsonTextMember(const rapidjson::Value& object, const char* key) {
  std::string text;
  if (CopyJsonString(object, key, text))
    return text;
  const rapidjson::Value* member = JsonMember(object, key);
  if (member && member->IsBool())
    return member->GetBool() ? "true" : "false";
  return std::string();
}

uint32_t JsonUintMember(const rapidjson::Value& object, const char* key) {
  const rapidjson::Value* member = JsonMember(object, key);
  // A stored 0 and an absent member look the same to the caller.
  return member && member->IsUint() ? member->GetUint() : 0;
}

bool CopyJsonString(const rapidjson::Value& object, const char* key, std::string& to) {
  const rapidjson::Value* member = JsonMember(object, key);
  if (!member || !member->IsString())
    return false;
  // The explicit length keeps text after a zero byte.
  to.assign(member->GetString(), member->GetStringLength());
  return true;
}

bool CopyJsonInt(const rapidjson::Value& object, const char* key, int32_t& to) {
  const rapidjson::Value* member = JsonMember(object, key);
  // 2147483648 and 1.0 are both refused.
  if (!member || !member->IsInt())
    return false;
  to = member->GetInt();
  return true;
}

}  // namespace utility
