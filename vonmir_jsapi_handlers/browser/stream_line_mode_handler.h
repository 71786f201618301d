// The `streamLineMode` family: described for the pages; the client has no stream-line mode, so every call is
// refused.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_STREAM_LINE_MODE_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_STREAM_LINE_MODE_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class StreamLineModeHandler : public HandlerFamily<StreamLineModeHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "streamLineMode"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // Refused.
  ApiMember OnGetStreamLineModeGroupName;
  ApiMember OnOpenStreamLineModeManageMenu;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_STREAM_LINE_MODE_HANDLER_H_
