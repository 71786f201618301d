#ifndef CEF_INCLUDE_CEF_REQUEST_CALLBACK_H_
#define CEF_INCLUDE_CEF_REQUEST_CALLBACK_H_

#include "include/cef_base.h"

// Grants or refuses what a request asked for (storage quota, a certificate exception, a resource load).
class CefRequestCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(bool allow) = 0;
  virtual void Cancel() = 0;
};

#endif  // CEF_INCLUDE_CEF_REQUEST_CALLBACK_H_
