// The generic gateway request: the page's JSON "data" as the parameter map, sent to the page's gateway path
// with the user's token. The contact controller refuses any path that would leave the gateway host.
#include <memory>
#include <string>

#include "base/logging.h"
#include "biz/contact/kpw_contact_controller.h"
#include "biz/scheme/open_service/open_service_answer.h"
#include "biz/scheme/open_service/vx_open_service.h"
#include "vonmir_jsapi_handlers/browser/pz_parse_helper.h"

namespace biz {

void VXOpenService::StartRequest(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                 OpenSuccessFunc success, const OpenFailureFunc& failure) {
  LOG(INFO) << "StartRequest ----------";
  const OpenCallFrame frame = ReadCallFrame(params);
  std::string data;
  std::string url;
  if (params && params->HasKey("data"))
    data = params->GetString("data").ToString();
  if (params && params->HasKey("url"))
    url = params->GetString("url").ToString();

  // Empty or invalid "data" leaves the map empty; the request still goes out.
  auto args = std::make_shared<QueryParams>();
  pvxv::CPZParseHelper::ParseParamStr(data, args, false);

  // Both answers may come on other threads; the result event moves itself to the UI thread.
  CKPWContactController::Instance().StartRequest(
      url, args,
      [frame](int /*status*/, const std::string& reply) {
        int code = 0;
        std::string message;
        std::string result;
        CKPWContactController::ParseStartRequestResult(reply, code, message, result);
        // A success whatever the code: the page tells a refused request by "errorCode".
        CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
        answer->SetString("errorCode", std::to_string(code));
        answer->SetString("errorMessage", message);
        answer->SetString("result", result);
        PrivateFireJsEvent(frame.browser_id, frame.msg_id, answer, true, true);
      },
      [frame](const ErrorResult& error) {
        PrivateFireJsEvent(frame.browser_id, frame.msg_id, MakeJsEventError(error), false, true);
      });
}

}  // namespace biz
