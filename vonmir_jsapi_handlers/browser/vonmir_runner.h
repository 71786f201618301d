// The one place that knows every JSAPI handler family, in one fixed order of 39: the browser process creates
// an instance of each per client handler, and each render process has each describe its SDK once.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_VONMIR_RUNNER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_VONMIR_RUNNER_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cef_jsapi/browser/cef_message_router_browser_side.h"

namespace client_zell {
namespace vonmir_runner {

// SDK name to family instance; the client handler that holds the map owns the instances.
typedef std::map<CefString, CefMessageRouterBrowserSide::Handler*> MessageHandlerMap;

// Browser process, UI thread: a new instance of every family, stored under its SDK name (replacing an entry
// of the same name).
void CreateMessageHandlers(MessageHandlerMap& map);
// Render process, main thread, before the first script context: every family's description fragment, once.
void InitMessageHandlersDescription();
// The SDK names in the registry's order.
std::vector<std::string> RegisteredSdkNames();
// Each SDK name in the registry's order with every name its family's table describes or dispatches, each once,
// in table order.
std::vector<std::pair<std::string, std::vector<std::string>>> RegisteredApiNames();

}  // namespace vonmir_runner
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_VONMIR_RUNNER_H_
