// Base values into the web runtime's page values, and the one rule by which a 64-bit integer reaches a page.
// Each conversion builds a new tree and leaves its source unchanged. No state: any thread, one value at a time.
#ifndef UTILITY_CEF_AND_BASE_VALUE_TRANSFORMATION_H_
#define UTILITY_CEF_AND_BASE_VALUE_TRANSFORMATION_H_

#include <cstdint>

#include "include/cef_values.h"

namespace base {
class DictionaryValue;
class ListValue;
}  // namespace base

namespace utility {

// A page holds 32-bit integers and doubles only. A 64-bit integer becomes a page int when it fits in 32 bits,
// else a double while its size is at most 2^53 (where a double is still exact), else its decimal text, so that
// no page ever sees a cut or rounded value. Every conversion of a 64-bit value into a page value goes
// through these two.
CefRefPtr<CefValue> Int64ToPageValue(int64_t value);
CefRefPtr<CefValue> Uint64ToPageValue(uint64_t value);

// Booleans, integers, doubles, strings, dictionaries and lists keep their kinds; a null member is left out.
// Keys are stored as they are, never split at dots. A list element keeps its index: a left-out element
// becomes null when a later one follows, and is absent at the end.
CefRefPtr<CefDictionaryValue> FromeBaseDictionaryValue(const base::DictionaryValue& dictionary);
CefRefPtr<CefListValue> FromeBaseListValue(const base::ListValue& list);

}  // namespace utility

#endif  // UTILITY_CEF_AND_BASE_VALUE_TRANSFORMATION_H_
