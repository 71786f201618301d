// The `tray` family: described for the pages; the client serves none of its calls, so each is refused.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_TRAY_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_TRAY_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class TrayHandler : public HandlerFamily<TrayHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "tray"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // Refused.
  ApiMember OnChatMsgNotify;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_TRAY_HANDLER_H_
