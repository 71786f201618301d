// Page values on their way into a process message: every conversion builds a new tree that shares nothing
// with the script side. Render thread, inside an entered context.
//   undefined, null, function -> null      bool -> bool
//   signed or unsigned 32-bit whole -> int, read as signed (4294967295 arrives as -1)
//   other numbers -> double                string, date -> string
//   array -> list (holes become null)      other objects -> dictionary of their keys
// Containers nested deeper than kMaxScriptValueDepth become null, so that an object holding itself ends.
#ifndef CEF_JSAPI_RENDER_V8VALUE_TO_CEFVALUE_H_
#define CEF_JSAPI_RENDER_V8VALUE_TO_CEFVALUE_H_

#include "include/cef_v8.h"
#include "include/cef_values.h"

namespace client_zell {

// How many containers deep a page value may reach; the top value is at depth 0.
const int kMaxScriptValueDepth = 64;

// Never null: a value of no known kind stays null.
CefRefPtr<CefValue> CefV8ValueToCefValue(CefRefPtr<CefV8Value> value);
// The object's keys as the runtime lists them; members of no known kind are left out.
CefRefPtr<CefDictionaryValue> CefV8DictToCefDictValue(CefRefPtr<CefV8Value> object);
// Sized to the array's length; a slot of no known kind stays null.
CefRefPtr<CefListValue> CefV8ArrayToCefListValue(CefRefPtr<CefV8Value> array);

}  // namespace client_zell

#endif  // CEF_JSAPI_RENDER_V8VALUE_TO_CEFVALUE_H_
