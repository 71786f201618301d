/*
 * Turns a page's group calls into requests to the conversation service, or into calls and events
 * for the view that hosts the page. Each handler here checks the argument count, takes the
 * conversation id from index 0, starts the work and returns; the answer comes later from a lambda
 * that holds the query's callback. Where success also brings a page event, a toast or a host
 * event, the page is answered first. Errors leave by two routes, Fail or CallbackErrorResult, and
 * a page sees them differently, so a handler should keep the one it has.
 */
#include "vonmir_jsapi_handlers/browser/groupsetting_handler.h"

#include <vector>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/utf_string_conversions.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/contact/contact_manager.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_message_util.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"

namespace client_zell {
namespace jsapi_handler {

const std::string GroupsettingHandler::cef_declare_sdk_name_ = "groupsetting";
bool GroupsettingHandler::registed_jsapi_sdk_item_description = false;

namespace {

using Handler = GroupsettingHandler;

// The services this family calls exist before the first query.
const bool kServicesMade = [] {
  // These calls run while the constant is initialised. Initialisation order between source files
  // is not fixed by the language, so nothing reached from here may rely on another file's
  // namespace-scope objects.
  biz::I18NManager::Instance();
  biz::IMConversation::Instance();
  CefJsEventCenter::Instance();
  biz::ContactManager::Instance();
  return true;
}();

// The role OnRemoveGroupAdmin passes to UpdateRoles: taking away admin rights is written as a
// change to this role, not as a separate removal request.
const int kOrdinaryMember = 3;

// Null, invalid and wrongly sized lists all give false. The null test comes first because the
// other two dereference the pointer.
bool Exactly(const CefRefPtr<CefListValue>& arguments, size_t count) {
  return arguments && arguments->IsValid() && arguments->GetSize() == count;
}

// Only the two admin calls report a bad count this way, with code -1; the others use
// CallbackInvalidArguments or return false.
void AnswerBadArguments(const CefRefPtr<BaseHandler::Callback>& callback) {
  BaseHandler::CallbackErrorResult(callback, -1, "invalid arguments");
}

// Makes a new dictionary on each call, so a caller may add its own keys, as OnAddMembers does,
// without touching another call's parameters.
CefRefPtr<CefDictionaryValue> CidDict(const std::string& cid) {
  CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
  params->SetString("cid", cid);
  return params;
}

}  // namespace

// Description and dispatch order; only three refused names record a return property.
const GroupsettingHandler::Table& GroupsettingHandler::Apis() {
  typedef GroupsettingHandler F;
  // Built on the first call and kept until the process ends, so the returned reference stays valid
  // for its users.
  static const Table apis = {
      {"setTop", Described::kAsync, kNoProperty, &F::OnSetTop},
      {"showExpandUrl", Described::kAsync, kNoProperty, &F::OnShowExpandUrl},
      {"listMembers", Described::kAsync, kNoProperty, &F::OnListMembers},
      {"addMembers", Described::kAsync, kNoProperty, &F::OnAddMembers},
      {"removeMembers", Described::kAsync, kNoProperty, &F::OnRemoveMembers},
      {"addGroupAdmin", Described::kAsync, kNoProperty, &F::OnAddGroupAdmin},
      {"removeGroupAdmin", Described::kAsync, kNoProperty, &F::OnRemoveGroupAdmin},
      {"quitGroup", Described::kAsync, kNoProperty, &F::OnQuitGroup},
      {"updateTitle", Described::kAsync, kNoProperty, &F::OnUpdateTitle},
      {"transferOwner", Described::kAsync, kNoProperty, &F::OnTransferOwner},
      {"getUpgradeGroupOrgId", Described::kAsync, kEmptyProperty, &F::OnGetUpgradeGroupOrgId},
      {"disbandGroup", Described::kAsync, kNoProperty, &F::OnDisbandGroup},
      {"updateJoinGroupSetting", Described::kAsync, kNoProperty, &F::OnUpdateJoinGroupSetting},
      {"updateNotifyOffStatus", Described::kAsync, kNoProperty, &F::OnUpdateNotifyOffStatus},
      {"updateVaultryOrgGroupSyncStatus", Described::kAsync, kNoProperty, &F::OnUpdateVaultryOrgGroupSyncStatus},
      {"searchMemberRealName", Described::kAsync, kNoProperty, &F::OnSearchMemberRealName},
      {"updateSearchable", Described::kAsync, kNoProperty, &F::OnUpdateSearchable},
      {"updateAuthority", Described::kAsync, kNoProperty, &F::OnUpdateAuthority},
      {"updateShowHistory", Described::kAsync, kNoProperty, &F::OnUpdateShowHistory},
      {"getGroupAnnounce", Described::kAsync, kNoProperty, &F::OnGetGroupAnnounce},
      {"sendOrUpdateGroupAnnounce", Described::kAsync, kNoProperty, &F::OnSendOrUpdateGroupAnnounce},
      {"setGroupAnnounceEditFlag", Described::kAsync, kNoProperty, &F::OnSetGroupAnnounceEditFlag},
      {"getGroupAnnounceDraft", Described::kAsync, kNoProperty, &F::OnGetGroupAnnounceDraft},
      {"saveGroupAnnounceDraft", Described::kAsync, kNoProperty, &F::OnSaveGroupAnnounceDraft},
      {"deleteGroupAnnounceDraft", Described::kAsync, kNoProperty, &F::OnDeleteGroupAnnounceDraft},
      {"listProfessionGroupLabelAndEnterpriseCount", Described::kAsync, kNoProperty,
       &F::OnListProfessionGroupLabelAndEnterpriseCount},
      {"clearChatHistory", Described::kAsync, kNoProperty, &F::OnClearChatHistory},
      {"setGroupNick", Described::kAsync, kNoProperty, &F::OnSetGroupNick},
      {"getGroupNick", Described::kAsync, kNoProperty, &F::OnGetGroupNick},
      {"updateGroupLiveEnabled", Described::kAsync, kNoProperty, &F::OnUpdateGroupLiveEnabled},
      {"upgradeNormalGroup", Described::kAsync, kEmptyProperty, &F::OnUpgradeNormalGroup},
      {"checkCanBeUpgradeServiceGroup", Described::kAsync, kEmptyProperty, &F::OnCheckCanBeUpgradeServiceGroup},
      {"disableAddFriend", Described::kAsync, kNoProperty, &F::OnDisableAddFriend},
      {"updateAtAllType", Described::kAsync, kNoProperty, &F::OnUpdateAtAllType},
      {"updateDisableRead", Described::kAsync, kNoProperty, &F::OnUpdateDisableRead},
      {"updateSilenceAll", Described::kAsync, kNoProperty, &F::OnUpdateSilenceAll},
      {"addSilencedMembers", Described::kAsync, kNoProperty, &F::OnAddSilencedMembers},
      {"removeSilencedMembers", Described::kAsync, kNoProperty, &F::OnRemoveSilencedMembers},
      {"addSilencedWhitelist", Described::kAsync, kNoProperty, &F::OnAddSilencedWhitelist},
      {"removeSilencedWhitelist", Described::kAsync, kNoProperty, &F::OnRemoveSilencedWhitelist},
      {"listSilencedMembers", Described::kAsync, kNoProperty, &F::OnListSilencedMembers},
      {"deleteGroupIcon", Described::kAsync, kNoProperty, &F::OnDeleteGroupIcon},
      {"updateGroupIcon", Described::kAsync, kNoProperty, &F::OnUpdateGroupIcon},
  };
  return apis;
}

// Gives every name in the header's refused list its body. To serve one of them, take it out of
// that list, declare it in the class and write its method; its table row can stay as it is.
#define VONMIR_GROUPSETTING_REFUSE(method) VONMIR_JSAPI_REFUSED(GroupsettingHandler, method)
VONMIR_GROUPSETTING_REFUSED(VONMIR_GROUPSETTING_REFUSE)
#undef VONMIR_GROUPSETTING_REFUSE

// static
void GroupsettingHandler::Fail(const CefRefPtr<Callback>& callback, const biz::ErrorResult& error) {
  // The reason is wide text while Failure is given UTF-8, hence the conversion. A null callback
  // makes this a no-op, so the service's error lambdas need no check of their own.
  if (callback)
    callback->Failure(error.code(), base::WideToUTF8(error.reason()));
}

// static
void GroupsettingHandler::AnswerEmpty(const CefRefPtr<Callback>& callback) {
  // The page gets [], not the [null] that CallbackSucessResult gives, so the two are not
  // interchangeable for a page that looks at the list's length.
  if (callback)
    callback->Success(CefListValue::Create());
}

// static
int64_t GroupsettingHandler::Uid(const std::string& text) {
  // StringToInt64 stores what it has parsed even when it reports failure, so "42abc" gives 42,
  // "abc" and "" give 0, and a number too large gives the largest int64. A caller that cannot
  // accept 0 has to test for it, as OnTransferOwner does.
  int64_t uid = 0;
  base::StringToInt64(text, &uid);
  return uid;
}

// static
void GroupsettingHandler::FirePageEvent(const std::string& name, CefRefPtr<CefDictionaryValue> value) {
  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  // The list takes over the dictionary, so callers build a new one for each event and leave it
  // alone afterwards.
  arguments->SetDictionary(0, value);
  CefJsEventCenter::Instance().FireEvent(name, arguments);
}

// static
void GroupsettingHandler::PostHostCall(CefRefPtr<CefBrowser> browser, const std::string& name,
                                       CefRefPtr<CefDictionaryValue> params, PageHost::Reply reply) {
  // Only the id goes into the task, so a waiting task does not keep the browser alive. The browser
  // is dereferenced here, on the caller's thread, and must not be null.
  const int browser_id = browser->GetIdentifier();
  CefPostTask(TID_UI, [browser_id, name, params, reply] {
    // The host is looked up when the task runs, not when it is posted. If the page has gone by
    // then, nothing is found and the reply is dropped without being run.
    if (CefRefPtr<PageHost> host = FindPageHost(browser_id))
      host->OnCall(name, params, reply);
  });
}

// static
PageHost::Reply GroupsettingHandler::AnswerAddReply(CefRefPtr<Callback> callback) {
  // The returned closure keeps the callback alive until the host replies, which may be long after
  // the handler has returned.
  return [callback](CefRefPtr<CefDictionaryValue> result) {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    list->SetNull(0);
    // A missing "success" reads as false, so the error branch is tried next. {"success": true}
    // gives [null, true], {"error": {...}} gives [null, {...}], and a null or empty result leaves
    // [null]. When both keys are present, "success" wins.
    if (result && result->GetBool("success"))
      list->SetBool(1, true);
    else if (CefRefPtr<CefDictionaryValue> error = result ? result->GetDictionary("error") : nullptr)
      list->SetDictionary(1, error);
    if (callback)
      callback->Success(list);
  };
}

// ---------------------------------------------------------------------------------------------------------------
// Membership and roles.

bool GroupsettingHandler::OnAddMembers(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                       CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // Another count is answered, so that the page does not wait for ever.
  if (!Exactly(arguments, 2)) {
    CallbackInvalidArguments("AddMembers", callback);
    return true;
  }
  // The title joins the id in the same dictionary, so the host gets both in a single call.
  CefRefPtr<CefDictionaryValue> params = CidDict(arguments->GetString(0).ToString());
  params->SetString("window_title", arguments->GetString(1).ToString());
  PostHostCall(browser, "add_members", params, [callback](CefRefPtr<CefDictionaryValue> answer) {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    list->SetNull(0);
    // A null answer and an answer without a "result" dictionary end the same way: the list keeps
    // its one null element and the page still gets a success.
    if (CefRefPtr<CefDictionaryValue> result = answer ? answer->GetDictionary("result") : nullptr)
      list->SetDictionary(1, result);
    if (callback)
      callback->Success(list);
  });
  return true;
}

bool GroupsettingHandler::OnRemoveMembers(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                          CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // One test covers two mistakes: a wrong count skips GetList, and GetList gives null when the
  // second argument is not a list. An empty list passes and is sent to the service with no uids.
  CefRefPtr<CefListValue> texts = Exactly(arguments, 2) ? arguments->GetList(1) : nullptr;
  if (!texts) {
    CallbackInvalidArguments("RemoveMembers", callback);
    return true;
  }
  const std::string cid = arguments->GetString(0).ToString();
  // Uids are sent as numbers although the page passes texts. Order and duplicates are kept, so
  // ["12", "7", "12"] becomes {12, 7, 12}.
  std::vector<int64_t> uids;
  for (size_t i = 0; i < texts->GetSize(); ++i)
    uids.push_back(Uid(texts->GetString(i).ToString()));
  // Failure goes through Fail, so the page's call itself fails instead of succeeding with an error
  // list.
  biz::IMConversation::Instance().RemoveMembers(
      cid, uids, [callback] { CallbackSucessResult(callback); },
      [callback](const biz::ErrorResult& error) {
        LOG(ERROR) << "RemoveMembers failed. " << error.debugString();
        Fail(callback, error);
      });
  return true;
}

bool GroupsettingHandler::OnAddGroupAdmin(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                          CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // A bad count is answered here and the method still returns true, because the query has been
  // dealt with.
  if (!Exactly(arguments, 1)) {
    AnswerBadArguments(callback);
    return true;
  }
  const std::string cid = arguments->GetString(0).ToString();
  LOG(INFO) << "web api addGroupAdmin arg: cid=" << cid;
  // The page names only the group, so the host is given no uid; the outcome comes back through the
  // shared reply. Removing an admin, by contrast, names the uid and goes straight to the service.
  PostHostCall(browser, "add_group_admin", CidDict(cid), AnswerAddReply(callback));
  return true;
}

bool GroupsettingHandler::OnRemoveGroupAdmin(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                             CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!Exactly(arguments, 2)) {
    AnswerBadArguments(callback);
    return true;
  }
  const std::string cid = arguments->GetString(0).ToString();
  const int64_t uid = Uid(arguments->GetString(1).ToString());
  LOG(INFO) << "web api removeGroupAdmin arg: cid=" << cid << ", uid=" << uid;
  // Passing true makes the success answer [null, true], the same shape AnswerAddReply gives for
  // adding an admin. The member list holds just the one uid.
  biz::IMConversation::Instance().UpdateRoles(
      cid, kOrdinaryMember, {uid}, [callback] { CallbackSucessResult(callback, true); },
      [callback](const biz::ErrorResult& error) {
        LOG(ERROR) << "UpdateRoles failed. " << error.debugString();
        CallbackErrorResult(callback, error.code(), error.reason());
      });
  return true;
}

bool GroupsettingHandler::OnQuitGroup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                      CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!Exactly(arguments, 1)) {
    CallbackInvalidArguments("QuitGroup", callback);
    return true;
  }
  const std::string cid = arguments->GetString(0).ToString();
  LOG(INFO) << "web api arg: cid=" << cid;
  // The chat leaves the group's conversation whatever the outcome.
  PostPageHostEvent(browser, "active_conv", CidDict(cid));
  // The request goes out only after the host event above has been posted. The browser and the id
  // are copied into the success lambda, which runs after this method's locals are gone.
  biz::IMConversation::Instance().QuitConversation(
      cid,
      [callback, browser, cid] {
        // The page is answered before the host hears "quit_group". A failure posts no such event,
        // so the host can tell a finished exit from the earlier "active_conv".
        CallbackSucessResult(callback);
        PostPageHostEvent(browser, "quit_group", CidDict(cid));
      },
      [callback](const biz::ErrorResult& error) {
        LOG(ERROR) << "web api QuitGroup biz fail, err: " << error.debugString();
        Fail(callback, error);
      });
  return true;
}

bool GroupsettingHandler::OnTransferOwner(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                          CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!Exactly(arguments, 2)) {
    CallbackInvalidArguments("TransferOwner", callback);
    return true;
  }
  const std::string cid = arguments->GetString(0).ToString();
  const int64_t uid = Uid(arguments->GetString(1).ToString());
  LOG(INFO) << "web api arg: uid=" << uid << ", cid=" << cid;
  // The count alone is not enough: Uid gives 0 for a text without digits, and a negative number
  // parses as well. So "abc", "0" and "-5" stop here, as does an empty id, while "42" goes on.
  if (uid <= 0 || cid.empty()) {
    CallbackInvalidArguments("TransferOwner", callback);
    return true;
  }
  // The service hands the new owner's nick to the success lambda, so no separate lookup is needed
  // for the toast.
  biz::IMConversation::Instance().TransferGroupOwnerWithUid(
      cid, uid,
      [callback, browser](const std::string& nick) {
        AnswerEmpty(callback);
        CefRefPtr<CefDictionaryValue> toast = CefDictionaryValue::Create();
        // The nick is joined to the end, so the message text has to read properly with a name
        // after it.
        toast->SetString("message", LS("pc_transfer_owner_success") + nick);
        toast->SetInt("type", 0);
        PostPageHostEvent(browser, "show_toast", toast);
      },
      [callback](const biz::ErrorResult& error) {
        LOG(ERROR) << "web api TransferOwner biz fail, err: " << error.debugString();
        Fail(callback, error);
      });
  return true;
}

bool GroupsettingHandler::OnDisbandGroup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                         CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // Only the id is accepted; an extra argument is answered as invalid, not ignored.
  if (!Exactly(arguments, 1)) {
    CallbackInvalidArguments("DisbandGroup", callback);
    return true;
  }
  const std::string cid = arguments->GetString(0).ToString();
  LOG(INFO) << "web api arg: cid=" << cid;
  // Posted before the request, so the host gets it even if disbanding then fails. Unlike quitting,
  // success sends the host nothing more.
  PostPageHostEvent(browser, "active_conv", CidDict(cid));
  biz::IMConversation::Instance().DisbandGroup(
      cid, [callback] { CallbackSucessResult(callback); },
      [callback](const biz::ErrorResult& error) {
        LOG(ERROR) << "web api DisbandGroup biz fail, err: " << error.debugString();
        Fail(callback, error);
      });
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Title, pinning and notifications.

bool GroupsettingHandler::OnSetTop(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                   CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // This check returns false and leaves the callback alone, whereas the other handlers here answer
  // a bad count themselves and return true.
  if (!arguments || arguments->GetSize() != 2)
    return false;
  const std::string cid = arguments->GetString(0).ToString();
  const bool top = arguments->GetBool(1);
  LOG(INFO) << "web api GroupsettingHandler::SetTop, cid = " << cid << ",top = " << (top ? "true" : "false");
  SetTopConversation(cid, top, callback);
  return true;
}

// static
void GroupsettingHandler::SetTopConversation(const std::string& cid, bool top, const CefRefPtr<Callback>& callback) {
  // Both families that pin rely on this one request, so a change to its answers reaches both.
  // Nothing is checked here: callers validate the arguments first. The three numbers the service
  // reports on success are not passed on to the page.
  biz::IMConversation::Instance().SetTopConversation(
      cid, top, [callback](int64_t, int64_t, int64_t) { CallbackSucessResult(callback); },
      [callback](const biz::ErrorResult& error) {
        LOG(ERROR) << "[WEB GROUP_SETTING] SetTopConversation failed, reason: " << error.debugString();
        CallbackErrorResult(callback, error.code(), error.reason());
      });
}

bool GroupsettingHandler::OnUpdateTitle(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                        CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // The count is the only check; an empty title goes on to the service.
  if (!Exactly(arguments, 2)) {
    CallbackInvalidArguments("UpdateTitle", callback);
    return true;
  }
  const std::string cid = arguments->GetString(0).ToString();
  const std::string title = arguments->GetString(1).ToString();
  // The title is the user's text: its size only.
  LOG(INFO) << "web api arg: searchText size=" << title.size() << ", cid=" << cid;
  // The service takes the title first and the id second, the reverse of the page's order. Both are
  // strings, so swapping them would still compile.
  biz::IMConversation::Instance().UpdateTitle(
      title, cid,
      [callback, title](const std::string& changed_cid, const std::string&) {
        // The caller gets its answer first, and only then does the event go out to the pages
        // registered for it.
        CallbackSucessResult(callback);
        CefRefPtr<CefDictionaryValue> change = CefDictionaryValue::Create();
        // The id comes from the service's reply, while the title is the copy captured from the
        // request. The event spells its key "cId", unlike the "cid" of host calls, and listeners
        // depend on that spelling.
        change->SetString("cId", changed_cid);
        change->SetString("title", title);
        FirePageEvent("im.conversation.titleChange", change);
      },
      [callback](const biz::ErrorResult& error) {
        LOG(ERROR) << "web api UpdateTitle biz fail, err: " << error.debugString();
        Fail(callback, error);
      });
  return true;
}

bool GroupsettingHandler::OnUpdateNotifyOffStatus(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                  int64_t query_id, CefRefPtr<CefListValue> arguments,
                                                  CefRefPtr<Callback> callback) {
  // Another count is answered, so that the page does not wait for ever.
  if (!arguments || arguments->GetSize() != 2) {
    CallbackInvalidArguments("UpdateNotifyOffStatus", callback);
    return true;
  }
  const std::string cid = arguments->GetString(0).ToString();
  // The status is kept as a number, not reduced to true or false, and the same value goes to the
  // service and into the event.
  const int status = arguments->GetInt(1);
  LOG(INFO) << "web api CFuncionalConv::UpdateNotifyStatus, cid = " << cid << ",status = " << status;
  biz::IMConversation::Instance().UpdateNotificationOffStatus(
      cid, status,
      [callback, cid, status] {
        // The same service request in the functional conversation family answers [null] and fires
        // no event; here the page gets [] and the event follows.
        AnswerEmpty(callback);
        CefRefPtr<CefDictionaryValue> change = CefDictionaryValue::Create();
        change->SetString("cId", cid);
        // The service's success lambda receives no value, so the event reports the status that was
        // asked for, captured before the request was sent.
        change->SetInt("notificationOff", status);
        FirePageEvent("im.conversation.notifyoff", change);
      },
      [callback](const biz::ErrorResult& error) {
        LOG(ERROR) << "[WEB GROUP_SETTING] UpdateNotificationOffStatus failed, reason: " << error.debugString();
        // Unlike UpdateTitle, a failure here goes through CallbackErrorResult with the wide reason
        // text, not through Fail. No event is fired, so other pages keep the state they had.
        CallbackErrorResult(callback, error.code(), error.reason());
      });
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
