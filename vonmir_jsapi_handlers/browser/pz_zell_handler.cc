/*
 * Carries a page's query from a name in the dispatch table to a handler that reads its positional
 * text arguments, starts the work and returns at once. List and mark-as-read queries go to the
 * urgent-notice controller, whose reply body reaches the page through the query's callback. The
 * conversation and back queries drive the page's host with posted events instead. Nothing is kept
 * between queries: what a later step needs travels in the lambda given to the service.
 */
#include "vonmir_jsapi_handlers/browser/pz_zell_handler.h"

#include <map>
#include <memory>
#include <vector>

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/contact/kpw_zell_controller.h"
#include "biz/im/fetch_message_media_manager.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_util.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"

namespace client_zell {
namespace jsapi_handler {

const std::string PzzellHandler::cef_declare_sdk_name_ = "pzzell";
bool PzzellHandler::registed_jsapi_sdk_item_description = false;

namespace {

using ostrel::yorb::OVXMessage;
using Parameters = biz::CKPWZellController::ArgsPtr_t;

// The services this family calls exist before the first query.
const bool kServicesMade = [] {
  // These calls run once, during this file's static initialization, and the bool only gives them a
  // place to run. Initialization order across source files is not fixed, so what they reach must
  // not depend on another file's globals being ready.
  biz::I18NManager::Instance();
  biz::ContactManager::Instance();
  biz::CurrentUser::Instance();
  biz::CKPWZellController::Instance();
  biz::IMMessage::Instance();
  biz::IMConversation::Instance();
  biz::FetchMessageMediaManager::Instance();
  return true;
}();

// The count must match exactly: for the four-item list query, three or five items fail just as a
// null list does. The null test comes first because the other two dereference the pointer.
bool HasItems(const CefRefPtr<CefListValue>& arguments, size_t count) {
  return arguments && arguments->IsValid() && arguments->GetSize() == count;
}

// Does no checking of its own, so call it only after HasItems has passed for a count above
// `index`. An item that is not a string reads as empty: a page size sent as the number 20 arrives
// as "", not "20".
std::string Text(const CefRefPtr<CefListValue>& arguments, size_t index) {
  return arguments->GetString(index).ToString();
}

// Each request gets its own map, so filling one cannot change the parameters of another still in
// flight.
Parameters NewParameters() {
  return std::make_shared<Parameters::element_type>();
}

}  // namespace

// Description and dispatch order.
const PzzellHandler::Table& PzzellHandler::Apis() {
  typedef PzzellHandler F;
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid.
  static const Table apis = {
      {"markZellAsRead", Described::kAsync, kNoProperty, &F::OnMarkZellAsRead},
      {"getMessageDetail", Described::kAsync, kNoProperty, &F::OnGetMessageDetail},
      {"getMessageDetailV2", Described::kAsync, kNoProperty, &F::OnGetMessageDetailV2},
      {"sendZellMessage", Described::kAsync, kNoProperty, &F::OnSendZellMessage},
      {"decryptZellMessage", Described::kAsync, kNoProperty, &F::OnDecryptZellMessage},
      {"getZellList", Described::kAsync, kNoProperty, &F::OnGetZellList},
      {"composeZellReceivers", Described::kAsync, kNoProperty, &F::OnComposeZellReceivers},
      {"gotoConversation", Described::kAsync, kNoProperty, &F::OnGotoConversation},
      {"backNative", Described::kAsync, kNoProperty, &F::OnBackNative},
  };
  return apis;
}

// The table takes this member's address, so it needs a definition although the call is never
// served.
VONMIR_JSAPI_REFUSED(PzzellHandler, OnComposeZellReceivers)

bool PzzellHandler::OnMarkZellAsRead(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                     CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  CEF_REQUIRE_UI_THREAD();
  if (!HasItems(arguments, 1))
    return true;
  const std::string zell_id = Text(arguments, 0);
  if (zell_id.empty())
    return true;
  Parameters parameters = NewParameters();
  (*parameters)["zellId"] = {zell_id};
  // The page reads the server's verdict from the body itself, so every body is handed over.
  biz::CKPWZellController::Instance().MarkZellAsRead(
      parameters, [callback](int, const std::string& body) { CallbackSucessResult(callback, body); }, nullptr);
  // The reply may still be outstanding here; the lambda's reference keeps the callback alive until
  // then.
  return true;
}

bool PzzellHandler::OnGetZellList(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                  CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  CEF_REQUIRE_UI_THREAD();
  if (!HasItems(arguments, 4))
    return true;
  // The account comes from the signed-in user, not from the page. It is read again for the answer,
  // so after a switch from 5 to 7 the request carries 5 and "currentUid" says 7.
  const std::string account_id = std::to_string(biz::CurrentUser::GetOpenId());
  const std::string tab = Text(arguments, 0);
  const std::string start_cursor = Text(arguments, 1);
  const std::string direction = Text(arguments, 2);
  const std::string page_size = Text(arguments, 3);
  LOG(INFO) << "web api GetZellList arg: "
            << " accountId = " << account_id << ", tab = " << tab << ", startCursor = " << start_cursor
            << ", direction = " << direction << ", pageSize = " << page_size;
  // Values go on as the page wrote them. Only the exact text "0" drops the cursor; "00" or an
  // empty cursor is still sent.
  Parameters parameters = NewParameters();
  (*parameters)["accountId"] = {account_id};
  (*parameters)["tab"] = {tab};
  (*parameters)["direction"] = {direction};
  (*parameters)["pageSize"] = {page_size};
  // "0" is the first page, which the server gives without a cursor.
  if (start_cursor != "0")
    (*parameters)["startCursor"] = {start_cursor};
  biz::CKPWZellController::Instance().GetZellList(
      parameters,
      [callback](int, const std::string& body) {
        CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
        // Whoever is signed in when the list arrives.
        answer->SetString("currentUid", std::to_string(biz::CurrentUser::GetOpenId()));
        // The body is stored as one string, not parsed, so the page has to parse it.
        answer->SetString("zellList", body);
        CallbackSucessResult(callback, answer);
      },
      nullptr);
  return true;
}

bool PzzellHandler::OnGotoConversation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                       CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  CEF_REQUIRE_UI_THREAD();
  if (!HasItems(arguments, 2))
    return true;
  const std::string cid = Text(arguments, 0);
  const std::string mid = Text(arguments, 1);
  LOG(INFO) << "web api GotoConversation arg: cid=" << cid << ", msgId=" << mid;
  // A wrong item count ends silently above, while two items with one empty reach this branch and
  // get an error answer.
  if (cid.empty() || mid.empty()) {
    LOG(ERROR) << "OnGotoConversation, invalid arguments";
    CallbackInvalidArguments("OnGotoConversation", callback);
    return true;
  }
  // The host decides what to show for the message; the page is not answered either way.
  biz::IMMessage::Instance().GetMessageById(
      cid, mid,
      [browser, cid, mid](const OVXMessage& message) {
        CefRefPtr<CefDictionaryValue> event = CefDictionaryValue::Create();
        event->SetString("cid", cid);
        event->SetString("mid", mid);
        event->SetString("keyword", "");
        // Passed as text because a CEF dictionary integer has only 32 bits.
        event->SetString("created_at", std::to_string(message.created_at));
        PostPageHostEvent(browser, "active_conv", event);
      },
      [browser](const biz::ErrorResult& error) {
        // The reason goes only to the log; the user sees a general localized text.
        LOG(ERROR) << "GetMessageById fail, error=" << error.reasonA();
        CefRefPtr<CefDictionaryValue> toast = CefDictionaryValue::Create();
        toast->SetString("message", LS("pc_im_zell_goconv_error"));
        toast->SetInt("type", 1);
        PostPageHostEvent(browser, "show_toast", toast);
      });
  return true;
}

bool PzzellHandler::OnBackNative(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t, CefRefPtr<CefListValue>,
                                 CefRefPtr<Callback>) {
  CEF_REQUIRE_UI_THREAD();
  // The arguments are never read, so any list has the same effect.
  PostPageHostEvent(browser, "back_native", nullptr);
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
