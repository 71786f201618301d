// A one-time authorisation code of the conference gateway for the signed-in user. The page names no
// organisation: the code is always asked with an empty corp id.
#include <string>

#include "biz/conference/orvo_conference.h"
#include "biz/scheme/open_service/open_service_answer.h"
#include "biz/scheme/open_service/vx_open_service.h"

namespace biz {

namespace {

// Every failure of the code reaches the page as this one code, with the service's reason.
const int kAuthCodeFailedCode = 9;

}  // namespace

void VXOpenService::RuntimePermissionRequestAuthCode(CefRefPtr<client_zell::CefWidget> pageHost,
                                                     CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                                                     const OpenFailureFunc& failure) {
  const OpenCallFrame frame = ReadCallFrame(params);
  // Both answers may come on other threads; the result event moves itself to the UI thread.
  OrvoConference::Instance().GetAuthCode(
      "",
      [frame](const std::string& auth_code, int expires_in) {
        CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
        answer->SetString("auth_code", auth_code);
        answer->SetInt("expires_in", expires_in);
        PrivateFireJsEvent(frame.browser_id, frame.msg_id, answer, true, true);
      },
      [frame](const ErrorResult& error) {
        // The wide reason: a gateway refusal puts its message only there.
        ErrorResult failed;
        failed.setResult(kAuthCodeFailedCode, error.reason());
        PrivateFireJsEvent(frame.browser_id, frame.msg_id, MakeJsEventError(failed), false, true);
      });
}

}  // namespace biz
