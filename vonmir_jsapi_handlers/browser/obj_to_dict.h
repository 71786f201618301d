// What pages receive and send, in the web runtime's dictionaries and lists (page values):
// - the conversions of page values into JSON text, base values and variants and back
//   (obj_to_dict_values.cc), with utility/cef_and_base_value_transformation.h for base values into pages;
// - the page model of people, organisations, conversations and group members (obj_to_dict.cc): keys and value
//   kinds every page of the client reads. 64-bit ids always reach a page as decimal text.
//
// Every function returns a new container that the caller owns and keeps no reference to its input. Callers are
// JSAPI handlers and view-models on the UI thread; only the group-type cache insists on it.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_OBJ_TO_DICT_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_OBJ_TO_DICT_H_

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "davidi/ovx_types.h"
#include "include/cef_values.h"
#include "rapidjson/prettywriter.h"
#include "rapidjson/stringbuffer.h"
#include "vonmir_mvvm/ui_base/base_variant.h"

namespace base {
class DictionaryValue;
class ListValue;
}  // namespace base

namespace biz {
class AuthOrg;
class UserAlias;
class UserProfile;
class UserProfileSettings;
}  // namespace biz

// ---------------------------------------------------------------------------------------------------------------
// Page values into JSON, base values and variants, and variants back into page values.
//
// Null, binary and invalid page entries have no counterpart: a dictionary leaves out their key, the JSON
// writer and the page-to-base and page-to-variant lists leave the element out (later elements move up).
// Variant callbacks and empty variants are left out too; a variant-to-page list keeps every element at its own
// index, so a gap becomes null and nothing is added at the end. A page int becomes a signed 64-bit variant, a
// 64-bit variant becomes a page value by utility::Int64ToPageValue. Variant strings and map keys end at their
// first NUL character.

// RapidJSON's pretty form: four-space indentation, one member or element per line, a double 1 as "1.0".
void writeDictToJson(rapidjson::PrettyWriter<rapidjson::StringBuffer>& writer,
                     CefRefPtr<CefDictionaryValue> dictionary);
void writeListToJson(rapidjson::PrettyWriter<rapidjson::StringBuffer>& writer, CefRefPtr<CefListValue> list);
std::string convertDictToJson(CefRefPtr<CefDictionaryValue> dictionary);
std::string convertListToJson(CefRefPtr<CefListValue> list);
// Creates or truncates the file at `path` (UTF-8); a file that cannot be opened or written is not reported.
void convertDictToJsonFile(const std::string& path, CefRefPtr<CefDictionaryValue> dictionary);
void convertListToJsonFile(const std::string& path, CefRefPtr<CefListValue> list);

// Every key goes through the base dictionary's path setters: "a.b" becomes member "b" of a dictionary "a",
// replacing whatever else "a" held.
std::unique_ptr<base::DictionaryValue> CefDictValueToDict(CefRefPtr<CefDictionaryValue> dictionary);
std::unique_ptr<base::ListValue> CefListValueToList(CefRefPtr<CefListValue> list);

namespace client_zell {

VariantPtr CefDictToVariant(CefRefPtr<CefDictionaryValue> dictionary);
VariantPtr CefListToVariant(CefRefPtr<CefListValue> list);
// `variant` must be a map, respectively an array: any other kind throws bad_variant_access.
CefRefPtr<CefDictionaryValue> VariantToCefDict(const Variant& variant);
CefRefPtr<CefListValue> VariantToCefList(const Variant& variant);

}  // namespace client_zell

// ---------------------------------------------------------------------------------------------------------------
// The typed setters: one value under a key or at an index, replacing what was there. A 64-bit integer is
// stored as its decimal text; maps become nested dictionaries (integer keys as decimal text) and vectors nested
// lists.

void SetDictField(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key, bool value);
void SetDictField(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key, int32_t value);
void SetDictField(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key, double value);
void SetDictField(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key, int64_t value);
void SetDictField(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key, const std::string& value);
// A literal is text, never the boolean its pointer would convert to.
void SetDictField(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key, const char* value);
void SetDictField(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key,
                  const std::map<std::string, std::string>& value);
void SetDictField(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key,
                  const std::map<std::string, std::wstring>& value);
void SetDictField(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key,
                  const std::map<int32_t, std::string>& value);
void SetDictField(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key,
                  const std::map<int64_t, std::string>& value);

void SetListField(const CefRefPtr<CefListValue>& list, int32_t index, bool value);
void SetListField(const CefRefPtr<CefListValue>& list, int32_t index, int32_t value);
void SetListField(const CefRefPtr<CefListValue>& list, int32_t index, double value);
void SetListField(const CefRefPtr<CefListValue>& list, int32_t index, int64_t value);
void SetListField(const CefRefPtr<CefListValue>& list, int32_t index, const std::string& value);
void SetListField(const CefRefPtr<CefListValue>& list, int32_t index, const char* value);
void SetListField(const CefRefPtr<CefListValue>& list, int32_t index, const std::wstring& value);
void SetListField(const CefRefPtr<CefListValue>& list, int32_t index, const std::shared_ptr<biz::AuthOrg>& value);

// Element i at index i: texts, 64-bit ids as decimal texts, organisations as their dictionaries.
template <typename T>
CefRefPtr<CefListValue> ObjToList(const std::vector<T>& values) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  for (size_t i = 0; i < values.size(); ++i)
    SetListField(list, static_cast<int32_t>(i), values[i]);
  return list;
}

template <typename T>
void SetDictField(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key, const std::vector<T>& value) {
  dictionary->SetList(key, ObjToList(value));
}

// ---------------------------------------------------------------------------------------------------------------
// The records. An empty pointer gives an empty dictionary.

CefRefPtr<CefDictionaryValue> ObjToDict(const std::shared_ptr<biz::AuthOrg>& org);
CefRefPtr<CefDictionaryValue> ObjToDict(const std::shared_ptr<biz::UserProfileSettings>& settings);
// "avatarUrl" is the avatar media id when there is one, "displayName" the nick when there is one, else the
// real name; "settings" and "orgInfo" are always there, "businessCardOrgInfo" only when set.
CefRefPtr<CefDictionaryValue> ObjToDict(const std::shared_ptr<biz::UserProfile>& profile);
CefRefPtr<CefDictionaryValue> ObjToDict(const std::shared_ptr<biz::UserAlias>& alias);
// Keyed by the ids' decimal texts.
CefRefPtr<CefDictionaryValue> ObjToDict(const std::map<int64_t, std::string>& names);
// Reads the contact cache, the signed-in user, the active conversation and the UI locale, and records the
// conversation's group type in the group-type cache. UI thread.
CefRefPtr<CefDictionaryValue> ObjToDict(const ostrel::yorb::OVXConversation& conversation);

// In input order; duplicates stay.
CefRefPtr<CefListValue> ObjToList(const std::list<std::shared_ptr<biz::UserProfile>>& profiles);
CefRefPtr<CefListValue> ObjToList(const std::vector<ostrel::yorb::OVXConversation>& conversations);
// Members whose user id reads as 0 (empty, not a number, "0") are left out; the others take indices 0, 1, ...
CefRefPtr<CefListValue> ObjToList(const std::vector<ostrel::yorb::OVXGroupMember>& members);

// Hidden 0, normal 1, offline 4, kicked -2, dismissed -3, anything else -1.
int32_t ConversationStatusToH5(ostrel::yorb::OVXConvStatus status);
// Owner 1, admin 2, normal 3, anything else 0.
int32_t RoleToH5(const ostrel::yorb::OVXGroupMemberRole& role);
// The title under the UI locale in the extension "c_name_locale" (a JSON object of locale to title); empty
// when there is none.
std::string GetConvMultiLanguageTitle(const ostrel::yorb::OVXConversation& conversation);

namespace client_zell {

// The parent entrance id of the conversations that get group types 2 (single) and 1 (group).
constexpr int64_t kZellZellParentID = 1000000000000000;

// 2 or 1 under kZellZellParentID (single or group, else -1); elsewhere 0 for a group, else -1. The result is
// kept in the group-type cache under `cid`. UI thread.
int32_t GetGroupType(const std::string& cid, const std::string& entrance_id, int type);
// The group type the latest conversion of `cid` recorded for the signed-in user; -1 for a conversation not
// converted yet. UI thread.
int32_t SearchGroupTypeByIdInCache(const std::string& cid);
// Empties the group-type cache. UI thread.
void ForgetGroupTypes();
// Sets "extension"."domain" of every member dictionary whose "openIdEx"."openId" is `uid`, in place; elements
// of another shape are left alone.
void UpdateGroupMemberDomain(const std::string& uid, const std::string& domain, CefListValue& members);

}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_OBJ_TO_DICT_H_
