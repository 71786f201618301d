// The item layouts of the bridge's messages, the only code that writes or reads their items. Built in this
// order on a fresh process message:
//   query:   add_cef_protocol_values, add_render_vonmir_protocol_values, add_render_argument_values
//            -> [(context id, request id), (sdk, api), (arguments...)]
//   reply:   add_cef_protocol_values, add_browser_vonmir_protocol_values
//            -> [(context id, request id), success, (results...) or (code, message)]
//   cancel:  add_cef_protocol_values -> [(context id, request id)]; request id 0 means the whole context
//   event:   add_browser_event_protocol_values -> [name, (arguments...)]
// Every list that enters a message is stored as a copy, so the caller may go on changing its own. A reader
// ignores items after the ones it reads; when it returns false its outputs are unspecified.
#ifndef CEF_JSAPI_CEF_JSAPI_PROTOCOL_H_
#define CEF_JSAPI_CEF_JSAPI_PROTOCOL_H_

#include "include/cef_v8.h"
#include "include/cef_values.h"

namespace client_zell {

// Replaces item 0 with the list (context id, request id).
void add_cef_protocol_values(CefRefPtr<CefListValue> list, int context_id, int request_id);
// Appends the list (sdk name, api name).
void add_render_vonmir_protocol_values(CefRefPtr<CefListValue> list, const CefString& sdk_name,
                                       const CefString& api_name);
// Appends the converted arguments, leaving out the last one when it is the call's callback; an empty list
// still goes in. Render thread, inside the arguments' entered context.
void add_render_argument_values(CefRefPtr<CefListValue> list, const CefV8ValueList& arguments, bool has_callback);
// Sets item 1 to `success` and item 2 to a copy of `result`.
void add_browser_vonmir_protocol_values(CefRefPtr<CefListValue> list, bool success, CefRefPtr<CefListValue> result);
// Sets item 0 to the name and item 1 to a copy of `arguments`.
void add_browser_event_protocol_values(CefRefPtr<CefListValue> list, const CefString& event_name,
                                       CefRefPtr<CefListValue> arguments);

// False when there is no item 0 or it is not a list; a missing or non-int inner item reads 0.
bool get_cef_protocol_values(CefRefPtr<CefListValue> list, int& context_id, int& request_id);
// False with fewer than 2 items or when item 1 is not a list; a missing or non-string inner item reads "".
bool get_render_vonmir_protocol_values(CefRefPtr<CefListValue> list, CefString& sdk_name, CefString& api_name);
// Item 2 when it is a list; otherwise a new empty list, never null.
CefRefPtr<CefListValue> get_render_argument_values(CefRefPtr<CefListValue> list);
// `success` is false first; false with fewer than 3 items. `result` is null when item 2 is not a list.
bool get_browser_vonmir_protocol_values(CefRefPtr<CefListValue> list, bool& success, CefRefPtr<CefListValue>& result);
// False with fewer than 2 items. `arguments` is null when item 1 is not a list.
bool get_browser_event_protocol_values(CefRefPtr<CefListValue> list, CefString& event_name,
                                       CefRefPtr<CefListValue>& arguments);

}  // namespace client_zell

#endif  // CEF_JSAPI_CEF_JSAPI_PROTOCOL_H_
