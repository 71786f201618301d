#include "vonmir_jsapi_handlers/browser/event_handler.h"

namespace client_zell {
namespace jsapi_handler {

const std::string EventHandler::cef_declare_sdk_name_ = "event";
bool EventHandler::registed_jsapi_sdk_item_description = false;

void EventHandler::CreateMessageHandlers(vonmir_runner::MessageHandlerMap& map) {
  map[cef_declare_sdk_name_] = new EventHandler();
}

void EventHandler::RegisterJsaipSdkItemDescription() {
  RegisterSdkDescription(registed_jsapi_sdk_item_description, cef_declare_sdk_name_, {{"register", true, nullptr}});
}

bool EventHandler::OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                           const CefString& api_name, CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  const std::string path = ApiPath(cef_declare_sdk_name_, api_name);
  return api_name.empty() ? RefuseEmptyApiName(path) : RefuseUnknownApi(path);
}

}  // namespace jsapi_handler
}  // namespace client_zell
