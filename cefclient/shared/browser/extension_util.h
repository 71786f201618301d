// Runtime extensions, and the internal ones shipped under the resource directory.
#ifndef CEFCLIENT_SHARED_BROWSER_EXTENSION_UTIL_H_
#define CEFCLIENT_SHARED_BROWSER_EXTENSION_UTIL_H_

#include <string>

#include "include/cef_extension.h"
#include "include/cef_extension_handler.h"
#include "include/cef_request_context.h"
#include "include/wrapper/cef_resource_manager.h"

namespace client {
namespace extension_util {

bool IsInternalExtension(const std::string& extension_path);

// The path of an internal extension's resources, relative to the resource directory.
std::string GetInternalExtensionResourcePath(const std::string& extension_path);

std::string GetExtensionResourcePath(const std::string& extension_path, bool* internal);

bool GetExtensionResourceContents(const std::string& extension_path, std::string& contents);

// Any thread; the request context loads it on the UI thread.
void LoadExtension(CefRefPtr<CefRequestContext> request_context, const std::string& extension_path,
                   CefRefPtr<CefExtensionHandler> handler);

// Any thread; registers on the IO thread.
void AddInternalExtensionToResourceManager(CefRefPtr<CefExtension> extension,
                                           CefRefPtr<CefResourceManager> resource_manager);

std::string GetExtensionOrigin(const std::string& extension_id);
std::string GetExtensionURL(CefRefPtr<CefExtension> extension);
std::string GetExtensionIconPath(CefRefPtr<CefExtension> extension, bool* internal);

}  // namespace extension_util
}  // namespace client

#endif  // CEFCLIENT_SHARED_BROWSER_EXTENSION_UTIL_H_
