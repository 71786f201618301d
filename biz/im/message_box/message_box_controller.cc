#include "biz/im/message_box/message_box_controller.h"

#include <memory>
#include <utility>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/login/kpw_token_task_mgr.h"
#include "biz/login/token_task.h"
#include "biz/pvnet/gateway_protocol.h"
#include "biz/pvnet/orvo_contact.h"
#include "utility/json_members.h"

namespace biz {

namespace {

using Value = rapidjson::Value;

const char kFailureLog[] = "GetMessageBox failed, ";

MessageBoxItem ReadItem(const Value& from) {
  MessageBoxItem item;
  if (!from.IsObject())
    return item;
  item.schema = utility::JsonTextMember(from, "schema");
  item.messageBoxKey = utility::JsonTextMember(from, "messageBoxKey");
  item.showName = utility::JsonTextMember(from, "showName");
  item.logo = utility::JsonTextMember(from, "logo");
  item.unreadNum = utility::JsonUintMember(from, "unreadNum");
  item.mute = utility::JsonMemberIsTrue(from, "mute");
  return item;
}

MessageBoxApp ReadApp(const Value& from) {
  MessageBoxApp app;
  if (!from.IsObject())
    return app;
  app.summary = utility::JsonTextMember(from, "summary");
  app.unReadNum = utility::JsonUintMember(from, "unReadNum");
  app.appName = utility::JsonTextMember(from, "appName");
  app.appId = utility::JsonTextMember(from, "appId");
  app.logo = utility::JsonTextMember(from, "logo");
  app.createTime = utility::JsonUintMember(from, "createTime");
  app.fixed = utility::JsonMemberIsTrue(from, "fixed");
  app.mute = utility::JsonMemberIsTrue(from, "mute");
  return app;
}

// Judges a reply: false, with `error` filled, unless the gateway and the service report success. On
// success `data` points at "content"."data" (null when absent).
bool ReadBoxReply(int code, const std::string& body, rapidjson::Document& doc, const Value*& data, ErrorResult& error) {
  // The reasons keep their start values where the reply gives none.
  if (code != kTaskResultOk) {
    error.setResult(1, error.reasonA(), kErrorTypeJsonParse);
    return false;
  }
  return ReadReply(body, ReplyRule::kMessageBox, doc, data, error);
}

void Report(const ErrorResult& error, const MessageBoxController::FailureCallback& onFailure) {
  if (!onFailure)
    return;
  LOG(ERROR) << kFailureLog << error.debugString();
  onFailure(error);
}

// Reports a failed reply to `onFailure`; true when the reply can be read.
bool JudgeReply(int code, const std::string& body, rapidjson::Document& doc, const Value*& data,
                const MessageBoxController::FailureCallback& onFailure) {
  ErrorResult error;
  if (ReadBoxReply(code, body, doc, data, error))
    return true;
  Report(error, onFailure);
  return false;
}

using Endpoint = void (OrvoContact::*)(const QueryParams&, CallbackHttpResponse, CallbackFailure);

// A message-box call as a token task: the queue's access token goes into the form before it is sent.
class MessageBoxTask : public CTokenTask {
 public:
  MessageBoxTask(Endpoint endpoint, QueryParams params, ResultFunc_t onResult, FailureFunc_t onFailure)
      : CTokenTask(std::move(onResult), std::move(onFailure)), endpoint_(endpoint), params_(std::move(params)) {}

 protected:
  void InterfaceCall(ResponseFunc_t onResponse, FailureFunc_t onFailure) override {
    QueryParams params = params_;
    params["access_token"] = {token_};
    (OrvoContact().*endpoint_)(params, CallbackHttpResponse(std::move(onResponse)),
                               CallbackFailure(std::move(onFailure)));
  }

 private:
  const Endpoint endpoint_;
  const QueryParams params_;
};

}  // namespace

// static
void MessageBoxController::GetMessageBox(const std::vector<std::string>& messageBoxPositions,
                                         std::function<void(const GetMessageBoxResult&)> onSuccess,
                                         FailureCallback onFailure) {
  auto onResult = [messageBoxPositions, onSuccess, onFailure](int code, const std::string& body) {
    rapidjson::Document doc;
    const Value* data = nullptr;
    if (!JudgeReply(code, body, doc, data, onFailure))
      return;
    GetMessageBoxResult result;
    if (data && data->IsObject()) {
      for (const std::string& position : messageBoxPositions) {
        auto it = data->FindMember(position.c_str());
        if (it == data->MemberEnd() || !it->value.IsArray())
          continue;
        MessageBoxContent content;
        content.key = position;
        for (const Value& item : it->value.GetArray())
          content.items.push_back(ReadItem(item));
        result.contents.push_back(std::move(content));
      }
    }
    if (onSuccess)
      onSuccess(result);
  };
  CKPWTokenTaskMgr::Instance().AddTask(
      std::make_shared<MessageBoxTask>(&OrvoContact::QueryPositionMessageBoxInfo,
                                       QueryParams{{"messageBoxPositions", messageBoxPositions}}, onResult, onFailure));
}

// static
void MessageBoxController::GetMessageBoxApps(const std::string& messageBoxKey, size_t pageIndex, size_t pageSize,
                                             std::function<void(const GetMessageBoxAppResult&)> onSuccess,
                                             FailureCallback onFailure) {
  auto onResult = [onSuccess, onFailure](int code, const std::string& body) {
    rapidjson::Document doc;
    const Value* data = nullptr;
    if (!JudgeReply(code, body, doc, data, onFailure))
      return;
    GetMessageBoxAppResult result;
    if (data && data->IsArray())
      for (const Value& app : data->GetArray())
        result.apps.push_back(ReadApp(app));
    if (onSuccess)
      onSuccess(result);
  };
  QueryParams params = {{"messageBoxKey", {messageBoxKey}},
                        {"pageIndex", {base::NumberToString(static_cast<unsigned long long>(pageIndex))}},
                        {"pageSize", {base::NumberToString(static_cast<unsigned long long>(pageSize))}}};
  CKPWTokenTaskMgr::Instance().AddTask(
      std::make_shared<MessageBoxTask>(&OrvoContact::QueryMessageBoxApps, std::move(params), onResult, onFailure));
}

// static
void MessageBoxController::ReadAllMessages4App(const std::string& messageBoxKey, const std::string& messageAppKey,
                                               std::function<void()> onSuccess, FailureCallback onFailure) {
  auto onResult = [onSuccess, onFailure](int code, const std::string& body) {
    rapidjson::Document doc;
    const Value* data = nullptr;
    if (!JudgeReply(code, body, doc, data, onFailure))
      return;
    if (onSuccess)
      onSuccess();
  };
  QueryParams params = {{"msgType", {messageBoxKey}}, {"msgApp", {messageAppKey}}};
  CKPWTokenTaskMgr::Instance().AddTask(
      std::make_shared<MessageBoxTask>(&OrvoContact::ReadAllMessages4App, std::move(params), onResult, onFailure));
}

}  // namespace biz
