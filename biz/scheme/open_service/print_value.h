// A page value tree on the information log. Below the open-platform service, so that the JSAPI families log
// their pages' arguments the same way.
#ifndef BIZ_SCHEME_OPEN_SERVICE_PRINT_VALUE_H_
#define BIZ_SCHEME_OPEN_SERVICE_PRINT_VALUE_H_

#include "include/cef_values.h"

namespace biz {

// One token per line; a type without a reading shows as "unknow-------".
void KTPrintValue(CefRefPtr<CefDictionaryValue> dictionary);
void KTPrintValue(CefRefPtr<CefListValue> list);

}  // namespace biz

#endif  // BIZ_SCHEME_OPEN_SERVICE_PRINT_VALUE_H_
