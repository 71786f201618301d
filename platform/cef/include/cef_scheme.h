#ifndef CEF_INCLUDE_CEF_SCHEME_H_
#define CEF_INCLUDE_CEF_SCHEME_H_

#include "include/cef_browser.h"
#include "include/cef_request.h"
#include "include/cef_resource_handler.h"

// Given to CefApp::OnRegisterCustomSchemes; valid only during that call.
class CefSchemeRegistrar {
 public:
  virtual ~CefSchemeRegistrar() = default;
  // `options` combines cef_scheme_options_t values. False for a scheme registered before.
  virtual bool AddCustomScheme(const CefString& scheme_name, int options) = 0;
};

// Makes the handler of one request; called on the IO thread, possibly for several requests at once.
class CefSchemeHandlerFactory : public virtual CefBaseRefCounted {
 public:
  // Null lets the request go on unserved (it fails).
  virtual CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                               const CefString& scheme_name, CefRefPtr<CefRequest> request) = 0;
};

// Serves requests of `scheme_name` (lower-cased) whose host is `domain_name`, or every host when it is empty; a
// factory for the exact host goes before the one for every host. A null factory removes the registration.
bool CefRegisterSchemeHandlerFactory(const CefString& scheme_name, const CefString& domain_name,
                                     CefRefPtr<CefSchemeHandlerFactory> factory);
bool CefClearSchemeHandlerFactories();

#endif  // CEF_INCLUDE_CEF_SCHEME_H_
