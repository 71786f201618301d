// `sendZellMessage`: a page turns a chat message into an urgent notice. A strict chain (message, conversation,
// receivers' profiles, send), each step where the previous lookup called back; the page is answered only when a
// step refuses, and a notice the server refuses becomes a toast in the page's host.
#include <list>
#include <memory>
#include <string>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/kpw_zell_controller.h"
#include "biz/contact/user_profile.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_util.h"
#include "biz/pvnet/gateway_protocol.h"
#include "include/wrapper/cef_helpers.h"
#include "rapidjson/document.h"
#include "utility/json_parse.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"
#include "vonmir_jsapi_handlers/browser/pz_zell_handler.h"
#include "vonmir_jsapi_handlers/browser/pz_zell_send.h"

namespace client_zell {
namespace jsapi_handler {

namespace {

using Callback = BaseHandler::Callback;
using ostrel::yorb::OVXMessage;

// One page send: the job's records, the page's callback and browser.
struct PageSend {
  CCreateZellTasks job;
  CefRefPtr<Callback> callback;
  CefRefPtr<CefBrowser> browser;
};
using PageSendPtr = std::shared_ptr<PageSend>;

// The invalid-arguments answer, from a step that has no handler at hand.
void Refuse(const CefRefPtr<Callback>& callback, const std::string& text) {
  BaseHandler::CallbackErrorResult(callback, 306, text + " invalid arguments");
}

// An envelope without a boolean "success", or accepted without "content", is no verdict the page can trust.
void OnPageReply(CefRefPtr<CefBrowser> browser, const std::string& reply) {
  const std::string bad_response = LS("pc_network_bad_response");
  rapidjson::Document doc;
  if (utility::ParseJson(reply, doc) != utility::JsonParseResult::kOk || !doc.IsObject() || !doc.HasMember("success") ||
      !doc["success"].IsBool()) {
    PzzellHandler::ShowSendRefusal(browser, bad_response);
    return;
  }
  biz::ErrorResult error;
  if (biz::ContentErrorProtocol::Parse(doc, error))
    return;
  const bool has_content = doc.HasMember("content") && doc["content"].IsObject();
  PzzellHandler::ShowSendRefusal(browser, doc["success"].GetBool() && !has_content ? bad_response : error.reasonA());
}

void Send(const PageSendPtr& send) {
  auto form = std::make_shared<std::map<std::string, std::vector<std::string>>>(send->job.Form(false));
  CefRefPtr<CefBrowser> browser = send->browser;
  biz::CKPWZellController::Instance().SendZellMessage(
      form, [browser](int, const std::string& reply) { OnPageReply(browser, reply); }, nullptr);
}

void CompleteReceivers(const PageSendPtr& send) {
  biz::ContactManager::Instance().GetUserProfileByIds(
      send->job.uids,
      [send](const std::list<biz::ContactManager::UserProfilePtr>& profiles) {
        for (const biz::ContactManager::UserProfilePtr& profile : profiles) {
          if (!profile)
            continue;
          ZZellReceiver receiver;
          if (const char* failure = ReceiverOf(*profile, &receiver)) {
            BaseHandler::CallbackErrorResult(send->callback, -1, failure);
            return;
          }
          send->job.drs.receiver_list.push_back(receiver);
        }
        // Ids without a profile are dropped; a notice for nobody is not sent.
        if (send->job.drs.receiver_list.empty()) {
          LOG(ERROR) << "SendZellMessage, can't compose valid zell receivers, please check the parameters";
          Refuse(send->callback, "bad zell receivers");
          return;
        }
        Send(send);
      },
      [send](const biz::ErrorResult& error) {
        LOG(ERROR) << "GetUserProfile fail, error=" << error.debugString();
        BaseHandler::CallbackErrorResult(send->callback, error.code(), error.reason());
      });
}

void Compose(const PageSendPtr& send, const OVXMessage& message, const ostrel::yorb::OVXConversation& conversation) {
  CCreateZellTasks& job = send->job;
  job.FillCreator();
  job.ds.source_id = job.cid;
  if (conversation.type == ostrel::yorb::CONV_TYPE_GROUP)
    job.ds.source_name = conversation.title;
  job.ds.AddMid("msgId", job.mid);
  std::string body;
  ComposeMessageBody(message, body, job.bodyType);
  if (!body.empty()) {
    const int result = CCreateZellTasks::Seal(message.cid, body, &job.body);
    if (result != 0) {
      // As on the native path: a notice that cannot be sealed does not go out.
      LOG(ERROR) << "Encryption Failed: " << result;
      BaseHandler::CallbackErrorResult(send->callback, result, "Encryption Failed");
      return;
    }
  }
  if (!job.uids.empty()) {
    CompleteReceivers(send);
    return;
  }
  if (job.drs.receiver_list.empty()) {
    LOG(ERROR) << "SendZellMessage, can't compose valid zell receivers, please check the parameters";
    Refuse(send->callback, "bad zell receivers");
    return;
  }
  Send(send);
}

// The text member `key`; false when present with another kind.
bool TextMember(const rapidjson::Value& object, const char* key, bool* present, std::string* value) {
  *present = object.HasMember(key);
  if (!*present)
    return true;
  if (!object[key].IsString())
    return false;
  *value = object[key].GetString();
  return true;
}

// Sorts one target into the receivers or the ids; false for a target that is neither.
bool SortTarget(const rapidjson::Value& target, CCreateZellTasks& job) {
  ZZellReceiver receiver;
  bool has_id = false, has_name = false, has_org_id = false, has_org_name = false;
  if (!TextMember(target, "accountId", &has_id, &receiver.account_id) ||
      !TextMember(target, "accountName", &has_name, &receiver.account_name) ||
      !TextMember(target, "accountOrgId", &has_org_id, &receiver.account_org_id) ||
      !TextMember(target, "accountOrgName", &has_org_name, &receiver.account_org_name) || !has_id || !has_name)
    return false;
  // Only a whole number names a user: "12ab" must not reach user 12.
  int64_t uid = 0;
  if (!base::StringToInt64(receiver.account_id, &uid))
    return false;
  if (has_org_id && has_org_name)
    job.drs.receiver_list.push_back(receiver);
  else
    job.uids.push_back(uid);
  return true;
}

std::string StringMember(const rapidjson::Value& object, const char* key) {
  return object.IsObject() && object.HasMember(key) && object[key].IsString() ? object[key].GetString() : "";
}

}  // namespace

void PzzellHandler::ShowSendRefusal(CefRefPtr<CefBrowser> browser, const std::string& text) {
  CefRefPtr<CefDictionaryValue> toast = CefDictionaryValue::Create();
  toast->SetString("text", text);
  toast->SetInt("type", 1);
  PostPageHostEvent(browser, "show_view_toast", toast);
}

bool PzzellHandler::OnSendZellMessage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                      CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  CEF_REQUIRE_UI_THREAD();
  if (!arguments || !arguments->IsValid() || arguments->GetSize() != 1)
    return true;
  const std::string text = arguments->GetString(0).ToString();
  LOG(INFO) << "web api SendZellMessage: " << text;
  rapidjson::Document doc;
  if (utility::ParseJson(text, doc) != utility::JsonParseResult::kOk) {
    LOG(ERROR) << "web api SendZellMessage, arguments format error";
    CallbackInvalidArguments("parse json string error", callback);
    return true;
  }
  auto send = std::make_shared<PageSend>();
  send->callback = callback;
  send->browser = browser;
  CCreateZellTasks& job = send->job;
  job.cid = StringMember(doc, "cid");
  job.mid = StringMember(doc, "mid");
  job.notifyType = StringMember(doc, "notifyType");
  if (job.notifyType == "tel")
    job.notifyType = "vms";
  if (!doc.IsObject() || !doc.HasMember("target") || !doc["target"].IsArray()) {
    LOG(ERROR) << "SendZellMessage, invalid arguments";
    CallbackInvalidArguments("bad zell receivers", callback);
    return true;
  }
  for (const rapidjson::Value& target : doc["target"].GetArray()) {
    if (target.IsObject() && !SortTarget(target, job))
      LOG(WARNING) << "SendZellMessage, invalid receiver";
  }
  biz::IMMessage::Instance().GetMessageById(
      job.cid, job.mid,
      [send](const OVXMessage& message) {
        biz::IMConversation::Instance().GetConversation(
            send->job.cid,
            [send, message](const ostrel::yorb::OVXConversation& conversation) {
              Compose(send, message, conversation);
            },
            [send](const biz::ErrorResult& error) {
              LOG(ERROR) << "onConvFailure fail, error=" << error.reasonA();
              CallbackErrorResult(send->callback, error.code(), error.reason());
            });
      },
      [callback](const biz::ErrorResult& error) {
        LOG(ERROR) << "GetMessageById fail, error=" << error.reasonA();
        CallbackErrorResult(callback, error.code(), error.reason());
      });
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
