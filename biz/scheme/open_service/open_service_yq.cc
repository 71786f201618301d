// A page's usage-tracking event. Fire and forget: the page gets no answer.
#include <string>

#include "biz/scheme/open_service/vx_open_service.h"
#include "biz/yq/yq_interface.h"

namespace biz {

void VXOpenService::BizYq(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                          OpenSuccessFunc success, const OpenFailureFunc& failure) {
  std::string key;
  std::string value;
  if (params) {
    key = params->GetString("key").ToString();
    value = params->GetString("value").ToString();
  }
  YqInterface::Instance().commitOriginalJsEvent(key, value);
}

}  // namespace biz
