/*
 * Reports the loading and unloading of extensions and answers which browsers they may act on.
 */
#ifndef CEF_INCLUDE_CEF_EXTENSION_HANDLER_H_
#define CEF_INCLUDE_CEF_EXTENSION_HANDLER_H_

#include "include/cef_browser.h"
#include "include/cef_extension.h"

// Called on the UI thread.
class CefExtensionHandler : public virtual CefBaseRefCounted {
 public:
  virtual void OnExtensionLoadFailed(cef_errorcode_t result) {}
  virtual void OnExtensionLoaded(CefRefPtr<CefExtension> extension) {}
  virtual void OnExtensionUnloaded(CefRefPtr<CefExtension> extension) {}
  // The browser an extension's calls act on when they name none.
  virtual CefRefPtr<CefBrowser> GetActiveBrowser(CefRefPtr<CefExtension> extension, CefRefPtr<CefBrowser> browser,
                                                 bool include_incognito) {
    // Null, the default, names no browser.
    return nullptr;
  }
  virtual bool CanAccessBrowser(CefRefPtr<CefExtension> extension, CefRefPtr<CefBrowser> browser,
                                bool include_incognito, CefRefPtr<CefBrowser> target_browser) {
    // Access is granted by default, incognito browsers included, since the flag is not looked at;
    // a client that wants limits must override this.
    return true;
  }
};

#endif  // CEF_INCLUDE_CEF_EXTENSION_HANDLER_H_
