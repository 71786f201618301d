#include "vonmir_jsapi_handlers/browser/conversation_handler.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/biz_others/error_result.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/im/im_conversation.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "vonmir_jsapi_handlers/browser/obj_to_dict.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"

namespace client_zell {
namespace jsapi_handler {

const std::string ConversationHandler::cef_declare_sdk_name_ = "conversation";
bool ConversationHandler::registed_jsapi_sdk_item_description = false;

namespace {

using ostrel::yorb::OVXConversation;
using Handler = ConversationHandler;

// The services this family calls exist before the first query.
const bool kServicesMade = [] {
  biz::ContactManager::Instance();
  biz::IMConversation::Instance();
  return true;
}();

// What one listConversations call carries from the store's answer to its own.
struct ListRequest {
  CefRefPtr<BaseHandler::Callback> callback;
  std::vector<OVXConversation> kept;
  std::vector<int64_t> peers;  // of the business-type "23" records, distinct, in list order
};

const char kChildrenParentType[] = "23";

void FailList(const CefRefPtr<BaseHandler::Callback>& callback, const biz::ErrorResult& error) {
  LOG(ERROR) << "OnListConversations failed. " << error.debugString();
  BaseHandler::CallbackErrorResult(callback, error.code(), error.reason());
}

// Newest first; the page form is made on the UI thread.
void AnswerList(const std::shared_ptr<ListRequest>& request) {
  std::vector<OVXConversation> records = std::move(request->kept);
  std::stable_sort(records.begin(), records.end(),
                   [](const OVXConversation& a, const OVXConversation& b) { return a.modify_time > b.modify_time; });
  CefRefPtr<BaseHandler::Callback> callback = request->callback;
  CefPostTask(TID_UI, [callback, records] { BaseHandler::CallbackSucessResult(callback, ObjToList(records)); });
}

// The children of each peer in turn, one lookup after the other, all of them listed.
void ListChildren(const std::shared_ptr<ListRequest>& request, size_t next) {
  if (next == request->peers.size()) {
    AnswerList(request);
    return;
  }
  biz::IMConversation::Instance().GetSubConversationsById(
      std::to_string(request->peers[next]),
      [request, next](const std::vector<OVXConversation>& children) {
        // A child the store listed among its own records is not listed twice.
        for (const OVXConversation& child : children) {
          if (std::none_of(request->kept.begin(), request->kept.end(),
                           [&child](const OVXConversation& kept) { return kept.cid == child.cid; }))
            request->kept.push_back(child);
        }
        ListChildren(request, next + 1);
      },
      [request](const biz::ErrorResult& error) { FailList(request->callback, error); });
}

// The peer of a business-type "23" record: its first member, or the second where the first is the user; false
// for a record without two numeric member ids.
bool ChildrenParent(const OVXConversation& record, int64_t own_id, int64_t* peer) {
  int64_t first = 0;
  int64_t second = 0;
  if (record.userids.size() < 2 || !base::StringToInt64(record.userids[0].uid, &first) ||
      !base::StringToInt64(record.userids[1].uid, &second))
    return false;
  *peer = first == own_id ? second : first;
  return true;
}

void SortOut(const std::shared_ptr<ListRequest>& request, const std::vector<OVXConversation>& records, bool list_all) {
  const int64_t own_id = biz::CurrentUser::GetOpenId();
  for (const OVXConversation& record : records) {
    if (!list_all && record.status != ostrel::yorb::CONV_STATUS_HIDE &&
        record.status != ostrel::yorb::CONV_STATUS_NORMAL)
      continue;
    if (record.biz_type != kChildrenParentType) {
      request->kept.push_back(record);
      continue;
    }
    int64_t peer = 0;
    if (ChildrenParent(record, own_id, &peer) &&
        std::find(request->peers.begin(), request->peers.end(), peer) == request->peers.end())
      request->peers.push_back(peer);
  }
}

}  // namespace

// Description and dispatch order; the last five are described without a return property.
const ConversationHandler::Table& ConversationHandler::Apis() {
  typedef ConversationHandler F;
  static const Table apis = {
      {"listMembers", Described::kAsync, kEmptyProperty, &F::OnListMembers},
      {"listMemberIds", Described::kAsync, kEmptyProperty, &F::OnListMembersIds},
      {"listGroupAdmins", Described::kAsync, kEmptyProperty, &F::OnListGroupAdmins},
      {"searchMember", Described::kAsync, kEmptyProperty, &F::OnSearchMember},
      {"listConversations", Described::kAsync, kEmptyProperty, &F::OnListConversations},
      {"listGroups", Described::kAsync, kEmptyProperty, &F::OnListGroups},
      {"listJoinGroupValidation", Described::kAsync, kEmptyProperty, &F::OnListJoinGroupValidation},
      {"auditJoinGroupStatus", Described::kAsync, kEmptyProperty, &F::OnAuditJoinGroupStatus},
      {"cleanJoinGroupValidationByOwner", Described::kAsync, kEmptyProperty, &F::OnCleanJoinGroupValidationByOwner},
      {"getBaseConversation", Described::kAsync, kEmptyProperty, &F::OnGetBaseConversation},
      {"getBaseConversationV2", Described::kAsync, kEmptyProperty, &F::OnGetBaseConversationV2},
      {"getActiveCid", Described::kAsync, kEmptyProperty, &F::OnGetActiveCid},
      {"canAddGroupMember", Described::kAsync, kEmptyProperty, &F::OnCanAddGroupMember},
      {"getConversationRemindInfo", Described::kAsync, kEmptyProperty, &F::OnGetConversationRemindInfo},
      {"setSendCodeContext", Described::kAsync, kEmptyProperty, &F::OnSetSendCodeContext},
      {"getSendCodeContext", Described::kAsync, kEmptyProperty, &F::OnGetSendCodeContext},
      {"closeSendCodeWnd", Described::kAsync, kEmptyProperty, &F::OnCloseSendCodeWnd},
      {"activeConv", Described::kAsync, kEmptyProperty, &F::OnActiveConv},
      {"openPublicGroupJoinModal", Described::kAsync, kEmptyProperty, &F::OnOpenPublicGroupJoinModal},
      {"getGroupAvatar", Described::kAsync, kEmptyProperty, &F::OnGetGroupAvatar},
      {"getIntersectingOrg", Described::kAsync, kEmptyProperty, &F::OnGetIntersectingOrg},
      {"insertAtName2ChatInput", Described::kAsync, kEmptyProperty, &F::OnInsertAtName2ChatInput},
      {"showGroupAnnounceTip", Described::kAsync, kEmptyProperty, &F::OnShowGroupAnnounceTip},
      {"closeGroupAnnounceTip", Described::kAsync, kEmptyProperty, &F::OnCloseGroupAnnounceTip},
      {"openGroupTaskSlideWnd", Described::kAsync, kEmptyProperty, &F::OnOpenGroupTaskSlideWnd},
      {"clearConvUnreadCount", Described::kAsync, kEmptyProperty, &F::OnClearConvUnreadCount},
      {"showEditOnlineTip", Described::kAsync, kEmptyProperty, &F::OnShowEditOnlineTip},
      {"openMemberBusinessCardViewer", Described::kAsync, kEmptyProperty, &F::OnOpenMemberBusinessCardViewer},
      {"showMemberBusinessCardTip", Described::kAsync, kEmptyProperty, &F::OnShowMemberBusinessCardTip},
      {"closeMemberBusinessCardTip", Described::kAsync, kEmptyProperty, &F::OnCloseMemberBusinessCardTip},
      {"enterToComboForward", Described::kAsync, kEmptyProperty, &F::OnEnterToComboForward},
      {"exitComboForward", Described::kAsync, kEmptyProperty, &F::OnExitComboForward},
      {"closeFooterbar", Described::kAsync, kEmptyProperty, &F::OnCloseFooterbar},
      {"listGroupsFromLocalDB", Described::kAsync, kEmptyProperty, &F::OnListGroupsFromLocalDB},
      {"closeFTFTips", Described::kAsync, kEmptyProperty, &F::OnCloseFTFTips},
      {"setAutoMessageTranslate", Described::kAsync, kEmptyProperty, &F::OnSetAutoMessageTranslate},
      {"closeTopBar", Described::kAsync, kNoProperty, &F::OnCloseTopBar},
      {"showInput", Described::kAsync, kNoProperty, &F::OnShowInput},
      {"interactMenuActionReport", Described::kAsync, kNoProperty, &F::OnInteractMenuActionReport},
      {"toggleSidebar", Described::kAsync, kNoProperty, &F::OnToggleSidebar},
      {"getSidebarState", Described::kAsync, kNoProperty, &F::OnGetSidebarState},
  };
  return apis;
}

#define VONMIR_CONVERSATION_REFUSE(method) VONMIR_JSAPI_REFUSED(ConversationHandler, method)
VONMIR_CONVERSATION_REFUSED(VONMIR_CONVERSATION_REFUSE)
#undef VONMIR_CONVERSATION_REFUSE

bool ConversationHandler::OnListConversations(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                              int64_t query_id, CefRefPtr<CefListValue> arguments,
                                              CefRefPtr<Callback> callback) {
  if (!arguments || !arguments->IsValid() || arguments->GetSize() < 2)
    return false;
  int64_t cursor = 0;
  base::StringToInt64(arguments->GetString(0).ToString(), &cursor);
  const int count = arguments->GetInt(1);
  CefRefPtr<CefDictionaryValue> options = arguments->GetSize() > 2 ? arguments->GetDictionary(2) : nullptr;
  const bool list_all = options && options->GetBool("listAll");
  // The store lists from its newest end whatever the cursor says.
  LOG(INFO) << "web api arg: ListConversations, cursor= " << cursor << ", count = " << count;
  auto request = std::make_shared<ListRequest>();
  request->callback = callback;
  biz::IMConversation::Instance().GetAllConversations(
      count,
      [request, list_all](const std::vector<OVXConversation>& records, bool) {
        SortOut(request, records, list_all);
        ListChildren(request, 0);
      },
      [callback](const biz::ErrorResult& error) { FailList(callback, error); });
  return true;
}

bool ConversationHandler::OnGetBaseConversation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                int64_t query_id, CefRefPtr<CefListValue> arguments,
                                                CefRefPtr<Callback> callback) {
  if (!arguments || arguments->GetSize() == 0)
    return false;
  const std::string cid = arguments->GetString(0).ToString();
  LOG(INFO) << "[im_conversation] web api GetBaseConversation arg: cid=" << cid;
  biz::IMConversation::Instance().GetConversation(
      cid,
      [callback](const OVXConversation& record) {
        CefPostTask(TID_UI, [callback, record] { CallbackSucessResult(callback, ObjToDict(record)); });
      },
      [callback](const biz::ErrorResult& error) { CallbackErrorResult(callback, error.code(), error.reasonA()); });
  return true;
}

bool ConversationHandler::OnGetBaseConversationV2(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                  int64_t query_id, CefRefPtr<CefListValue> arguments,
                                                  CefRefPtr<Callback> callback) {
  return OnGetBaseConversation(browser, frame, query_id, arguments, callback);
}

bool ConversationHandler::OnGetActiveCid(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                         CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  CallbackSucessResult(callback, biz::IMConversation::Instance().GetActiveCid());
  return true;
}

bool ConversationHandler::OnActiveConv(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                       CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  CefRefPtr<CefDictionaryValue> page = arguments ? arguments->GetDictionary(0) : nullptr;
  if (!page)
    return false;
  const std::string cid = page->GetString("cid").ToString();
  const std::string mid = page->GetString("messageId").ToString();
  const std::string keyword = page->GetString("keyword").ToString();
  const std::string created_at = page->GetString("createdAt").ToString();
  // The keyword is what the user searched for: its size only.
  LOG(INFO) << "[im_conversation] web api, ActiveConv cId = " << cid << ", messageId = " << mid
            << ", keyword.size=" << keyword.size() << ", createdAt = " << created_at << ".";
  CefRefPtr<CefDictionaryValue> event = CefDictionaryValue::Create();
  event->SetString("cid", cid);
  event->SetString("mid", mid);
  event->SetString("keyword", keyword);
  event->SetString("created_at", created_at);
  PostPageHostEvent(browser, "active_conv", event);
  return true;
}

bool ConversationHandler::OnCloseFooterbar(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                           CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!arguments || arguments->GetSize() != 1) {
    CallbackInvalidArguments("CloseFooterbar", callback);
    return true;
  }
  CefRefPtr<CefDictionaryValue> event = CefDictionaryValue::Create();
  event->SetString("cid", arguments->GetString(0));
  PostPageHostEvent(browser, "clear_reply_msg", event);
  return true;
}

bool ConversationHandler::OnShowGroupAnnounceTip(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                 int64_t query_id, CefRefPtr<CefListValue> arguments,
                                                 CefRefPtr<Callback> callback) {
  CallbackSucessResult(callback, false);
  return true;
}

bool ConversationHandler::OnGetIntersectingOrg(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                               int64_t query_id, CefRefPtr<CefListValue> arguments,
                                               CefRefPtr<Callback> callback) {
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
