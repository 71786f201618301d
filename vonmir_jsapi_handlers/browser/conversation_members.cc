// Member lists and member search of the family `conversation`. The answers are built off the UI thread by free
// functions that hold nothing of the handler, which may be gone by the time a service answers.
#include <algorithm>
#include <map>
#include <memory>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/biz_others/error_result.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/user_profile.h"
#include "biz/im/im_conversation.h"
#include "utility/cef_and_base_value_transformation.h"
#include "utility/pinyin.h"
#include "vonmir_jsapi_handlers/browser/conversation_handler.h"
#include "vonmir_jsapi_handlers/browser/obj_to_dict.h"

namespace client_zell {
namespace jsapi_handler {

namespace {

using ostrel::yorb::OVXGroupMember;
using MembersAnswer = ConversationHandler::MembersAnswer;
using ProfileMap = std::map<int64_t, std::shared_ptr<biz::UserProfile>>;

// The one profile domain that BuildFull also passes on to the member entry; members of other
// domains keep the entry ObjToList gave them.
const char kZellZellDomain[] = "zellzell";
// Member search asks for this many members from offset 0 in a single request, because filtering
// happens here, after the profiles are in, and not in the service.
const int64_t kWholeGroup = 100000;

// The rule by which the page dictionaries of members skip ids, so that both lists stay aligned.
int64_t MemberId(const OVXGroupMember& member) {
  // The result of the parse is not checked: text with no number in it, such as "abc", leaves 0,
  // which MemberIds treats as no id.
  int64_t id = 0;
  base::StringToInt64(member.uid.uid, &id);
  return id;
}

std::vector<int64_t> MemberIds(const std::vector<OVXGroupMember>& members) {
  // Keeps the order and the duplicates of the input and drops only zero ids: uids "12", "0", "x",
  // "12" give 12, 12. Both builders walk this list to lay out their answers.
  std::vector<int64_t> ids;
  for (const OVXGroupMember& member : members) {
    if (const int64_t id = MemberId(member))
      ids.push_back(id);
  }
  return ids;
}

ProfileMap ByUid(const std::list<std::shared_ptr<biz::UserProfile>>& profiles) {
  // Indexes the lookup's answer by uid, so the builders can walk their own id list and need not
  // rely on the order or completeness of what came back. Null profiles are dropped, so a found
  // entry can be dereferenced; of two profiles with one uid the later wins.
  ProfileMap found;
  for (const auto& profile : profiles) {
    if (profile)
      found[profile->uid()] = profile;
  }
  return found;
}

CefRefPtr<CefDictionaryValue> MembersDict(CefRefPtr<CefListValue> profiles, CefRefPtr<CefListValue> members) {
  // Both builders answer in this shape, and FilterMembers reads the same two keys back. Entry i of
  // one list describes the same member as entry i of the other, so whoever fills them must add to
  // or skip in both.
  CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
  answer->SetList("profileModelList", profiles);
  answer->SetList("groupMemberModelList", members);
  return answer;
}

void FailProfiles(const MembersAnswer& answer, const biz::ErrorResult& error) {
  LOG(ERROR) << "[im_conversation][im_list_member] InternalListMember, call GetUserProfileByIds biz fail, err: "
             << error.debugString();
  answer.on_failure(error);
}

CefRefPtr<CefDictionaryValue> FullProfile(const std::shared_ptr<biz::UserProfile>& profile) {
  // Needs a non-null profile, which ByUid ensures. The alias is set to empty after the conversion,
  // so it replaces any alias ObjToDict may have written.
  CefRefPtr<CefDictionaryValue> entry = ObjToDict(profile);
  entry->SetString("aliasName", "");
  entry->SetString("domain_code", profile->domainCode());
  entry->SetString("domain_tag", profile->domainTag());
  return entry;
}

CefRefPtr<CefDictionaryValue> Placeholder() {
  // Fills the slot of a member whose profile was not found, so that later profiles do not slide
  // against the member list.
  CefRefPtr<CefDictionaryValue> entry = CefDictionaryValue::Create();
  entry->SetString("displayName", "");
  entry->SetString("aliasName", "");
  return entry;
}

void BuildFull(const MembersAnswer& answer, const std::vector<OVXGroupMember>& members) {
  // An empty page is answered at once, on the calling thread, without a profile lookup.
  if (members.empty()) {
    answer.on_members(MembersDict(CefListValue::Create(), CefListValue::Create()));
    return;
  }
  const std::vector<int64_t> ids = MemberIds(members);
  // Converted before the lookup because members is only a reference and may be gone when the
  // answer arrives; the callback holds this list and its own copy of the ids instead.
  CefRefPtr<CefListValue> member_list = ObjToList(members);
  biz::ContactManager::Instance().GetUserProfileLightByIds(
      ids,
      [answer, ids, member_list](const std::list<std::shared_ptr<biz::UserProfile>>& profiles) {
        const ProfileMap found = ByUid(profiles);
        CefRefPtr<CefListValue> profile_list = CefListValue::Create();
        // Follows the ids and not the returned profiles, which keeps the order of the member list.
        // With ids 5, 7, 9 and no profile for 7, the list is profile 5, placeholder, profile 9.
        for (int64_t id : ids) {
          auto entry = found.find(id);
          profile_list->SetDictionary(profile_list->GetSize(),
                                      entry == found.end() ? Placeholder() : FullProfile(entry->second));
          // The domain is known only from the profile, so the member list made earlier is amended
          // here, before it goes into the answer.
          if (entry != found.end() && entry->second->domainCode() == kZellZellDomain)
            UpdateGroupMemberDomain(std::to_string(id), kZellZellDomain, *member_list);
        }
        answer.on_members(MembersDict(profile_list, member_list));
      },
      [answer](const biz::ErrorResult& error) { FailProfiles(answer, error); });
}

CefRefPtr<CefDictionaryValue> LightMember(int64_t id, const biz::UserProfile& profile) {
  // Built from the id and the profile alone: the role is a fixed 0 and the group nick a fixed
  // empty text, whatever the group member record held. The id is written as text, which keeps all
  // 64 bits.
  CefRefPtr<CefDictionaryValue> member = CefDictionaryValue::Create();
  member->SetDictionary("extension", CefDictionaryValue::Create());
  member->SetInt("role", 0);
  CefRefPtr<CefDictionaryValue> open_id = CefDictionaryValue::Create();
  open_id->SetString("openId", std::to_string(id));
  open_id->SetString("tag", std::to_string(profile.tag()));
  member->SetDictionary("openIdEx", open_id);
  CefRefPtr<CefDictionaryValue> nick = CefDictionaryValue::Create();
  nick->SetString("groupNick", "");
  nick->SetString("tag", "0");
  member->SetDictionary("groupNickModel", nick);
  return member;
}

void BuildLight(const MembersAnswer& answer, const std::vector<OVXGroupMember>& members) {
  // There is no shortcut for an empty page here: the lookup is made even without ids.
  const std::vector<int64_t> ids = MemberIds(members);
  biz::ContactManager::Instance().GetUserProfileLightByIds(
      ids,
      [answer, ids](const std::list<std::shared_ptr<biz::UserProfile>>& profiles) {
        const ProfileMap found = ByUid(profiles);
        CefRefPtr<CefListValue> profile_list = CefListValue::Create();
        CefRefPtr<CefListValue> member_list = CefListValue::Create();
        for (int64_t id : ids) {
          // A member without a profile is left out of both lists, which keeps them aligned: ids 5,
          // 7, 9 with 7 missing give two entries in each, for 5 and 9.
          auto entry = found.find(id);
          if (entry == found.end())
            continue;
          CefRefPtr<CefDictionaryValue> profile = CefDictionaryValue::Create();
          // Ids above 32 bits would be cut as a page int.
          profile->SetValue("uid", utility::Int64ToPageValue(id));
          profile_list->SetDictionary(profile_list->GetSize(), profile);
          member_list->SetDictionary(member_list->GetSize(), LightMember(id, *entry->second));
        }
        answer.on_members(MembersDict(profile_list, member_list));
      },
      [answer](const biz::ErrorResult& error) { FailProfiles(answer, error); });
}

MembersAnswer AnswerTo(const CefRefPtr<BaseHandler::Callback>& callback) {
  // Both functions hold a reference to the callback, so it lives until the services have answered.
  // A null dictionary sends nothing to the page.
  return {[callback](CefRefPtr<CefDictionaryValue> dictionary) {
            if (dictionary)
              BaseHandler::CallbackSucessResult(callback, dictionary);
          },
          [callback](const biz::ErrorResult& error) {
            BaseHandler::CallbackErrorResult(callback, error.code(), error.reason());
          }};
}

bool Contains(const std::string& text, const std::string& keyword, int32_t* position) {
  // Case-sensitive, and position is a byte offset: in UTF-8 text a three-byte character before the
  // hit counts as 3. On a miss position stays as the caller set it.
  const size_t found = text.find(keyword);
  if (found == std::string::npos)
    return false;
  *position = static_cast<int32_t>(found);
  // An empty keyword is found at 0 in any text, even an empty one.
  return true;
}

void LowerAscii(std::string* text) {
  // Only A to Z change, whatever the locale; the bytes of multi-byte UTF-8 characters are all
  // above that range and stay intact.
  std::transform(text->begin(), text->end(), text->begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
}

// The name's full pinyin (lowered) or its initials hold the lowered keyword; characters without a reading
// stand for themselves.
bool PinyinOfNameContains(const std::string& name, std::string keyword) {
  std::string full;
  std::string initials;
  // Walks whole UTF-8 characters, since a reading belongs to a character and not to a byte. The
  // lead byte gives the length: 0xE5 lies between 0xE0 and 0xF0, so 3 bytes. If the text ends
  // inside a character, substr takes what is left and i passes the end, which stops the loop.
  for (size_t i = 0; i < name.size();) {
    const unsigned char lead = static_cast<unsigned char>(name[i]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const std::string character = name.substr(i, length);
    i += length;
    const std::string reading = utility::pinyin::chineseToPinyin(character);
    // With the readings "zhang" and "san", full becomes "zhangsan" and initials "zs", so the
    // keywords "gsa" and "zs" both hit.
    full += reading.empty() ? character : reading;
    initials += reading.empty() ? character : reading.substr(0, 1);
  }
  LowerAscii(&full);
  LowerAscii(&keyword);
  return full.find(keyword) != std::string::npos || initials.find(keyword) != std::string::npos;
}

// "zhang^san" as "zhang san" or "zhangsan", the keyword as given.
bool NickPinyinContains(const std::string& nick_pinyin, const std::string& keyword) {
  // Two forms are needed because a keyword may span syllables with or without a space: for
  // "zhang^san", "g s" is found only in the spaced form and "gs" only in the joined one.
  std::string spaced = nick_pinyin;
  std::replace(spaced.begin(), spaced.end(), '^', ' ');
  std::string joined = nick_pinyin;
  joined.erase(std::remove(joined.begin(), joined.end(), '^'), joined.end());
  return spaced.find(keyword) != std::string::npos || joined.find(keyword) != std::string::npos;
}

std::string Text(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key) {
  // A null dictionary reads as empty text, so MatchMember can take null profiles and members
  // without checks of its own.
  return dictionary ? dictionary->GetString(key).ToString() : std::string();
}

// The field of a member that holds the keyword, and where; false when none does.
bool MatchMember(const CefRefPtr<CefDictionaryValue>& profile, const CefRefPtr<CefDictionaryValue>& member,
                 const std::string& keyword, int32_t* index, const char** type) {
  const std::string display_name = Text(profile, "displayName");
  // A member entry without a group nick model has the empty group nick.
  const std::string group_nick = Text(member ? member->GetDictionary("groupNickModel") : nullptr, "groupNick");
  *index = -1;
  // The first hit wins, so a keyword in both nick and display name is reported as "nick". Contains
  // writes the index only on a hit, and the two pinyin tests leave it at -1, as a place in the
  // pinyin is no place in the shown name. An empty keyword matches here at 0, so every member is
  // kept.
  if (Contains(Text(profile, "nick"), keyword, index))
    *type = "nick";
  else if (Contains(Text(profile, "aliasName"), keyword, index))
    *type = "alias";
  else if (Contains(display_name, keyword, index))
    *type = "displayName";
  else if (PinyinOfNameContains(display_name, keyword))
    *type = "displayName";
  else if (Contains(group_nick, keyword, index))
    *type = "groupNick";
  else if (NickPinyinContains(Text(profile, "nickPinyin"), keyword))
    *type = "nick";
  else
    return false;
  // From here type is set, but index may still be -1.
  return true;
}

// The member call shared by the three member lists: arguments read, the line written, the service asked.
void LogListMembers(const std::string& cid, int64_t offset, int64_t size) {
  LOG(INFO) << "[im_conversation][im_list_member] web api ListMembers arg: cid=" << cid << ", offset=" << offset
            << ", size=" << size;
}

void FailMembers(const char* failure_line, const CefRefPtr<BaseHandler::Callback>& callback,
                 const biz::ErrorResult& error) {
  // The line passed in is the whole log prefix, so each API names itself in the log while the page
  // gets the same kind of error from all of them.
  LOG(ERROR) << failure_line << error.debugString();
  BaseHandler::CallbackErrorResult(callback, error.code(), error.reason());
}

const char kListMembersFailed[] = "[im_conversation][im_list_group_memeber] web api ListMembers failure, reasion: ";

bool ListPage(CefRefPtr<CefListValue> arguments, CefRefPtr<BaseHandler::Callback> callback,
              void (*build)(const MembersAnswer&, const std::vector<OVXGroupMember>&)) {
  // Exactly three arguments: conversation id, offset and size. False is returned before anything
  // is asked, so the callback is left unused.
  if (!arguments || !arguments->IsValid() || arguments->GetSize() != 3)
    return false;
  const std::string cid = arguments->GetString(0).ToString();
  // The page's numbers are read as 32-bit ints and only then widened for the service.
  const int64_t offset = arguments->GetInt(1);
  const int64_t size = arguments->GetInt(2);
  LogListMembers(cid, offset, size);
  // Two requests in a row: the members first, then their profiles inside build. A failure of the
  // first is reported by FailMembers, one of the second by the failure half of AnswerTo. The build
  // argument is a plain function pointer, so nothing here refers to the handler.
  biz::IMConversation::Instance().ListMembers(
      cid, offset, size,
      [callback, build](const std::vector<OVXGroupMember>& members) { build(AnswerTo(callback), members); },
      [callback](const biz::ErrorResult& error) { FailMembers(kListMembersFailed, callback, error); });
  // True means the call was taken, not that it succeeded; the result arrives later through the
  // callback.
  return true;
}

}  // namespace

CefRefPtr<CefDictionaryValue> ConversationHandler::FilterMembers(const std::string& keyword,
                                                                 CefRefPtr<CefDictionaryValue> dictionary) {
  // The dictionary passed in is changed in place and returned; keys other than the three lists
  // stay as they were.
  if (!dictionary)
    return nullptr;
  CefRefPtr<CefListValue> profiles = dictionary->GetList("profileModelList");
  CefRefPtr<CefListValue> members = dictionary->GetList("groupMemberModelList");
  // A missing list makes the count 0, and the answer then has three empty lists. Five profiles and
  // four members are compared as four pairs.
  const size_t count = profiles && members ? std::min(profiles->GetSize(), members->GetSize()) : 0;
  CefRefPtr<CefListValue> kept_profiles = CefListValue::Create();
  CefRefPtr<CefListValue> kept_members = CefListValue::Create();
  CefRefPtr<CefListValue> results = CefListValue::Create();
  for (size_t i = 0; i < count; ++i) {
    CefRefPtr<CefDictionaryValue> profile = profiles->GetDictionary(i);
    CefRefPtr<CefDictionaryValue> member = members->GetDictionary(i);
    int32_t index = -1;
    const char* type = nullptr;
    if (!MatchMember(profile, member, keyword, &index, &type))
      continue;
    // The three new lists grow together, so one index serves all: hits at i = 1 and i = 4 land in
    // slots 0 and 1 of each.
    const size_t k = results->GetSize();
    // The false asks Copy to keep empty children, such as the empty "extension" of a light member.
    // A null entry can still be kept, through its other half or an empty keyword, and then becomes
    // an empty dictionary to hold its slot.
    kept_profiles->SetDictionary(k, profile ? profile->Copy(false) : CefDictionaryValue::Create());
    kept_members->SetDictionary(k, member ? member->Copy(false) : CefDictionaryValue::Create());
    CefRefPtr<CefDictionaryValue> result = CefDictionaryValue::Create();
    // Stays -1 when the hit was in pinyin, so there is no position in the text to mark.
    result->SetInt("searchIndex", index);
    result->SetString("searchType", type);
    results->SetDictionary(k, result);
  }
  // Replaced only after the loop, which reads the old lists up to its last step.
  dictionary->SetList("profileModelList", kept_profiles);
  dictionary->SetList("groupMemberModelList", kept_members);
  dictionary->SetList("searchResultList", results);
  return dictionary;
}

void ConversationHandler::ListConcersationMembers(CefRefPtr<Callback> callback,
                                                  const std::vector<OVXGroupMember>& members) {
  // The page variant is the general one with AnswerTo as its target, so both give the same
  // dictionary.
  BuildFull(AnswerTo(callback), members);
}

void ConversationHandler::ListConcersationMembers(const MembersAnswer& answer,
                                                  const std::vector<OVXGroupMember>& members) {
  // Here the caller decides where the dictionary or the failure goes, and its functions are copied
  // into the lookup's callback.
  BuildFull(answer, members);
}

void ConversationHandler::ListConcersationMemberIds(CefRefPtr<Callback> callback,
                                                    const std::vector<OVXGroupMember>& members) {
  BuildLight(AnswerTo(callback), members);
}

void ConversationHandler::ListConcersationMemberIds(const MembersAnswer& answer,
                                                    const std::vector<OVXGroupMember>& members) {
  BuildLight(answer, members);
}

bool ConversationHandler::OnListMembers(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                        CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  return ListPage(arguments, callback, &BuildFull);
}

bool ConversationHandler::OnListMembersIds(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                           CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  return ListPage(arguments, callback, &BuildLight);
}

bool ConversationHandler::OnListGroupAdmins(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                            CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // Takes the conversation id alone; there is no paging for administrators.
  if (!arguments || arguments->GetSize() != 1)
    return false;
  const std::string cid = arguments->GetString(0).ToString();
  LOG(INFO) << "[im_conversation][im_list_member] web api ListMembers arg: cid=" << cid;
  // Administrators go through the full builder, so one without a profile still appears, with a
  // placeholder.
  biz::IMConversation::Instance().ListAdmins(
      cid, [callback](const std::vector<OVXGroupMember>& admins) { BuildFull(AnswerTo(callback), admins); },
      [callback](const biz::ErrorResult& error) {
        FailMembers("[im_conversation][im_list_group_admin] web api ListAdmins failure, reasion: ", callback, error);
      });
  return true;
}

bool ConversationHandler::OnSearchMember(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                         CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // Exactly two arguments: conversation id, then keyword.
  if (!arguments || !arguments->IsValid() || arguments->GetSize() != 2)
    return false;
  const std::string cid = arguments->GetString(0).ToString();
  const std::string keyword = arguments->GetString(1).ToString();
  LOG(INFO) << "[im_conversation] web api SearchGroupMember, cId=" << cid;
  LogListMembers(cid, 0, kWholeGroup);
  biz::IMConversation::Instance().ListMembers(
      cid, 0, kWholeGroup,
      [callback, keyword](const std::vector<OVXGroupMember>& members) {
        // Starting from AnswerTo keeps its failure half, so a failed profile lookup reaches the
        // page as in the plain lists; only the success half is replaced, to filter before
        // answering.
        MembersAnswer filter = AnswerTo(callback);
        filter.on_members = [callback, keyword](CefRefPtr<CefDictionaryValue> dictionary) {
          // FilterMembers is static, so the lambda needs only the callback and its own copy of the
          // keyword, both of which outlive this call.
          if (CefRefPtr<CefDictionaryValue> kept = FilterMembers(keyword, dictionary))
            CallbackSucessResult(callback, kept);
        };
        // The full builder is needed because the names being searched come from the profiles;
        // light entries carry only a uid.
        BuildFull(filter, members);
      },
      [callback](const biz::ErrorResult& error) {
        FailMembers("[im_conversation][im_list_group_memeber] web api SearchGroupMember failure, reasion: ", callback,
                    error);
      });
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
