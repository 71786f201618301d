// The `platform` family: the gateway through which web applications call the open-platform service. The call
// goes on with the calling page's identity; its result reaches the page later as "openapi.event.emit" with the
// page's message id, never through the query.
//
// The service sits above this layer, so it installs its entry here when it initialises (SetOpenServiceGate).
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_PLATFORM_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_PLATFORM_HANDLER_H_

#include <functional>
#include <string>

#include "biz/biz_others/error_result.h"
#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class PlatformHandler : public HandlerFamily<PlatformHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "platform"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  using OpenApiFailure = std::function<void(const biz::ErrorResult& error)>;
  struct OpenServiceGate {
    // Runs `name` behind the service's gate; a refusal or an unknown name goes to `failure`.
    std::function<void(const std::string& name, CefRefPtr<CefDictionaryValue> params, OpenApiFailure failure)> invoke;
    // Answers the page of `params` ("identifier", "msgId") with a failure event.
    std::function<void(CefRefPtr<CefDictionaryValue> params, const biz::ErrorResult& error)> fail;
  };
  // UI thread; replaces the entry.
  static void SetOpenServiceGate(OpenServiceGate gate);

  // (msgId, name[, params]): handed to the service; never answered through the query.
  ApiMember OnInvokeAPI;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_PLATFORM_HANDLER_H_
