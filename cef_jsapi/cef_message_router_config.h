// The names of the bridge's process messages. Both processes and every page host build the configuration from
// the same fixed texts; nothing reads them from a file.
#ifndef CEF_JSAPI_CEF_MESSAGE_ROUTER_CONFIG_H_
#define CEF_JSAPI_CEF_MESSAGE_ROUTER_CONFIG_H_

#include "include/cef_base.h"

namespace client_zell {

struct CefMessageRouterConfig {
  CefString jsapi_rpc_message_id;         // the query and its reply
  CefString jsapi_rpc_message_cancel_id;  // the cancel
  CefString jsapi_event_message_id;       // the page event
};

// "vonmir_jsapi_rpc_msg_id", "vonmir_jsapi_rpc_msg_cancel_id", "vonmir_jsapi_event_msg_id".
CefMessageRouterConfig MakeVonmirMessageRouterConfig();

}  // namespace client_zell

#endif  // CEF_JSAPI_CEF_MESSAGE_ROUTER_CONFIG_H_
