// Strict readers of one member of a JSON object, for replies whose readers take a member only in its own
// kind: a member of another kind counts as absent. Compare JsonHelper, whose readers convert between kinds.
// Every reader accepts any value as `object`; one that is not an object has no members.
#ifndef UTILITY_JSON_MEMBERS_H_
#define UTILITY_JSON_MEMBERS_H_

#include <cstdint>
#include <string>

#include "rapidjson/document.h"

namespace utility {

// The member, or null.
const rapidjson::Value* JsonMember(const rapidjson::Value& object, const char* key);
// The member when it is an object, or null.
const rapidjson::Value* JsonObjectMember(const rapidjson::Value& object, const char* key);

// The member is the JSON boolean true (false).
bool JsonMemberIsTrue(const rapidjson::Value& object, const char* key);
bool JsonMemberIsFalse(const rapidjson::Value& object, const char* key);

// A string as it stands (zero bytes included), a boolean as "true" or "false"; empty otherwise.
std::string JsonTextMember(const rapidjson::Value& object, const char* key);
// An integer from 0 to 2^32-1; 0 otherwise.
uint32_t JsonUintMember(const rapidjson::Value& object, const char* key);

// Copy only a member of the named kind, and tell whether it did; `to` is untouched otherwise.
bool CopyJsonString(const rapidjson::Value& object, const char* key, std::string& to);
bool CopyJsonInt(const rapidjson::Value& object, const char* key, int32_t& to);

}  // namespace utility

#endif  // UTILITY_JSON_MEMBERS_H_
