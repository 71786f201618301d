// The event family: it declares `vonmir.event.register` in every page. The render process answers it itself,
// so a query that reaches the browser process is refused.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_EVENT_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_EVENT_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"
#include "vonmir_jsapi_handlers/browser/vonmir_runner.h"

namespace client_zell {
namespace jsapi_handler {

class EventHandler : public BaseHandler {
 public:
  static const std::string cef_declare_sdk_name_;  // "event"
  static bool registed_jsapi_sdk_item_description;

  static void CreateMessageHandlers(vonmir_runner::MessageHandlerMap& map);
  // `,"event": {"register":"1"}`, once per process.
  static void RegisterJsaipSdkItemDescription();

  // Writes the refusal's trace line; always false.
  bool OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id, const CefString& api_name,
               CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) override;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_EVENT_HANDLER_H_
