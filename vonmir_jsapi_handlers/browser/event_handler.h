// The event family: it declares `vonmir.event.register` in every page. The render process answers it itself,
// so a query that reaches the browser process is refused.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_EVENT_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_EVENT_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class EventHandler : public HandlerFamily<EventHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "event"
  static bool registed_jsapi_sdk_item_description;

  // `register`, described "1" and not dispatched: `,"event": {"register":"1"}`.
  static const Table& Apis();
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_EVENT_HANDLER_H_
