#include "biz/conference/orvo_conference.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/login/kpw_token_task_mgr.h"
#include "biz/login/token_task.h"
#include "biz/pvnet/gateway_protocol.h"
#include "biz/pvnet/http_manager.h"
#include "biz/pvnet/http_request.h"
#include "rapidjson/document.h"
#include "utility/json_parse.h"

namespace biz {

namespace {

using ArgsPtr_t = CKPWTokenTaskMgr::ArgsPtr_t;

class CVideoConfTask : public CTokenTask {
 public:
  CVideoConfTask(ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure)
      : CTokenTask(std::move(onResult), std::move(onFailure)), args_(std::move(args)) {}

 protected:
  // Posts the argument map with the current token, plus `extra`, to `path` on the gateway.
  void Send(const std::string& path, const HttpForm& extra, ResponseFunc_t onResponse, FailureFunc_t onFailure) {
    (*args_)["access_token"] = {token_};
    const ServerInformation& info = AppContext::Instance().server_information();
    HttpForm form(args_->begin(), args_->end());
    for (const auto& item : extra)
      form[item.first] = item.second;
    auto* request = new HttpRequest(kHttpMethodPost, info.GetGatewayUrl(), info.GetGatewayApikey(), path, form, true);
    PerformHttpRequest(request, std::move(onResponse), [onFailure](ErrorResult& error) {
      if (onFailure)
        onFailure(error);
    });
  }

  ArgsPtr_t args_;
};

// The data object of a successful reply, or null with `error` filled and the failure logged.
const rapidjson::Value* ReplyData(const char* operation, const std::string& body, rapidjson::Document& doc,
                                  ErrorResult& error) {
  if (utility::ParseJson(body, doc) != utility::JsonParseResult::kOk || !doc.IsObject()) {
    error.setType(1);
    LOG(ERROR) << "Parse failed, " << body.size() << " bytes";
  } else if (!ContentErrorProtocol::Parse(doc, error)) {
    LOG(ERROR) << "ContentErrorProtocol::Parse failed, " << error.reasonA();
  } else {
    static const rapidjson::Value kNoData;
    auto content = doc.FindMember("content");
    if (content == doc.MemberEnd() || !content->value.IsObject())
      return &kNoData;
    auto data = content->value.FindMember("data");
    return data != content->value.MemberEnd() && data->value.IsObject() ? &data->value : &kNoData;
  }
  LOG(ERROR) << "call " << operation << ", Request Failure, err:" << error.code() << ", msg:" << error.reasonA();
  return nullptr;
}

}  // namespace

void OrvoConference::GetAuthCode(const std::string& /*meeting_code*/, AuthCodeCallback onSuccess,
                                 FailureCallback onFailure) {
  class CJoinMeetingTask : public CVideoConfTask {
   public:
    using CVideoConfTask::CVideoConfTask;
    ~CJoinMeetingTask() override = default;

   protected:
    void InterfaceCall(ResponseFunc_t onResponse, FailureFunc_t onFailure) override {
      Send("/rpc/oauth2/vonmir_auth_code.json", {{"corpid", {""}}}, std::move(onResponse), std::move(onFailure));
    }
  };
  auto args = std::make_shared<std::map<std::string, std::vector<std::string>>>();
  (*args)["expires_type"] = {"repeatable"};
  // The code of the reply is not looked at: a refusal's text fails to parse or reports its own failure.
  auto on_result = [onSuccess, onFailure](int, const std::string& body) {
    rapidjson::Document doc;
    ErrorResult error;
    const rapidjson::Value* data = ReplyData("GetAuthCode", body, doc, error);
    if (!data) {
      onFailure(error);
      return;
    }
    std::string code;
    int expires_in = 0;
    if (data->IsObject()) {
      auto it = data->FindMember("auth_code");
      if (it != data->MemberEnd() && it->value.IsString())
        code = it->value.GetString();
      else if (it != data->MemberEnd() && it->value.IsBool())
        code = it->value.GetBool() ? "true" : "false";
      it = data->FindMember("expires_in");
      if (it != data->MemberEnd() && it->value.IsInt())
        expires_in = it->value.GetInt();
    }
    onSuccess(code, expires_in);
  };
  auto task = std::make_shared<CJoinMeetingTask>(std::move(args), std::move(on_result), onFailure);
  CKPWTokenTaskMgr::Instance().AddTask(task);
}

}  // namespace biz
