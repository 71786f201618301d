/*
 * Lists the two stream-line names so that pages can see and call them, and gives both a body that
 * only refuses.
 */
#include "vonmir_jsapi_handlers/browser/stream_line_mode_handler.h"

namespace client_zell {
namespace jsapi_handler {

const std::string StreamLineModeHandler::cef_declare_sdk_name_ = "streamLineMode";
bool StreamLineModeHandler::registed_jsapi_sdk_item_description = false;

const StreamLineModeHandler::Table& StreamLineModeHandler::Apis() {
  typedef StreamLineModeHandler F;
  static const Table apis = {
      {"getStreamLineModeGroupName", Described::kAsync, kEmptyProperty, &F::OnGetStreamLineModeGroupName},
      {"openStreamLineModeManageMenu", Described::kAsync, kEmptyProperty, &F::OnOpenStreamLineModeManageMenu},
  };
  return apis;
}

// The arguments play no part: openStreamLineModeManageMenu is refused with [1, 2] just as it would
// be with none.
VONMIR_JSAPI_REFUSED(StreamLineModeHandler, OnGetStreamLineModeGroupName)
VONMIR_JSAPI_REFUSED(StreamLineModeHandler, OnOpenStreamLineModeManageMenu)

}  // namespace jsapi_handler
}  // namespace client_zell
