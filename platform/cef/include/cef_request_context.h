#ifndef CEF_INCLUDE_CEF_REQUEST_CONTEXT_H_
#define CEF_INCLUDE_CEF_REQUEST_CONTEXT_H_

#include <vector>

#include "include/cef_base.h"
#include "include/cef_extension.h"
#include "include/cef_request_context_handler.h"
#include "include/cef_values.h"

class CefExtensionHandler;
class CefSchemeHandlerFactory;

// Where browsers keep their storage: the global context, or one of its own (a cache folder, or sharing another
// context's storage).
class CefRequestContext : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefRequestContext> GetGlobalContext();
  static CefRefPtr<CefRequestContext> CreateContext(const CefRequestContextSettings& settings,
                                                    CefRefPtr<CefRequestContextHandler> handler);
  static CefRefPtr<CefRequestContext> CreateContext(CefRefPtr<CefRequestContext> other,
                                                    CefRefPtr<CefRequestContextHandler> handler);

  virtual bool IsSame(CefRefPtr<CefRequestContext> other) = 0;
  virtual bool IsSharingWith(CefRefPtr<CefRequestContext> other) = 0;
  virtual bool IsGlobal() = 0;
  virtual CefRefPtr<CefRequestContextHandler> GetHandler() = 0;
  virtual CefString GetCachePath() = 0;
  virtual bool RegisterSchemeHandlerFactory(const CefString& scheme_name, const CefString& domain_name,
                                            CefRefPtr<CefSchemeHandlerFactory> factory) = 0;
  virtual bool ClearSchemeHandlerFactories() = 0;
  // Reads "manifest.json" from `root_directory` when `manifest` is null; the outcome comes to `handler`
  // (OnExtensionLoaded or OnExtensionLoadFailed) in a task posted to the UI thread. The identifier is derived
  // from the folder's path.
  virtual void LoadExtension(const CefString& root_directory, CefRefPtr<CefDictionaryValue> manifest,
                             CefRefPtr<CefExtensionHandler> handler) = 0;
  virtual bool DidLoadExtension(const CefString& extension_id) = 0;
  virtual bool HasExtension(const CefString& extension_id) = 0;
  virtual bool GetExtensions(std::vector<CefString>& extension_ids) = 0;
  virtual CefRefPtr<CefExtension> GetExtension(const CefString& extension_id) = 0;
};

#endif  // CEF_INCLUDE_CEF_REQUEST_CONTEXT_H_
