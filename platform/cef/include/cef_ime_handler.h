// The input-method handler of this runtime build (not in the stock runtime): the browser-process handler's
// GetImeHandler hands one over. Its key and composition callbacks join with the input-method work.
#ifndef CEF_INCLUDE_CEF_IME_HANDLER_H_
#define CEF_INCLUDE_CEF_IME_HANDLER_H_

#include "include/cef_base.h"

class CefImeHandler : public virtual CefBaseRefCounted {};

#endif  // CEF_INCLUDE_CEF_IME_HANDLER_H_
