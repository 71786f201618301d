#include "biz/im/message_box/message_box_controller.h"

#include <memory>
#include <utility>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/login/kpw_token_task_mgr.h"
#include "biz/login/token_task.h"
#include "biz/pvnet/gateway_protocol.h"
#include "biz/pvnet/orvo_contact.h"

namespace biz {

namespace {

using Value = rapidjson::Value;

const char kFailureLog[] = "GetMessageBox failed, ";

// A text member: a string as it stands, a boolean as "true" or "false"; empty otherwise.
std::string Text(const Value& object, const char* key) {
  auto it = object.FindMember(key);
  if (it == object.MemberEnd())
    return std::string();
  if (it->value.IsString())
    return std::string(it->value.GetString(), it->value.GetStringLength());
  if (it->value.IsBool())
    return it->value.GetBool() ? "true" : "false";
  return std::string();
}

uint32_t Count(const Value& object, const char* key) {
  auto it = object.FindMember(key);
  return it != object.MemberEnd() && it->value.IsUint() ? it->value.GetUint() : 0;
}

bool Flag(const Value& object, const char* key) {
  auto it = object.FindMember(key);
  return it != object.MemberEnd() && it->value.IsBool() && it->value.GetBool();
}

MessageBoxItem ReadItem(const Value& from) {
  MessageBoxItem item;
  if (!from.IsObject())
    return item;
  item.schema = Text(from, "schema");
  item.messageBoxKey = Text(from, "messageBoxKey");
  item.showName = Text(from, "showName");
  item.logo = Text(from, "logo");
  item.unreadNum = Count(from, "unreadNum");
  item.mute = Flag(from, "mute");
  return item;
}

MessageBoxApp ReadApp(const Value& from) {
  MessageBoxApp app;
  if (!from.IsObject())
    return app;
  app.summary = Text(from, "summary");
  app.unReadNum = Count(from, "unReadNum");
  app.appName = Text(from, "appName");
  app.appId = Text(from, "appId");
  app.logo = Text(from, "logo");
  app.createTime = Count(from, "createTime");
  app.fixed = Flag(from, "fixed");
  app.mute = Flag(from, "mute");
  return app;
}

// Judges a reply: false, with `error` filled, unless the gateway and the service report success. On
// success `data` points at "content"."data" (null when absent).
bool ReadReply(int code, const std::string& body, rapidjson::Document& doc, const Value*& data, ErrorResult& error) {
  // The reasons keep their start values where the reply gives none.
  if (code != kTaskResultOk) {
    error.setResult(1, error.reasonA(), kErrorTypeJsonParse);
    return false;
  }
  doc.Parse(body.c_str(), body.size());
  if (doc.HasParseError()) {
    error.setResult(-1, error.reasonA(), kErrorTypeJsonParse);
    return false;
  }
  GatewayProtocol envelope;
  envelope.Parse(doc);
  if (!envelope.isSuccess()) {
    error.setResult(-envelope.errCode(), envelope.errMsg(), kErrorTypeGateway);
    return false;
  }
  if (!doc.IsObject() || !doc.HasMember("content")) {
    error.setResult(-1, error.reasonA(), kErrorTypeServer);
    return false;
  }
  getErrorCode(doc, error);
  if (error.code() != 0) {
    error.setType(kErrorTypeServer);
    return false;
  }
  const Value& content = doc["content"];
  auto it = content.IsObject() ? content.FindMember("data") : content.MemberEnd();
  data = content.IsObject() && it != content.MemberEnd() ? &it->value : nullptr;
  return true;
}

void Report(const ErrorResult& error, const MessageBoxController::FailureCallback& onFailure) {
  if (!onFailure)
    return;
  LOG(ERROR) << kFailureLog << error.debugString();
  onFailure(error);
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

void getErrorCode(const rapidjson::Document& doc, ErrorResult& err) {
  int code = 0;
  std::string message;
  if (doc.IsObject() && doc.HasMember("content") && doc["content"].IsObject()) {
    const Value& content = doc["content"];
    auto code_it = content.FindMember("responseCode");
    if (code_it != content.MemberEnd() && code_it->value.IsInt())
      code = code_it->value.GetInt();
    message = Text(content, "responseMessage");
  }
  err.setResult(-code, err.reasonA(), err.type());
  err.setReason(message);
}

// static
void MessageBoxController::GetMessageBox(const std::vector<std::string>& messageBoxPositions,
                                         std::function<void(const GetMessageBoxResult&)> onSuccess,
                                         FailureCallback onFailure) {
  auto onResult = [messageBoxPositions, onSuccess, onFailure](int code, const std::string& body) {
    rapidjson::Document doc;
    const Value* data = nullptr;
    ErrorResult error;
    if (!ReadReply(code, body, doc, data, error)) {
      Report(error, onFailure);
      return;
    }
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
    ErrorResult error;
    if (!ReadReply(code, body, doc, data, error)) {
      Report(error, onFailure);
      return;
    }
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

}  // namespace biz
