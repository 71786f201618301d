// The setting and information APIs: facts the client holds, answered at once on the calling thread.
#include <string>

#include "biz/application/app_context.h"
#include "biz/login/guard_manager.h"
#include "biz/scheme/open_service/open_service_answer.h"
#include "biz/scheme/open_service/vx_open_service.h"

namespace biz {

// The page gets one of two answers: the configuration as a dictionary, or a failure with code -1
// when the guard manager has none ready. Nothing here waits or tries again, so a page that was
// refused has to ask again.
void VXOpenService::GetWaterMarkConfig(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                       OpenSuccessFunc success, const OpenFailureFunc& failure) {
  const OpenCallFrame frame = ReadCallFrame(params);
  // The guard manager answers before it returns, on this thread.
  GuardManager::Instance().GetWatermarkConfig([frame](bool ready, const WaterMarkConfig& config) {
    if (!ready) {
      PrivateFireJsEvent(frame.browser_id, frame.msg_id, MakeJsEventError(-1, "not ready"), false, true);
      return;
    }
    PrivateFireJsEvent(frame.browser_id, frame.msg_id, WaterMarkConfigToDictionary(config), true, true);
  });
}

// The answer is the constant "zh_CN"; neither the parameters nor any stored setting has a part in
// it.
void VXOpenService::GetLanguageSetting(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                       OpenSuccessFunc success, const OpenFailureFunc& failure) {
  const OpenCallFrame frame = ReadCallFrame(params);
  CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
  answer->SetString("language", "zh_CN");
  PrivateFireJsEvent(frame.browser_id, frame.msg_id, answer, true, true);
}

// Both values are read from the application context at the time of the call and not kept, so a
// later call sees a later state.
void VXOpenService::GetConfig(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                              OpenSuccessFunc success, const OpenFailureFunc& failure) {
  const OpenCallFrame frame = ReadCallFrame(params);
  AppContext& context = AppContext::Instance();
  CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
  // The scheme is added here, so the page gets a complete origin and GetMediaHost has to supply
  // the bare host.
  answer->SetString("host", "https://" + context.server_information().GetMediaHost());
  // The page gets the enumerator's number, so renumbering that enum changes what pages see.
  answer->SetInt("envType", static_cast<int>(context.env_type()));
  PrivateFireJsEvent(frame.browser_id, frame.msg_id, answer, true, true);
}

}  // namespace biz
