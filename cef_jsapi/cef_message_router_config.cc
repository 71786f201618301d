/*
 * Returns a fresh configuration by value, so a caller that blanks one name, as a test does,
 * changes only its own copy.
 */
#include "cef_jsapi/cef_message_router_config.h"

namespace client_zell {

CefMessageRouterConfig MakeVonmirMessageRouterConfig() {
  CefMessageRouterConfig config;
  config.jsapi_rpc_message_id = "vonmir_jsapi_rpc_msg_id";
  config.jsapi_rpc_message_cancel_id = "vonmir_jsapi_rpc_msg_cancel_id";
  config.jsapi_event_message_id = "vonmir_jsapi_event_msg_id";
  return config;
}

}  // namespace client_zell
