#ifndef CEF_INCLUDE_INTERNAL_CEF_PTR_H_
#define CEF_INCLUDE_INTERNAL_CEF_PTR_H_

#include "include/base/cef_ref_counted.h"

// The runtime's smart pointer for every CefBaseRefCounted type.
template <class T>
using CefRefPtr = cef_base::scoped_refptr<T>;

// A pointer the callee may use only during the call.
template <class T>
using CefRawPtr = T*;

#endif  // CEF_INCLUDE_INTERNAL_CEF_PTR_H_
