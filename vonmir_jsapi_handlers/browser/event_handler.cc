#include "vonmir_jsapi_handlers/browser/event_handler.h"

namespace client_zell {
namespace jsapi_handler {

const std::string EventHandler::cef_declare_sdk_name_ = "event";
bool EventHandler::registed_jsapi_sdk_item_description = false;

void EventHandler::CreateMessageHandlers(vonmir_runner::MessageHandlerMap& map) {
  map[cef_declare_sdk_name_] = new EventHandler();
}

namespace {

// Described for the render process, which answers it; nothing is dispatched here.
const std::vector<BaseHandler::Api<EventHandler>>& Apis() {
  static const std::vector<BaseHandler::Api<EventHandler>> apis = {
      {"register", nullptr, nullptr, true, true},
  };
  return apis;
}

}  // namespace

void EventHandler::RegisterJsaipSdkItemDescription() {
  RegisterSdkDescription(registed_jsapi_sdk_item_description, cef_declare_sdk_name_, Apis());
}

bool EventHandler::OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                           const CefString& api_name, CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  return DispatchQuery(cef_declare_sdk_name_, Apis(), browser, frame, query_id, api_name, arguments, callback);
}

}  // namespace jsapi_handler
}  // namespace client_zell
