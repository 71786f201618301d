// Permissions, history, nick, silence lists and icon of the family `groupsetting`. The success and failure
// functions hold copies of what they answer with, never the handler or the argument list.
#include <algorithm>
#include <list>
#include <memory>
#include <vector>

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/user_profile.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_message_util.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "vonmir_jsapi_handlers/browser/groupsetting_handler.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"

namespace client_zell {
namespace jsapi_handler {

namespace {

using ostrel::yorb::OVXGroupSilencedBlackListMemberInfo;
using ostrel::yorb::OVXGroupSilencedWhiteListMemberInfo;
using Blacklist = std::vector<OVXGroupSilencedBlackListMemberInfo>;
using Whitelist = std::vector<OVXGroupSilencedWhiteListMemberInfo>;
using ProfileList = std::list<std::shared_ptr<biz::UserProfile>>;
using Callback = BaseHandler::Callback;

// The operation code both removals pass to the engine, for the black list and the white list
// alike.
const int32_t kRemoveSilencedlist = 2;
// What the client passes as the silence duration when the host silences members; removals pass it too.
const int32_t kSilenceDuration = 1471228928;

// True just when the list exists, is still valid and holds exactly `count` values. The null test
// comes first, so the two calls after it never run on a missing list. Only the number of values is
// checked, not their types.
bool Exactly(const CefRefPtr<CefListValue>& arguments, size_t count) {
  return arguments && arguments->IsValid() && arguments->GetSize() == count;
}

// The silence lists and the icon log their refusals.
bool CheckLoggedArguments(const CefRefPtr<CefListValue>& arguments, size_t count, const std::string& path,
                          const CefRefPtr<Callback>& callback) {
  // On false the query has already been answered, so a caller returns at once and must not use the
  // callback again.
  if (Exactly(arguments, count))
    return true;
  LOG(ERROR) << "[CGroupSetting] " << path << " invalid arguments";
  // The API's name leads the text, for example "updateSilenceAll invalid arguments" with code 306.
  BaseHandler::CallbackErrorResult(callback, 306, path + " invalid arguments");
  return false;
}

CefRefPtr<CefDictionaryValue> Change(const std::string& cid, const char* key, int value) {
  CefRefPtr<CefDictionaryValue> change = CefDictionaryValue::Create();
  change->SetString("cId", cid);
  change->SetInt(key, value);
  return change;
}

// A permission: the page event after success, then `answer`; failures fail the call after `failure_line`.
void UpdatePermission(void (biz::IMConversation::*update)(const std::string&, int32_t,
                                                          const biz::IMConversation::DoneCallback&,
                                                          const biz::IMConversation::FailureCallback&),
                      const std::string& cid, int value, const std::string& event, const char* key,
                      std::function<void()> answer, std::function<void(const biz::ErrorResult&)> log_failure,
                      const CefRefPtr<Callback>& callback) {
  (biz::IMConversation::Instance().*update)(
      cid, value,
      [cid, value, event, key, answer] {
        // The event goes out before the answer, so it is fired by the time the caller's query
        // ends. `key` is captured as a bare pointer and read only when the engine has answered, so
        // callers must pass text that outlives the call; string literals do.
        GroupsettingHandler::FirePageEvent(event, Change(cid, key, value));
        // Called without a test for an empty function, so each permission has to supply a real
        // one. The same holds for `log_failure`.
        answer();
      },
      [callback, log_failure](const biz::ErrorResult& error) {
        // Each permission words its own log line; ending the query with the error is the common
        // part that follows.
        log_failure(error);
        GroupsettingHandler::Fail(callback, error);
      });
}

// Makes a new dictionary on each call. Callers fill it or give it away to a list, so a shared one
// would carry values from one query into the next.
CefRefPtr<CefDictionaryValue> EmptyDict() {
  return CefDictionaryValue::Create();
}

// Ends the query with a list whose single item is an empty dictionary, [{}], which is not the same
// as an empty list. Without a callback the answer is dropped quietly.
void AnswerEmptyDict(const CefRefPtr<Callback>& callback) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetDictionary(0, EmptyDict());
  if (callback)
    callback->Success(list);
}

// The first profile of `uid`, in list order.
std::shared_ptr<biz::UserProfile> ProfileOf(const ProfileList& profiles, int64_t uid) {
  // A linear scan, run once for each entry of either silence list. The uid may be absent from the
  // profiles, and the caller has to expect that.
  for (const auto& profile : profiles) {
    // The list may hold null pointers; they are stepped over before uid() is read.
    if (profile && profile->uid() == uid)
      return profile;
  }
  // SilencedEntry turns this null into blank fields and does not treat it as a failure.
  return nullptr;
}

// One silence-list entry; the black list's uid is the parsed one, the white list's the engine's text.
CefRefPtr<CefDictionaryValue> SilencedEntry(const std::string& uid_text, const ProfileList& profiles, bool black) {
  // The same conversion OnListSilencedMembers applies before it asks for the profiles. Both sides
  // must use it, or the numbers compared in ProfileOf would not meet.
  const int64_t uid = GroupsettingHandler::Uid(uid_text);
  const std::shared_ptr<biz::UserProfile> profile = ProfileOf(profiles, uid);
  CefRefPtr<CefDictionaryValue> entry = CefDictionaryValue::Create();
  entry->SetString("uid", black ? std::to_string(uid) : uid_text);
  // A member without a profile keeps the entry and its uid; name, avatar and extension are then
  // blank strings. The keys are set in either case, so the page need not test for missing ones.
  entry->SetString("name", profile ? profile->nick() : std::string());
  entry->SetString("avatar", profile ? profile->avatar_media_id() : std::string());
  // The same profile text goes under a key that depends on the list: "extension" in the black
  // list, "zellzell" in the white list.
  entry->SetString(black ? "extension" : "zellzell", profile ? profile->extension() : std::string());
  return entry;
}

// The last step of OnListSilencedMembers: joins the engine's two lists with the fetched profiles
// and ends the query. Entries keep the engine's order and any repeats. Someone on both lists gets
// one entry in each, filled from the same profile.
void AnswerSilenced(const CefRefPtr<Callback>& callback, const Blacklist& black, const Whitelist& white,
                    const ProfileList& profiles) {
  CefRefPtr<CefListValue> block_list = CefListValue::Create();
  // Each index equals the list's current size, so every call appends one entry. With no members
  // the list stays empty but is still sent under its key.
  for (size_t i = 0; i < black.size(); ++i)
    block_list->SetDictionary(i, SilencedEntry(black[i].uid.uid, profiles, true));
  CefRefPtr<CefListValue> white_list = CefListValue::Create();
  for (size_t i = 0; i < white.size(); ++i)
    white_list->SetDictionary(i, SilencedEntry(white[i].uid.uid, profiles, false));
  CefRefPtr<CefDictionaryValue> lists = CefDictionaryValue::Create();
  // The lists go in only once they are full: CEF takes over a value that has no owner yet, and the
  // old reference is then no longer valid for writing.
  lists->SetList("blackList", block_list);
  lists->SetList("whiteList", white_list);
  BaseHandler::CallbackSucessResult(callback, lists);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Permissions, history and nick.

bool GroupsettingHandler::OnUpdateAuthority(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                            CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // Both the refusal and the normal path return true; the page learns the outcome through the
  // callback alone.
  if (!Exactly(arguments, 2)) {
    CallbackInvalidArguments("OnUpdateAuthority", callback);
    return true;
  }
  const std::string cid = arguments->GetString(0).ToString();
  const int value = arguments->GetInt(1);
  LOG(INFO) << "web api arg: cid=" << cid << ", authority=" << value;
  // The member pointer selects the engine call, and the rest of the arguments set how this
  // permission differs from the others: its event, its key, its answer and its log line.
  UpdatePermission(
      &biz::IMConversation::UpdateAuthority, cid, value, "im.conversation.authorityChange", "authority",
      [callback, cid, value] {
        CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
        answer->SetString("cid", cid);
        // The answer carries the value as text while the event carries it as a number: for 2 the
        // page is answered "2" and the event holds 2.
        answer->SetString("authority", std::to_string(value));
        CefRefPtr<CefListValue> list = CefListValue::Create();
        list->SetDictionary(0, answer);
        // The change and its event do not depend on a callback being there; only the answer does.
        if (callback)
          callback->Success(list);
      },
      [](const biz::ErrorResult& error) {
        LOG(ERROR) << "web api "
                   << "updateAuthority"
                   << " biz fail, err: " << error.debugString();
      },
      callback);
  return true;
}

// Clears the conversation through the engine and tells the result twice, to the caller and as an
// event. The answer goes first here, the reverse of UpdatePermission.
bool GroupsettingHandler::OnClearChatHistory(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                             CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!Exactly(arguments, 1)) {
    CallbackInvalidArguments("ClearChatHistory", callback);
    return true;
  }
  const std::string cid = arguments->GetString(0).ToString();
  LOG(INFO) << "web api clearChatHistory arg: cid=" << cid;
  biz::IMConversation::Instance().ClearConversation(
      cid,
      [callback, cid] {
        AnswerEmptyDict(callback);
        // This event's payload is a list holding the bare conversation id, sent straight through
        // the event center. The permission events go through FirePageEvent with a dictionary, so
        // listeners of the two kinds read different shapes.
        CefRefPtr<CefListValue> cleared = CefListValue::Create();
        cleared->SetString(0, cid);
        CefJsEventCenter::Instance().FireEvent("im.conversation.clearMsg", cleared);
      },
      [callback](const biz::ErrorResult& error) {
        LOG(ERROR) << "web api DeleteMessage biz fail, err: " << error.debugString();
        Fail(callback, error);
      });
  return true;
}

// Answers success whatever the arguments hold, without reading them or calling the engine, then
// has the page's host show a localized message.
bool GroupsettingHandler::OnSetGroupNick(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                         CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  CallbackSucessResult(callback);
  CefRefPtr<CefDictionaryValue> toast = CefDictionaryValue::Create();
  toast->SetString("message", LS("pc_error_not_impl"));
  // The same type that the message family sends when it shows an error toast.
  toast->SetInt("type", 1);
  PostPageHostEvent(browser, "show_toast", toast);
  return true;
}

// Uses the conversation id for the log line only. The answer is one fixed text for every
// conversation, and the engine is not asked.
bool GroupsettingHandler::OnGetGroupNick(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                         CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!Exactly(arguments, 1)) {
    CallbackInvalidArguments("GetGroupNick", callback);
    return true;
  }
  LOG(INFO) << "web api getGroupNick arg: cid=" << arguments->GetString(0).ToString();
  CallbackSucessResult(callback, "");
  return true;
}

// Takes the same path through UpdatePermission as OnUpdateAuthority. The function that answers is
// given only the callback, so the new value reaches pages through the event.
bool GroupsettingHandler::OnUpdateAtAllType(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                            CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!Exactly(arguments, 2)) {
    CallbackInvalidArguments("UpdateAtAllType", callback);
    return true;
  }
  const std::string cid = arguments->GetString(0).ToString();
  const int value = arguments->GetInt(1);
  LOG(INFO) << "updateAtAllType cId : " << cid << ", atAllType : " << value;
  UpdatePermission(
      &biz::IMConversation::UpdateConversationAtAllType, cid, value, "im.conversation.atAllTypeChange", "atAllType",
      [callback] { AnswerEmpty(callback); },
      [](const biz::ErrorResult& error) {
        LOG(ERROR) << "web api updateAtAllType biz fail, err: " << error.debugString();
      },
      callback);
  return true;
}

// Another permission on the UpdatePermission path. Its success answer is [{}] from
// AnswerEmptyDict, not the one OnUpdateAtAllType gives, so the two are not interchangeable for the
// page.
bool GroupsettingHandler::OnUpdateDisableRead(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                              int64_t query_id, CefRefPtr<CefListValue> arguments,
                                              CefRefPtr<Callback> callback) {
  if (!Exactly(arguments, 2)) {
    LOG(ERROR) << "updateDisableRead invalid arguments";
    CallbackInvalidArguments("UpdateDisableRead", callback);
    return true;
  }
  const std::string cid = arguments->GetString(0).ToString();
  const int value = arguments->GetInt(1);
  LOG(INFO) << "[CGroupSetting] updateDisableRead cId : " << cid << ", disableRead : " << value;
  UpdatePermission(
      &biz::IMConversation::UpdateConversationDisableRead, cid, value, "im.conversation.disableRead", "disableRead",
      [callback] { AnswerEmptyDict(callback); },
      [cid, value](const biz::ErrorResult&) {
        // Logs what was asked for and leaves the error out of the line; UpdatePermission still
        // passes the error on to the page.
        LOG(ERROR) << "updateDisableRead onBizFailure,cId : " << cid << ", disableRead : " << value;
      },
      callback);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Silence lists.

bool GroupsettingHandler::OnUpdateSilenceAll(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                             CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // A refused list has been logged and answered inside the check, so there is nothing left to do
  // but return.
  if (!CheckLoggedArguments(arguments, 2, "updateSilenceAll", callback))
    return true;
  const std::string cid = arguments->GetString(0).ToString();
  const int type = arguments->GetInt(1);
  LOG(INFO) << "[CGroupSetting] updateSilenceAll cId : " << cid << ", silenceAllType : " << type;
  // UpdatePermission does not fit here as it stands: it fires the event before the answer, while
  // this method answers first and then fires.
  biz::IMConversation::Instance().UpdateConversationSilenceAll(
      cid, type,
      [callback, cid, type] {
        AnswerEmpty(callback);
        // The event names the value "banwordsType", whereas the log lines call it silenceAllType.
        // Type 1 for "c1" gives {cId: "c1", banwordsType: 1}.
        FirePageEvent("im.conversation.banwordsTypeChange", Change(cid, "banwordsType", type));
      },
      [callback, cid, type](const biz::ErrorResult& error) {
        LOG(ERROR) << "[CGroupSetting] updateSilenceAll onBizFailure,cId : " << cid << ", silenceAllType : " << type;
        Fail(callback, error);
      });
  return true;
}

// Passes the request to the page's host instead of the engine. The page names only the
// conversation, so the members to silence are not known here; the host's reply, taken by
// AnswerAddReply, ends the query.
bool GroupsettingHandler::OnAddSilencedMembers(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                               int64_t query_id, CefRefPtr<CefListValue> arguments,
                                               CefRefPtr<Callback> callback) {
  if (!CheckLoggedArguments(arguments, 1, "addSilencedMembers", callback))
    return true;
  CefRefPtr<CefDictionaryValue> params = EmptyDict();
  // The host's parameters use the lower-case key "cid", unlike the "cId" of the page events.
  params->SetString("cid", arguments->GetString(0).ToString());
  PostHostCall(browser, "add_silenced_member", params, AnswerAddReply(callback));
  return true;
}

// The white-list twin of OnAddSilencedMembers. It differs in the name of the host call, and the
// reply is handled by the same AnswerAddReply.
bool GroupsettingHandler::OnAddSilencedWhitelist(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                 int64_t query_id, CefRefPtr<CefListValue> arguments,
                                                 CefRefPtr<Callback> callback) {
  if (!CheckLoggedArguments(arguments, 1, "addSilencedWhitelist", callback))
    return true;
  CefRefPtr<CefDictionaryValue> params = EmptyDict();
  params->SetString("cid", arguments->GetString(0).ToString());
  PostHostCall(browser, "add_silenced_white_member", params, AnswerAddReply(callback));
  return true;
}

// Unlike adding, removal goes straight to the engine, since the page names the member. One call
// removes one uid.
bool GroupsettingHandler::OnRemoveSilencedMembers(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                  int64_t query_id, CefRefPtr<CefListValue> arguments,
                                                  CefRefPtr<Callback> callback) {
  if (!CheckLoggedArguments(arguments, 2, "removeSilencedMembers", callback))
    return true;
  const std::string cid = arguments->GetString(0).ToString();
  // The uid arrives as text because it is 64 bits wide: GetInt would give only 32, and a
  // JavaScript number cannot hold every such value exactly.
  const int64_t uid = Uid(arguments->GetString(1).ToString());
  LOG(INFO) << "web api "
            << "removeSilencedMembers"
            << " arg: cid=" << cid << ", uid=" << uid;
  // The engine takes a list of uids, hence the braces around the single one. Success is answered
  // with `true`; a failure goes to the page without a log line here.
  biz::IMConversation::Instance().UpdateSilencedBlacklist(
      cid, {uid}, kRemoveSilencedlist, kSilenceDuration, [callback] { CallbackSucessResult(callback, true); },
      [callback](const biz::ErrorResult& error) { Fail(callback, error); });
  return true;
}

// Follows the same steps as OnRemoveSilencedMembers with the same operation code, but the
// white-list call takes no duration.
bool GroupsettingHandler::OnRemoveSilencedWhitelist(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                    int64_t query_id, CefRefPtr<CefListValue> arguments,
                                                    CefRefPtr<Callback> callback) {
  if (!CheckLoggedArguments(arguments, 2, "removeSilencedWhitelist", callback))
    return true;
  const std::string cid = arguments->GetString(0).ToString();
  const int64_t uid = Uid(arguments->GetString(1).ToString());
  LOG(INFO) << "web api "
            << "removeSilencedWhitelist"
            << " arg: cid=" << cid << ", uid=" << uid;
  biz::IMConversation::Instance().UpdateSilencedWhitelist(
      cid, {uid}, kRemoveSilencedlist, [callback] { CallbackSucessResult(callback, true); },
      [callback](const biz::ErrorResult& error) { Fail(callback, error); });
  return true;
}

// Chains two engine calls: GetSilencedInfo yields the uids, GetUserProfileByIds the people behind
// them, and AnswerSilenced joins both. The query ends in one of three places: that join, or the
// failure function of either call.
bool GroupsettingHandler::OnListSilencedMembers(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                int64_t query_id, CefRefPtr<CefListValue> arguments,
                                                CefRefPtr<Callback> callback) {
  if (!CheckLoggedArguments(arguments, 1, "listSilencedMembers", callback))
    return true;
  const std::string cid = arguments->GetString(0).ToString();
  LOG(INFO) << "web api listSilencedMembers arg: cid=" << cid;
  biz::IMConversation::Instance().GetSilencedInfo(
      cid,
      [callback](const Blacklist& black, const Whitelist& white) {
        // Someone on both lists is looked up once.
        std::vector<int64_t> members;
        // Black-list uids are copied without a search; only white-list ones are compared with what
        // is already collected. Black 5, 7 and white 7, 9 ask for the profiles of 5, 7, 9.
        for (const OVXGroupSilencedBlackListMemberInfo& record : black)
          members.push_back(Uid(record.uid.uid));
        for (const OVXGroupSilencedWhiteListMemberInfo& record : white) {
          const int64_t uid = Uid(record.uid.uid);
          if (std::find(members.begin(), members.end(), uid) == members.end())
            members.push_back(uid);
        }
        // The inner function copies both lists, because the references it was given need not
        // outlive this callback while the profiles may come later. If both lists are empty the
        // lookup is still made, with no uids.
        biz::ContactManager::Instance().GetUserProfileByIds(
            members,
            [callback, black, white](const ProfileList& profiles) { AnswerSilenced(callback, black, white, profiles); },
            [callback](const biz::ErrorResult& error) { Fail(callback, error); });
      },
      [callback, cid](const biz::ErrorResult& error) {
        // Only this first call logs its failure; a failed profile lookup is told to the page
        // alone.
        LOG(ERROR) << "[im_conversation][listSilencedMembers] GetSilencedInfo cid=" << cid
                   << ",fail=" << error.debugString();
        Fail(callback, error);
      });
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Icon.

bool GroupsettingHandler::OnUpdateGroupIcon(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                            CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!CheckLoggedArguments(arguments, 2, "OnUpdateGroupIcon", callback))
    return true;
  const std::string cid = arguments->GetString(0).ToString();
  // The page sends the conversation first and the icon second, but UpdateIcon takes the icon
  // first. Both are strings, so a swapped pair would still compile.
  biz::IMConversation::Instance().UpdateIcon(
      arguments->GetString(1).ToString(), cid,
      [callback](const std::string&, const std::string&) { CallbackSucessResult(callback); },
      [callback](const biz::ErrorResult& error) {
        LOG(ERROR) << "web api OnUpdateGroupIcon biz fail, err: " << error.debugString();
        Fail(callback, error);
      });
  return true;
}

// Uses the same engine call as OnUpdateGroupIcon, with `default_icon` where that method passes the
// page's icon. One argument is therefore enough.
bool GroupsettingHandler::OnDeleteGroupIcon(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                            CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!CheckLoggedArguments(arguments, 1, "OnDeleteGroupIcon", callback))
    return true;
  const std::string default_icon;
  // Here too the icon comes before the conversation, and the two strings the engine hands back on
  // success are not passed on to the page.
  biz::IMConversation::Instance().UpdateIcon(
      default_icon, arguments->GetString(0).ToString(),
      [callback](const std::string&, const std::string&) { CallbackSucessResult(callback); },
      [callback](const biz::ErrorResult& error) {
        LOG(ERROR) << "web api OnDeleteGroupIcon biz fail, err: " << error.debugString();
        Fail(callback, error);
      });
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
