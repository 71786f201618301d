// The page model of people, organisations, conversations and group members.
#include "vonmir_jsapi_handlers/browser/obj_to_dict.h"

#include "base/strings/string_number_conversions.h"
#include "biz/application/app_context.h"
#include "biz/contact/auth_org.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/contact/user_profile.h"
#include "biz/contact/user_profile_settings.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_conversation_util.h"
#include "include/wrapper/cef_helpers.h"
#include "utility/cef_and_base_value_transformation.h"
#include "utility/json_parse.h"

namespace client_zell {

namespace {

// Conversation id to page group type, written by every conversation dictionary. Conversation ids are the
// signed-in user's: another user's sign-in starts it empty. UI thread only.
std::map<std::string, int32_t>& GroupTypeCache() {
  static int64_t owner = 0;
  static std::map<std::string, int32_t> cache;
  const int64_t user = biz::CurrentUser::GetOpenId();
  // The owner is compared on access, not at sign-in. If user 7 filled the map and user 8 is signed
  // in now, the next call clears it before handing it out. Callers should fetch the map afresh
  // rather than keep the reference, because only a call to this function makes the comparison.
  if (user != owner) {
    cache.clear();
    owner = user;
  }
  return cache;
}

}  // namespace

}  // namespace client_zell

namespace {

using ostrel::yorb::OVXConversation;
using ostrel::yorb::OVXGroupMember;

// Best effort, as ids come from the engine: the leading number of the text, 0 for none.
int64_t ReadId(const std::string& text) {
  int64_t value = 0;
  // The return value is ignored on purpose: "42" gives 42, "42x" still gives 42 although the parse
  // reports failure, and "" or "abc" gives 0. Callers therefore treat 0 as no id.
  base::StringToInt64(text, &value);
  return value;
}

// One body serves maps with narrow and with wide text, since CefString can be built from either;
// narrow text is taken as UTF-8.
template <typename Map>
CefRefPtr<CefDictionaryValue> TextMapToDict(const Map& values) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  for (const auto& [key, text] : values)
    dictionary->SetString(key, text);
  return dictionary;
}

// Serves 32-bit and 64-bit ids alike. Page dictionaries have text keys only, so id 42 becomes the
// key "42" and -1 becomes "-1". Distinct ids give distinct texts, so no entry overwrites another.
template <typename Map>
CefRefPtr<CefDictionaryValue> IdMapToDict(const Map& values) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  for (const auto& [id, text] : values)
    dictionary->SetString(base::NumberToString(id), text);
  return dictionary;
}

// Single chats show the other person (the user himself when the peer is unknown); groups their own title and
// icon, in the UI language when the group has one.
void SetTitleAndIcon(const CefRefPtr<CefDictionaryValue>& dictionary, const OVXConversation& conversation) {
  // A conversation that is neither single nor group leaves here without "title" and
  // "computedIcon". The "atAllType" and "disableRead" keys exist for groups only, so a page cannot
  // count on them in a single chat.
  if (conversation.type == ostrel::yorb::CONV_TYPE_SINGLE) {
    int64_t uid = biz::IMConversation::Instance().GetPeerId(conversation);
    if (uid == 0)
      uid = biz::CurrentUser::GetOpenId();
    biz::ContactManager& contacts = biz::ContactManager::Instance();
    SetDictField(dictionary, "title", contacts.GetNickByUid(uid));
    SetDictField(dictionary, "computedIcon", contacts.GetMediaIdByUid(uid));
  } else if (conversation.type == ostrel::yorb::CONV_TYPE_GROUP) {
    // An empty result covers each way the localised title can be missing, so this one test is
    // enough to fall back to the plain title.
    std::string title = GetConvMultiLanguageTitle(conversation);
    SetDictField(dictionary, "title", title.empty() ? conversation.title : title);
    SetDictField(dictionary, "computedIcon", conversation.icon);
    SetDictField(dictionary, "atAllType", biz::getConvMemberPermission(conversation, "atAllPermission", 0));
    SetDictField(dictionary, "disableRead", biz::getConvMemberPermission(conversation, "disableRead", 0));
  }
}

// Builds the shape that UpdateGroupMemberDomain searches later: the user id as text under
// "openIdEx"."openId" and the domain under "extension"."domain". Renaming a key or changing the
// kind of "openId" here must be matched there, or that function silently skips the member.
CefRefPtr<CefDictionaryValue> MemberToDict(const OVXGroupMember& member) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  CefRefPtr<CefDictionaryValue> extension = CefDictionaryValue::Create();
  SetDictField(extension, "domain", member.uid.domain);
  // A child is filled before it is attached. Attaching hands an unowned child over to the parent
  // and invalidates the local reference, so a later write through "extension" would not reach the
  // page.
  dictionary->SetDictionary("extension", extension);
  SetDictField(dictionary, "role", RoleToH5(member.role));
  CefRefPtr<CefDictionaryValue> open_id = CefDictionaryValue::Create();
  SetDictField(open_id, "openId", member.uid.uid);
  SetDictField(open_id, "tag", "-1");
  dictionary->SetDictionary("openIdEx", open_id);
  // The group nickname is not shown to pages.
  CefRefPtr<CefDictionaryValue> group_nick = CefDictionaryValue::Create();
  SetDictField(group_nick, "groupNick", "");
  SetDictField(group_nick, "tag", "-1");
  dictionary->SetDictionary("groupNickModel", group_nick);
  return dictionary;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Setters

void SetDictField(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key, bool value) {
  dictionary->SetBool(key, value);
}

void SetDictField(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key, int32_t value) {
  dictionary->SetInt(key, value);
}

void SetDictField(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key, double value) {
  dictionary->SetDouble(key, value);
}

// Page values have no 64-bit integer kind, and a JavaScript number is exact only up to 2^53. For
// example, 9007199254740993 would arrive as 9007199254740992; as text it keeps its last digit.
void SetDictField(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key, int64_t value) {
  dictionary->SetString(key, base::NumberToString(value));
}

void SetDictField(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key, const std::string& value) {
  dictionary->SetString(key, value);
}

void SetDictField(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key, const char* value) {
  dictionary->SetString(key, value);
}

void SetDictField(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key,
                  const std::map<std::string, std::string>& value) {
  dictionary->SetDictionary(key, TextMapToDict(value));
}

// Separate from the narrow overload only in the value type; both end up as the same kind of page
// strings.
void SetDictField(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key,
                  const std::map<std::string, std::wstring>& value) {
  dictionary->SetDictionary(key, TextMapToDict(value));
}

void SetDictField(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key,
                  const std::map<int32_t, std::string>& value) {
  dictionary->SetDictionary(key, IdMapToDict(value));
}

void SetDictField(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key,
                  const std::map<int64_t, std::string>& value) {
  dictionary->SetDictionary(key, IdMapToDict(value));
}

// As with the other list setters, an index equal to the current size appends. The ObjToList
// template relies on this when it fills a new list from index 0 upwards.
void SetListField(const CefRefPtr<CefListValue>& list, int32_t index, bool value) {
  list->SetBool(index, value);
}

void SetListField(const CefRefPtr<CefListValue>& list, int32_t index, int32_t value) {
  list->SetInt(index, value);
}

void SetListField(const CefRefPtr<CefListValue>& list, int32_t index, double value) {
  list->SetDouble(index, value);
}

// Uses the same text form as the dictionary setter, so an id inside a list and an id under a key
// compare equal as strings in a page.
void SetListField(const CefRefPtr<CefListValue>& list, int32_t index, int64_t value) {
  list->SetString(index, base::NumberToString(value));
}

void SetListField(const CefRefPtr<CefListValue>& list, int32_t index, const std::string& value) {
  list->SetString(index, value);
}

void SetListField(const CefRefPtr<CefListValue>& list, int32_t index, const char* value) {
  list->SetString(index, value);
}

void SetListField(const CefRefPtr<CefListValue>& list, int32_t index, const std::wstring& value) {
  list->SetString(index, value);
}

// A null organisation still takes its index, as an empty dictionary, so the positions of the
// others match the input.
void SetListField(const CefRefPtr<CefListValue>& list, int32_t index, const std::shared_ptr<biz::AuthOrg>& value) {
  list->SetDictionary(index, ObjToDict(value));
}

// ---------------------------------------------------------------------------------------------------------------
// Records

CefRefPtr<CefDictionaryValue> ObjToDict(const std::shared_ptr<biz::AuthOrg>& org) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  // An empty dictionary, not a null pointer, lets callers attach the result without a check of
  // their own.
  if (!org)
    return dictionary;
  SetDictField(dictionary, "orgId", org->org_id());
  SetDictField(dictionary, "orgName", org->org_name());
  SetDictField(dictionary, "logoMediaId", org->logo_media_id());
  SetDictField(dictionary, "vipLevel", org->vipLevel());
  SetDictField(dictionary, "authFromB2b", org->auth_from_b2b());
  SetDictField(dictionary, "authLevel", org->authLevel());
  SetDictField(dictionary, "corpId", org->corpId());
  SetDictField(dictionary, "thirdPartyEncrypt", org->thirdPartyEncrypt());
  return dictionary;
}

CefRefPtr<CefDictionaryValue> ObjToDict(const std::shared_ptr<biz::UserProfileSettings>& settings) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  if (!settings)
    return dictionary;
  SetDictField(dictionary, "showOrgToAll", settings->show_org_to_all());
  SetDictField(dictionary, "tagTitleOn", settings->tag_title_on());
  return dictionary;
}

CefRefPtr<CefDictionaryValue> ObjToDict(const std::shared_ptr<biz::UserProfile>& profile) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  if (!profile)
    return dictionary;
  SetDictField(dictionary, "uid", profile->uid());
  SetDictField(dictionary, "nick", profile->nick());
  SetDictField(dictionary, "nickPinyin", profile->nick_pinyin());
  SetDictField(dictionary, "gender", profile->gender());
  SetDictField(dictionary, "avatarMediaId", profile->avatar_media_id());
  // Despite the key, the value may be a media id: with id "m1" and URL "u1" the page gets "m1",
  // and only an empty id lets "u1" through. "avatarMediaId" above carries the id alone, so a page
  // can compare the two.
  SetDictField(dictionary, "avatarUrl",
               profile->avatar_media_id().empty() ? profile->avatar_url() : profile->avatar_media_id());
  SetDictField(dictionary, "dob", profile->dob());
  SetDictField(dictionary, "city", profile->city());
  SetDictField(dictionary, "stateCode", profile->state_code());
  SetDictField(dictionary, "mobile", profile->mobile());
  SetDictField(dictionary, "isActive", profile->is_active());
  SetDictField(dictionary, "ver", profile->tag());
  SetDictField(dictionary, "labels", profile->labels());
  SetDictField(dictionary, "isDataComplete", profile->is_data_completed());
  SetDictField(dictionary, "isOrgUser", profile->is_org_user());
  SetDictField(dictionary, "name", profile->real_name());
  SetDictField(dictionary, "type", profile->user_type());
  SetDictField(dictionary, "extension", profile->extension());
  SetDictField(dictionary, "vonmirId", profile->vonmir_id());
  SetDictField(dictionary, "email", profile->email());
  SetDictField(dictionary, "authOrgs", profile->auth_orgs());
  SetDictField(dictionary, "activeTime", profile->active_time());
  SetDictField(dictionary, "status", profile->status());
  SetDictField(dictionary, "orgEmail", profile->org_email());
  SetDictField(dictionary, "orgIdList", profile->orgId_list());
  SetDictField(dictionary, "orgInfoStr", profile->org_Info_str());
  // No null check is needed for these two: a missing record becomes an empty dictionary, so a page
  // can read a member of "settings" or "orgInfo" without first testing the parent.
  dictionary->SetDictionary("settings", ObjToDict(profile->settings()));
  dictionary->SetDictionary("orgInfo", ObjToDict(profile->org_info()));
  // The test keeps the key out altogether when there is no record. Without it ObjToDict would add
  // an empty dictionary, and a page could not tell a missing card by the missing key.
  if (profile->businessCardOrgInfo())
    dictionary->SetDictionary("businessCardOrgInfo", ObjToDict(profile->businessCardOrgInfo()));
  // With an empty nick and the real name "Ann" this gives "Ann"; when both are empty the key is
  // still there, with empty text.
  SetDictField(dictionary, "displayName", profile->nick().empty() ? profile->real_name() : profile->nick());
  SetDictField(dictionary, "domain_code", profile->domainCode());
  SetDictField(dictionary, "domain_tag", profile->domainTag());
  // Not taken from the profile: the nested object has the same content for each user.
  CefRefPtr<CefDictionaryValue> work_status = CefDictionaryValue::Create();
  SetDictField(work_status, "icon", "");
  SetDictField(work_status, "status", "");
  dictionary->SetDictionary("workStatus", work_status);
  return dictionary;
}

CefRefPtr<CefDictionaryValue> ObjToDict(const std::shared_ptr<biz::UserAlias>& alias) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  if (!alias)
    return dictionary;
  SetDictField(dictionary, "alias", alias->alias());
  SetDictField(dictionary, "pinyin", alias->pinyin());
  SetDictField(dictionary, "audio", alias->audio());
  SetDictField(dictionary, "extension", alias->extension());
  return dictionary;
}

CefRefPtr<CefDictionaryValue> ObjToDict(const std::map<int64_t, std::string>& names) {
  return IdMapToDict(names);
}

// Mixes fields of the conversation with fixed values and with state looked up at the time of the
// call. Among the fixed entries are "companyGroupInfo", "tag", "superGroup", "searchableModel",
// "safetyInfo" and "groupValidationInfo"; changing the conversation does not change them. The
// dictionary is a snapshot, so later changes need a new conversion.
CefRefPtr<CefDictionaryValue> ObjToDict(const OVXConversation& conversation) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  SetDictField(dictionary, "entranceId", conversation.parent_id);
  SetDictField(dictionary, "conversationId", conversation.cid);
  // The cast settles on the int32_t setter, whatever integer type the enum would promote to.
  SetDictField(dictionary, "type", static_cast<int32_t>(conversation.type));
  SetDictField(dictionary, "memberCount", conversation.member_count);
  SetDictField(dictionary, "lastModifyTime", conversation.modify_time);
  SetDictField(dictionary, "extension", conversation.extension);
  // More than a read: GetGroupType also stores its result under the conversation id, which is what
  // lets SearchGroupTypeByIdInCache answer later. Dropping this field would leave that cache
  // unfilled by conversions.
  SetDictField(dictionary, "groupType",
               client_zell::GetGroupType(conversation.cid, conversation.parent_id, conversation.type));
  SetDictField(dictionary, "memberExtension", conversation.user_extension);
  CefRefPtr<CefDictionaryValue> company = CefDictionaryValue::Create();
  SetDictField(company, "orgId", "999999");
  SetDictField(company, "orgName", "");
  dictionary->SetDictionary("companyGroupInfo", company);
  SetDictField(dictionary, "createAt", conversation.created_at);
  SetDictField(dictionary, "tag", "0");
  // Pinned conversations carry millisecond times here: the page gets the whole value, never its low bits.
  dictionary->SetValue("sort", utility::Int64ToPageValue(conversation.top_rank));
  SetDictField(dictionary, "status", ConversationStatusToH5(conversation.status));
  SetDictField(dictionary, "notificationOff", conversation.mute_notification);
  SetDictField(dictionary, "authority", biz::getConvMemberPermission(conversation, "groupAdminPermission", 0));
  // An empty owner becomes "0", the text form of the value ReadId uses for no id, so the page gets
  // a numeric text here too.
  SetDictField(dictionary, "ownerId", conversation.owner_uid.uid.empty() ? "0" : conversation.owner_uid.uid);
  SetDictField(dictionary, "memberLimit", conversation.member_limit);
  SetDictField(dictionary, "superGroup", 0);
  SetDictField(dictionary, "unreadPoint", conversation.red_point);
  // Compared with the active conversation at this moment; switching conversations afterwards does
  // not update dictionaries already handed out.
  SetDictField(dictionary, "active", conversation.cid == biz::IMConversation::Instance().GetActiveCid() ? 1 : 0);
  SetDictField(dictionary, "showHistoryType", 1);
  SetDictField(dictionary, "banWordsType", conversation.silence_all ? 1 : 0);
  SetDictField(dictionary, "inBanWhite", 0);
  SetDictField(dictionary, "inBanBlack", 0);
  SetDictField(dictionary, "enableGroupLive", true);
  SetDictField(dictionary, "banWordsTime", "0");
  CefRefPtr<CefDictionaryValue> searchable = CefDictionaryValue::Create();
  SetDictField(searchable, "groupIdSearchable", 0);
  SetDictField(searchable, "titleSearchable", 0);
  SetDictField(searchable, "groupId", "0");
  dictionary->SetDictionary("searchableModel", searchable);
  CefRefPtr<CefDictionaryValue> safety = CefDictionaryValue::Create();
  SetDictField(safety, "isSafety", false);
  SetDictField(safety, "safetyAppId", "1289");
  dictionary->SetDictionary("safetyInfo", safety);
  SetDictField(dictionary, "isForeignOrg", false);
  CefRefPtr<CefDictionaryValue> validation = CefDictionaryValue::Create();
  SetDictField(validation, "type", 0);
  dictionary->SetDictionary("groupValidationInfo", validation);
  SetTitleAndIcon(dictionary, conversation);
  SetDictField(dictionary, "chatLabelType", -1);
  return dictionary;
}

// The current size is the next free index, so each profile is appended. A null profile becomes an
// empty dictionary and is not skipped, which keeps the output as long as the input.
CefRefPtr<CefListValue> ObjToList(const std::list<std::shared_ptr<biz::UserProfile>>& profiles) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  for (const auto& profile : profiles)
    list->SetDictionary(list->GetSize(), ObjToDict(profile));
  return list;
}

// Chosen over the ObjToList template, whose SetListField calls have no overload for a
// conversation. Each element passes through ObjToDict, so converting a list also records the group
// type of each conversation in it.
CefRefPtr<CefListValue> ObjToList(const std::vector<OVXConversation>& conversations) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  for (const OVXConversation& conversation : conversations)
    list->SetDictionary(list->GetSize(), ObjToDict(conversation));
  return list;
}

CefRefPtr<CefListValue> ObjToList(const std::vector<OVXGroupMember>& members) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  for (const OVXGroupMember& member : members) {
    // The id is parsed only for this test; the page receives the original text. Indexing by the
    // list's size closes the gap a skipped member would leave: ids "5", "" and "7" give two
    // entries, "5" at 0 and "7" at 1.
    if (ReadId(member.uid.uid) == 0)
      continue;
    list->SetDictionary(list->GetSize(), MemberToDict(member));
  }
  return list;
}

// Spelled out case by case, so the page's numbers do not depend on how the engine numbers its
// enum. A status without a case here reaches pages as -1.
int32_t ConversationStatusToH5(ostrel::yorb::OVXConvStatus status) {
  switch (status) {
    case ostrel::yorb::CONV_STATUS_HIDE:
      return 0;
    case ostrel::yorb::CONV_STATUS_NORMAL:
      return 1;
    case ostrel::yorb::CONV_STATUS_OFFLINE:
      return 4;
    case ostrel::yorb::CONV_STATUS_KICKED:
      return -2;
    case ostrel::yorb::CONV_STATUS_DISMISSED:
      return -3;
    default:
      return -1;
  }
}

int32_t RoleToH5(const ostrel::yorb::OVXGroupMemberRole& role) {
  switch (role) {
    case ostrel::yorb::GROUP_MEMBER_ROLE_OWNER:
    case ostrel::yorb::GROUP_MEMBER_ROLE_ADMIN:
    case ostrel::yorb::GROUP_MEMBER_ROLE_NORMAL:
      // Unlike the conversation status, the enumerator's own number goes to the page. Renumbering
      // the engine's enum would therefore change what pages see, and a new role yields 0 until it
      // gets a case here.
      return role;
    default:
      return 0;
  }
}

// Looks the title up in JSON text held inside the extension map. With {"en_US":"Sales"} and the
// locale "en_US" the result is "Sales"; the locale "en" finds nothing, because the match is exact.
// A missing entry, unreadable JSON or a title that is not a string gives empty text, and
// SetTitleAndIcon then uses the plain title.
std::string GetConvMultiLanguageTitle(const OVXConversation& conversation) {
  auto entry = conversation.extension.find("c_name_locale");
  if (entry == conversation.extension.end())
    return std::string();
  rapidjson::Document titles;
  // The object test has to come before FindMember, which RapidJSON allows on objects only: valid
  // JSON such as [] or 3 would otherwise break its precondition.
  if (utility::ParseJson(entry->second, titles) != utility::JsonParseResult::kOk || !titles.IsObject())
    return std::string();
  const std::string& locale = biz::AppContext::Instance().locale();
  // The key value refers to the locale's characters without copying them, so the string must
  // outlive the lookup. Passing the length avoids a search for a terminator.
  auto title = titles.FindMember(rapidjson::Value(locale.data(), static_cast<rapidjson::SizeType>(locale.size())));
  if (title == titles.MemberEnd() || !title->value.IsString())
    return std::string();
  return std::string(title->value.GetString(), title->value.GetStringLength());
}

namespace client_zell {

// Computes the type and remembers it in one step. With the entrance "1000000000000000" a single
// chat gives 2 and a group 1; with the entrance "5" a group gives 0 and a single chat -1.
int32_t GetGroupType(const std::string& cid, const std::string& entrance_id, int type) {
  // The cache has no lock; keeping its users on the UI thread is what protects it.
  CEF_REQUIRE_UI_THREAD();
  int32_t group_type = -1;
  // Compared as a number, so an empty or non-numeric entrance id reads as 0 and falls to the other
  // branch.
  if (ReadId(entrance_id) == kZellZellParentID) {
    if (type == ostrel::yorb::CONV_TYPE_SINGLE)
      group_type = 2;
    else if (type == ostrel::yorb::CONV_TYPE_GROUP)
      group_type = 1;
  } else if (type == ostrel::yorb::CONV_TYPE_GROUP) {
    group_type = 0;
  }
  // Overwrites an earlier entry, so the latest call for a conversation wins. A result of -1 is
  // stored as well.
  GroupTypeCache()[cid] = group_type;
  return group_type;
}

int32_t SearchGroupTypeByIdInCache(const std::string& cid) {
  CEF_REQUIRE_UI_THREAD();
  // Going through GroupTypeCache() applies the owner check to lookups too: after another user
  // signs in, the first search already sees an empty map.
  const std::map<std::string, int32_t>& cache = GroupTypeCache();
  auto entry = cache.find(cid);
  // The -1 has two meanings: no entry for this id, or an entry whose recorded type is -1. Callers
  // cannot tell them apart. The search adds nothing to the map.
  return entry == cache.end() ? -1 : entry->second;
}

void ForgetGroupTypes() {
  CEF_REQUIRE_UI_THREAD();
  // Removes the entries but leaves the remembered owner as it is, so conversions for the same user
  // simply fill the map again.
  GroupTypeCache().clear();
}

// Works on a list of the shape MemberToDict produces. There is no early exit after a match, so a
// user who appears twice is updated in both places; an unknown uid changes nothing.
void UpdateGroupMemberDomain(const std::string& uid, const std::string& domain, CefListValue& members) {
  for (size_t i = 0; i < members.GetSize(); ++i) {
    if (members.GetType(i) != VTYPE_DICTIONARY)
      continue;
    CefRefPtr<CefDictionaryValue> member = members.GetDictionary(i);
    // Both children are checked before either is fetched, because fetching a dictionary from a
    // missing key or another kind gives a null pointer. A member lacking either one is passed over
    // unchanged.
    if (member->GetType("openIdEx") != VTYPE_DICTIONARY || member->GetType("extension") != VTYPE_DICTIONARY)
      continue;
    CefRefPtr<CefDictionaryValue> open_id = member->GetDictionary("openIdEx");
    // Ids are compared as text, not as numbers: "07" does not match "7", and an "openId" stored as
    // a number is skipped.
    if (open_id->GetType("openId") != VTYPE_STRING || open_id->GetString("openId").ToString() != uid)
      continue;
    // The stored child itself: the caller's list carries the change.
    member->GetDictionary("extension")->SetString("domain", domain);
  }
}

}  // namespace client_zell
