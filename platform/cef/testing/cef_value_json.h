// JSON dumps of the runtime's values, for test assertions. Only tests include this.
//
// Compact, keys in the dictionary's order. An integer prints as "5" and a double as "5.0", so that a dump tells
// them apart; non-finite doubles print as NaN, Infinity and -Infinity, a binary as {"$binary":"<hex>"}, an
// invalid value or a null pointer as undefined.
#ifndef CEF_TESTING_CEF_VALUE_JSON_H_
#define CEF_TESTING_CEF_VALUE_JSON_H_

#include <string>

#include "include/cef_values.h"

namespace cef_testing {

std::string ToJson(CefRefPtr<CefValue> value);
std::string ToJson(CefRefPtr<CefDictionaryValue> value);
std::string ToJson(CefRefPtr<CefListValue> value);

}  // namespace cef_testing

#endif  // CEF_TESTING_CEF_VALUE_JSON_H_
