// Test controls of the script side: a context of no page, on the calling thread. Only tests include this.
#ifndef CEF_TESTING_CEF_V8_TESTING_H_
#define CEF_TESTING_CEF_V8_TESTING_H_

#include <cstddef>

#include "include/cef_v8.h"

namespace cef_testing {

// A fresh engine, used on the calling thread only.
CefRefPtr<CefV8Context> CreateScriptContext();
// What a page's navigation does to its context: invalid afterwards, its handlers let go.
void ReleaseScriptContext(CefRefPtr<CefV8Context> context);
// Script contexts that exist, of pages and of none, in the whole process.
size_t LiveScriptContextCount();

}  // namespace cef_testing

#endif  // CEF_TESTING_CEF_V8_TESTING_H_
