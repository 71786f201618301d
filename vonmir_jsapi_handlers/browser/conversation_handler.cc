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

// Description and dispatch order; the last five are described without a return property.
const std::vector<BaseHandler::Api<Handler>>& Apis() {
  static const std::vector<BaseHandler::Api<Handler>> apis = {
      {"listMembers", &Handler::OnListMembers, ""},
      {"listMemberIds", &Handler::OnListMembersIds, ""},
      {"listGroupAdmins", &Handler::OnListGroupAdmins, ""},
      {"searchMember", &Handler::OnSearchMember, ""},
      {"listConversations", &Handler::OnListConversations, ""},
      {"listGroups", &Handler::OnRefused, ""},
      {"listJoinGroupValidation", &Handler::OnRefused, ""},
      {"auditJoinGroupStatus", &Handler::OnRefused, ""},
      {"cleanJoinGroupValidationByOwner", &Handler::OnRefused, ""},
      {"getBaseConversation", &Handler::OnGetBaseConversation, ""},
      {"getBaseConversationV2", &Handler::OnGetBaseConversationV2, ""},
      {"getActiveCid", &Handler::OnGetActiveCid, ""},
      {"canAddGroupMember", &Handler::OnRefused, ""},
      {"getConversationRemindInfo", &Handler::OnRefused, ""},
      {"setSendCodeContext", &Handler::OnRefused, ""},
      {"getSendCodeContext", &Handler::OnRefused, ""},
      {"closeSendCodeWnd", &Handler::OnRefused, ""},
      {"activeConv", &Handler::OnActiveConv, ""},
      {"openPublicGroupJoinModal", &Handler::OnRefused, ""},
      {"getGroupAvatar", &Handler::OnRefused, ""},
      {"getIntersectingOrg", &Handler::OnGetIntersectingOrg, ""},
      {"insertAtName2ChatInput", &Handler::OnRefused, ""},
      {"showGroupAnnounceTip", &Handler::OnShowGroupAnnounceTip, ""},
      {"closeGroupAnnounceTip", &Handler::OnRefused, ""},
      {"openGroupTaskSlideWnd", &Handler::OnRefused, ""},
      {"clearConvUnreadCount", &Handler::OnRefused, ""},
      {"showEditOnlineTip", &Handler::OnRefused, ""},
      {"openMemberBusinessCardViewer", &Handler::OnRefused, ""},
      {"showMemberBusinessCardTip", &Handler::OnRefused, ""},
      {"closeMemberBusinessCardTip", &Handler::OnRefused, ""},
      {"enterToComboForward", &Handler::OnRefused, ""},
      {"exitComboForward", &Handler::OnRefused, ""},
      {"closeFooterbar", &Handler::OnCloseFooterbar, ""},
      {"listGroupsFromLocalDB", &Handler::OnRefused, ""},
      {"closeFTFTips", &Handler::OnRefused, ""},
      {"setAutoMessageTranslate", &Handler::OnRefused, ""},
      {"closeTopBar", &Handler::OnRefused},
      {"showInput", &Handler::OnRefused},
      {"interactMenuActionReport", &Handler::OnRefused},
      {"toggleSidebar", &Handler::OnRefused},
      {"getSidebarState", &Handler::OnRefused},
  };
  return apis;
}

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

void ConversationHandler::CreateMessageHandlers(vonmir_runner::MessageHandlerMap& map) {
  map[cef_declare_sdk_name_] = new ConversationHandler();
}

void ConversationHandler::RegisterJsaipSdkItemDescription() {
  RegisterSdkDescription(registed_jsapi_sdk_item_description, cef_declare_sdk_name_, Apis());
}

bool ConversationHandler::OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                  const CefString& api_name, CefRefPtr<CefListValue> arguments,
                                  CefRefPtr<Callback> callback) {
  return DispatchQuery(cef_declare_sdk_name_, Apis(), browser, frame, query_id, api_name, arguments, callback);
}

bool ConversationHandler::OnRefused(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t, CefRefPtr<CefListValue>,
                                    CefRefPtr<Callback>) {
  return false;
}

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
  PostHostEvent(browser, "active_conv", event);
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
  PostHostEvent(browser, "clear_reply_msg", event);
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
