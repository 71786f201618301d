// Declared for the browser-process handler's getter; the stand-in prints nothing.
#ifndef CEF_INCLUDE_CEF_PRINT_HANDLER_H_
#define CEF_INCLUDE_CEF_PRINT_HANDLER_H_

#include "include/cef_browser.h"

class CefPrintHandler : public virtual CefBaseRefCounted {
 public:
  virtual void OnPrintStart(CefRefPtr<CefBrowser> browser) {}
};

#endif  // CEF_INCLUDE_CEF_PRINT_HANDLER_H_
