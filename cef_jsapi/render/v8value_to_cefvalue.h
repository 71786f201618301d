// Page values on their way into a process message: every conversion builds a new tree that shares nothing
// with the script side. Render thread, inside an entered context.
//   undefined, null, function -> null      bool -> bool
//   signed or unsigned 32-bit whole -> int, read as signed (4294967295 arrives as -1)
//   other numbers -> double                string, date -> string
//   array -> list (holes become null)      other objects -> dictionary of their keys
// A container that one of its own containers holds (a cycle) becomes null where it appears again, as do
// containers nested deeper than kMaxScriptValueDepth. An object held in two places is converted in both. One
// conversion takes on at most kMaxScriptValueNodes values: a container whose members would pass that count
// becomes null unread, as does every container after it, so that a page cannot make the render thread work
// without end.
#ifndef CEF_JSAPI_RENDER_V8VALUE_TO_CEFVALUE_H_
#define CEF_JSAPI_RENDER_V8VALUE_TO_CEFVALUE_H_

#include <cstddef>

#include "include/cef_v8.h"
#include "include/cef_values.h"

namespace client_zell {

// How many containers deep a page value may reach; the top value is at depth 0.
const int kMaxScriptValueDepth = 64;
// How many values one conversion may take on, the tops included.
const size_t kMaxScriptValueNodes = 100000;

// Never null: a value of no known kind stays null.
CefRefPtr<CefValue> CefV8ValueToCefValue(CefRefPtr<CefV8Value> value);
// The first `count` of `values` under one count, each at its own index: a page call's arguments.
CefRefPtr<CefListValue> CefV8ValuesToCefListValue(const CefV8ValueList& values, size_t count);
// The object's keys as the runtime lists them; members of no known kind are left out.
CefRefPtr<CefDictionaryValue> CefV8DictToCefDictValue(CefRefPtr<CefV8Value> object);
// Sized to the array's length; a slot of no known kind stays null.
CefRefPtr<CefListValue> CefV8ArrayToCefListValue(CefRefPtr<CefV8Value> array);

}  // namespace client_zell

#endif  // CEF_JSAPI_RENDER_V8VALUE_TO_CEFVALUE_H_
