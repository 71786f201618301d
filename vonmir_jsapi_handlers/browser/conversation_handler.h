// The family `conversation`: members of a group (full, light, administrators), member search, the
// conversation list and single conversations, the active conversation, and the chat page's controls.
//
// Every method runs on the UI thread and returns at once; the conversation and contact services answer on the
// file-background thread, and the answers go from there through the query's callback (which moves them to the
// UI thread). Conversation dictionaries are made on the UI thread, where their group-type cache lives. Files:
// dispatch, list and page controls in conversation_handler.cc, members and member search in
// conversation_members.cc.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_CONVERSATION_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_CONVERSATION_HANDLER_H_

#include <functional>
#include <string>
#include <vector>

#include "davidi/ovx_types.h"
#include "vonmir_jsapi_handlers/browser/base_handler.h"
#include "vonmir_jsapi_handlers/browser/vonmir_runner.h"

// The names the client does not serve, each by its own method, in the table's order.
// clang-format off
#define VONMIR_CONVERSATION_REFUSED(X) \
  X(OnListGroups)                      \
  X(OnListJoinGroupValidation)         \
  X(OnAuditJoinGroupStatus)            \
  X(OnCleanJoinGroupValidationByOwner) \
  X(OnCanAddGroupMember)               \
  X(OnGetConversationRemindInfo)       \
  X(OnSetSendCodeContext)              \
  X(OnGetSendCodeContext)              \
  X(OnCloseSendCodeWnd)                \
  X(OnOpenPublicGroupJoinModal)        \
  X(OnGetGroupAvatar)                  \
  X(OnInsertAtName2ChatInput)          \
  X(OnCloseGroupAnnounceTip)           \
  X(OnOpenGroupTaskSlideWnd)           \
  X(OnClearConvUnreadCount)            \
  X(OnShowEditOnlineTip)               \
  X(OnOpenMemberBusinessCardViewer)    \
  X(OnShowMemberBusinessCardTip)       \
  X(OnCloseMemberBusinessCardTip)      \
  X(OnEnterToComboForward)             \
  X(OnExitComboForward)                \
  X(OnListGroupsFromLocalDB)           \
  X(OnCloseFTFTips)                    \
  X(OnSetAutoMessageTranslate)         \
  X(OnCloseTopBar)                     \
  X(OnShowInput)                       \
  X(OnInteractMenuActionReport)        \
  X(OnToggleSidebar)                   \
  X(OnGetSidebarState)
// clang-format on

namespace biz {
class ErrorResult;
}  // namespace biz

namespace client_zell {
namespace jsapi_handler {

class ConversationHandler : public HandlerFamily<ConversationHandler> {
 public:
  // Where a member answer goes: the dictionary of "profileModelList" and "groupMemberModelList", or the
  // failure of the profile lookup.
  struct MembersAnswer {
    std::function<void(CefRefPtr<CefDictionaryValue>)> on_members;
    std::function<void(const biz::ErrorResult&)> on_failure;
  };

  static const std::string cef_declare_sdk_name_;  // "conversation"
  static bool registed_jsapi_sdk_item_description;

  static const Table& Apis();

  // Member lists (conversation_members.cc).
  ApiMember OnListMembers;
  ApiMember OnListMembersIds;
  ApiMember OnListGroupAdmins;
  ApiMember OnSearchMember;

  // The full answer: every member with a non-zero id, with its profile or a placeholder without one.
  void ListConcersationMembers(CefRefPtr<Callback> callback, const std::vector<ostrel::yorb::OVXGroupMember>& members);
  void ListConcersationMembers(const MembersAnswer& answer, const std::vector<ostrel::yorb::OVXGroupMember>& members);
  // The light answer: only the members whose profile was found.
  void ListConcersationMemberIds(CefRefPtr<Callback> callback,
                                 const std::vector<ostrel::yorb::OVXGroupMember>& members);
  void ListConcersationMemberIds(const MembersAnswer& answer, const std::vector<ostrel::yorb::OVXGroupMember>& members);

  // Member search: the members of a full answer whose nick, alias, display name (or its pinyin), group nick or
  // nick pinyin holds the keyword, with "searchResultList" saying where; lists of unequal length are walked as
  // far as both go. Null for null.
  static CefRefPtr<CefDictionaryValue> FilterMembers(const std::string& keyword, CefRefPtr<CefDictionaryValue> members);

  // Conversations (conversation_handler.cc).
  ApiMember OnListConversations;
  ApiMember OnGetBaseConversation;
  ApiMember OnGetBaseConversationV2;
  ApiMember OnGetActiveCid;

  // Chat page controls (conversation_handler.cc).
  ApiMember OnActiveConv;
  ApiMember OnCloseFooterbar;
  ApiMember OnShowGroupAnnounceTip;
  // Takes the call and never answers it.
  ApiMember OnGetIntersectingOrg;

  // Every API the client does not serve: false, so the page gets 306 for its path.
  VONMIR_CONVERSATION_REFUSED(VONMIR_JSAPI_MEMBER)
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_CONVERSATION_HANDLER_H_
