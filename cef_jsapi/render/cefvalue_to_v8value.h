// Reply lists and page-event arguments on their way into the page. Render thread, inside an entered context.
//   invalid, null, binary -> null    bool -> boolean    int, double -> number    string -> string
//   dictionary -> a new plain object, keys in the dictionary's order    list -> a new array of its size
#ifndef CEF_JSAPI_RENDER_CEFVALUE_TO_V8VALUE_H_
#define CEF_JSAPI_RENDER_CEFVALUE_TO_V8VALUE_H_

#include "include/cef_v8.h"
#include "include/cef_values.h"

namespace client_zell {

CefRefPtr<CefV8Value> CefValueToCefV8Value(CefRefPtr<CefValue> value);

}  // namespace client_zell

#endif  // CEF_JSAPI_RENDER_CEFVALUE_TO_V8VALUE_H_
