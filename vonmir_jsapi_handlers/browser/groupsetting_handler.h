// The family `groupsetting`: the group settings page changes a group's members and roles, title, pinning,
// notifications, permissions, history, silence lists and icon.
//
// Group rights are the server's: no method checks the user's role. Every method runs on the UI thread and
// returns at once; the conversation service answers on the file-background thread or the engine's, and the
// answers go from there through the query's callback. Work on the hosting view always runs in a task posted to
// the UI thread. Page events go to every page that registered them, and only after success. Files: dispatch,
// membership, title, pinning and notifications in groupsetting_handler.cc; permissions, history, nick,
// silence lists and icon in groupsetting_permissions.cc.
//
// Argument checks fail in one of three ways, per API: the refusal (false, 306 for the API's path), a 306
// named by the operation, or [{"code": -1, "message": "invalid arguments"}]. Uid texts count by their
// leading digits (0 for none).
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_GROUPSETTING_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_GROUPSETTING_HANDLER_H_

#include <cstdint>
#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"

namespace biz {
class ErrorResult;
}  // namespace biz

// The names the client does not serve, each by its own method, in the table's order.
// clang-format off
#define VONMIR_GROUPSETTING_REFUSED(X) \
  X(OnShowExpandUrl)                              \
  X(OnListMembers)                                \
  X(OnGetUpgradeGroupOrgId)                       \
  X(OnUpdateJoinGroupSetting)                     \
  X(OnUpdateVaultryOrgGroupSyncStatus)            \
  X(OnSearchMemberRealName)                       \
  X(OnUpdateSearchable)                           \
  X(OnUpdateShowHistory)                          \
  X(OnGetGroupAnnounce)                           \
  X(OnSendOrUpdateGroupAnnounce)                  \
  X(OnSetGroupAnnounceEditFlag)                   \
  X(OnGetGroupAnnounceDraft)                      \
  X(OnSaveGroupAnnounceDraft)                     \
  X(OnDeleteGroupAnnounceDraft)                   \
  X(OnListProfessionGroupLabelAndEnterpriseCount) \
  X(OnUpdateGroupLiveEnabled)                     \
  X(OnUpgradeNormalGroup)                         \
  X(OnCheckCanBeUpgradeServiceGroup)              \
  X(OnDisableAddFriend)
// clang-format on

namespace client_zell {
namespace jsapi_handler {

class GroupsettingHandler : public HandlerFamily<GroupsettingHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "groupsetting"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // Membership and roles (groupsetting_handler.cc).
  // (cid, window title): host call "add_members"; [null, its "result"]. Another count: 306 "AddMembers".
  ApiMember OnAddMembers;
  // (cid, [uid text...]): [null], or the failure. Another count, or no list: 306 "RemoveMembers".
  ApiMember OnRemoveMembers;
  // (cid): host call "add_group_admin"; [null, true] or [null, its "error"]. Another count: code -1.
  ApiMember OnAddGroupAdmin;
  // (cid, uid text): makes the member ordinary again; [null, true] or the error list. Another count: code -1.
  ApiMember OnRemoveGroupAdmin;
  // (cid): "active_conv" to the host first, then [null] and "quit_group", or the failure.
  ApiMember OnQuitGroup;
  // (cid, uid text above 0): [] and a "show_toast" naming the new owner, or the failure.
  ApiMember OnTransferOwner;
  // (cid): "active_conv" to the host first, then [null] or the failure.
  ApiMember OnDisbandGroup;

  // Title, pinning and notifications (groupsetting_handler.cc).
  // (cid, top): [null] or the error list; another count is refused.
  ApiMember OnSetTop;
  // Pins or unpins the conversation, for every family that does: [null] or the error list.
  static void SetTopConversation(const std::string& cid, bool top, const CefRefPtr<Callback>& callback);
  // (cid, title): [null] then "im.conversation.titleChange", or the failure. Another count: 306 "UpdateTitle".
  ApiMember OnUpdateTitle;
  // (cid, status): [] then "im.conversation.notifyoff", or the error list. Another count: 306
  // "UpdateNotifyOffStatus".
  ApiMember OnUpdateNotifyOffStatus;

  // Permissions, history and nick (groupsetting_permissions.cc). Failures fail the page's call.
  ApiMember OnUpdateAuthority;
  ApiMember OnClearChatHistory;
  // [null] for any arguments, then a "not implemented" toast on the host.
  ApiMember OnSetGroupNick;
  // (cid): [null, ""].
  ApiMember OnGetGroupNick;
  ApiMember OnUpdateAtAllType;
  ApiMember OnUpdateDisableRead;

  // Silence lists (groupsetting_permissions.cc).
  ApiMember OnUpdateSilenceAll;
  ApiMember OnAddSilencedMembers;
  ApiMember OnRemoveSilencedMembers;
  ApiMember OnAddSilencedWhitelist;
  ApiMember OnRemoveSilencedWhitelist;
  // (cid): [null, {"blackList", "whiteList"}], each member with its name, avatar and extension.
  ApiMember OnListSilencedMembers;

  // Icon (groupsetting_permissions.cc). An empty media id puts the group's default icon back.
  ApiMember OnUpdateGroupIcon;
  ApiMember OnDeleteGroupIcon;

  // Every API the client does not serve: false, so the page gets 306 for its path.
  VONMIR_GROUPSETTING_REFUSED(VONMIR_JSAPI_MEMBER)

  // Shared by both files.
  // The page's call fails with the result's code and reason.
  static void Fail(const CefRefPtr<Callback>& callback, const biz::ErrorResult& error);
  // A list with no element.
  static void AnswerEmpty(const CefRefPtr<Callback>& callback);
  // A uid text by its leading digits; 0 for none.
  static int64_t Uid(const std::string& text);
  // Fires `name` to every page that registered it, with the one element `value`.
  static void FirePageEvent(const std::string& name, CefRefPtr<CefDictionaryValue> value);
  // A task on the UI thread makes the host call; a page without a host is never answered.
  static void PostHostCall(CefRefPtr<CefBrowser> browser, const std::string& name, CefRefPtr<CefDictionaryValue> params,
                           PageHost::Reply reply);
  // The reply of "add_group_admin" and the two add-silenced calls: [null, true] on "success", else
  // [null, "error"] or [null] without one.
  static PageHost::Reply AnswerAddReply(CefRefPtr<Callback> callback);
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_GROUPSETTING_HANDLER_H_
