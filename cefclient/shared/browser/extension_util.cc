/*
 * Tells extensions shipped with the program from those on disk, and turns either kind into
 * resource paths, file contents, URLs and load requests. A path counts as internal when, with the
 * resource directory cut off its front, it names a built-in extension or something below one.
 * Loading starts on the UI thread; an internal extension detours through the file thread, where
 * its manifest is read and parsed, and returns to the UI thread for the request. Functions that
 * need a particular thread repost themselves there with their arguments captured by value.
 */
#include "cefclient/shared/browser/extension_util.h"

#include <algorithm>
#include <functional>

#include "base/logging.h"
#include "cefclient/shared/browser/file_util.h"
#include "cefclient/shared/browser/resource_util.h"
#include "include/cef_parser.h"
#include "include/cef_path_util.h"
#include "include/wrapper/cef_closure_task.h"

namespace client {
namespace extension_util {

namespace {

// Extensions shipped in the resource directory.
const char* const kInternalExtensions[] = {"set_page_color"};

// With resources in "/opt/app/res", "/opt/app/res/set_page_color" becomes "set_page_color". The
// slash added to the directory keeps a sibling such as "/opt/app/res2/x" from matching. A path
// outside the directory, or any path when the directory is unknown, comes back unchanged.
std::string GetInternalPath(const std::string& extension_path) {
  std::string resources_path;
  CefString resources_dir;
  if (CefGetPath(PK_DIR_RESOURCES, resources_dir) && !resources_dir.empty())
    resources_path = resources_dir.ToString() + "/";

  if (!resources_path.empty() && extension_path.compare(0, resources_path.size(), resources_path) == 0)
    return extension_path.substr(resources_path.size());
  return extension_path;
}

typedef std::function<void(CefRefPtr<CefDictionaryValue> manifest)> ManifestCallback;

// Brings the result back from the file thread: off the UI thread it posts itself and returns, so
// the callback runs on the UI thread only.
void RunManifestCallback(const ManifestCallback& callback, CefRefPtr<CefDictionaryValue> manifest) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, cef_base::Closure([callback, manifest] { RunManifestCallback(callback, manifest); }));
    return;
  }
  callback(manifest);
}

// Each path through here ends in exactly one callback, with a null manifest on failure, so the
// load request is still made and the handler is not dropped silently.
void LoadInternalManifest(const std::string& extension_path, const ManifestCallback& callback) {
  if (!CefCurrentlyOn(TID_FILE_BACKGROUND)) {
    CefPostTask(TID_FILE_BACKGROUND,
                cef_base::Closure([extension_path, callback] { LoadInternalManifest(extension_path, callback); }));
    return;
  }

  const std::string& manifest_path =
      GetInternalExtensionResourcePath(file_util::JoinPath(extension_path, "manifest.json"));
  std::string manifest_contents;
  // An empty manifest counts as a failed load and never reaches the parser.
  if (!LoadBinaryResource(manifest_path.c_str(), manifest_contents) || manifest_contents.empty()) {
    LOG(ERROR) << "Failed to load manifest from " << manifest_path;
    RunManifestCallback(callback, nullptr);
    return;
  }

  CefString error_msg;
  CefRefPtr<CefValue> value = CefParseJSONAndReturnError(manifest_contents, JSON_PARSER_RFC, error_msg);
  if (!value || value->GetType() != VTYPE_DICTIONARY) {
    // Valid JSON of another type, such as a list, leaves no parser message, so the log needs a
    // text of its own.
    if (error_msg.empty())
      error_msg = "Incorrectly formatted dictionary contents.";
    LOG(ERROR) << "Failed to parse manifest from " << manifest_path << "; " << error_msg.ToString();
    RunManifestCallback(callback, nullptr);
    return;
  }

  RunManifestCallback(callback, value->GetDictionary());
}

// Runs on the IO thread. Without a resource directory nothing is registered and the caller is not
// told.
void AddInternalExtensionOnIO(const std::string& origin, const std::string& resource_path,
                              CefRefPtr<CefResourceManager> resource_manager) {
  std::string resource_dir;
  if (GetResourceDir(resource_dir))
    resource_manager->AddDirectoryProvider(origin, resource_dir + "/" + resource_path, 50, std::string());
}

}  // namespace

bool IsInternalExtension(const std::string& extension_path) {
  const std::string& internal_path = GetInternalPath(extension_path);
  for (const char* name : kInternalExtensions) {
    const std::string name_str(name);
    // Comparing one character more than the name includes the slash: "set_page_color/popup.html"
    // matches, while "set_page_color2" does not.
    if (internal_path == name_str || internal_path.compare(0, name_str.size() + 1, name_str + "/") == 0)
      return true;
  }
  return false;
}

std::string GetInternalExtensionResourcePath(const std::string& extension_path) {
  return "extensions/" + GetInternalPath(extension_path);
}

std::string GetExtensionResourcePath(const std::string& extension_path, bool* internal) {
  const bool is_internal = IsInternalExtension(extension_path);
  // The flag is optional; callers that don't need it pass null.
  if (internal)
    *internal = is_internal;
  if (is_internal)
    return GetInternalExtensionResourcePath(extension_path);
  return extension_path;
}

// An external extension is read straight from disk, so on the UI or IO thread that branch returns
// false.
bool GetExtensionResourceContents(const std::string& extension_path, std::string& contents) {
  if (IsInternalExtension(extension_path)) {
    const std::string& contents_path = GetInternalExtensionResourcePath(extension_path);
    return LoadBinaryResource(contents_path.c_str(), contents);
  }
  return file_util::ReadFileToString(extension_path, &contents);
}

void LoadExtension(CefRefPtr<CefRequestContext> request_context, const std::string& extension_path,
                   CefRefPtr<CefExtensionHandler> handler) {
  if (!CefCurrentlyOn(TID_UI)) {
    // The captured references keep the context and the handler alive until the task runs.
    CefPostTask(TID_UI, cef_base::Closure([request_context, extension_path, handler] {
                  LoadExtension(request_context, extension_path, handler);
                }));
    return;
  }

  if (IsInternalExtension(extension_path)) {
    // The runtime cannot read the manifest from the resource directory itself.
    LoadInternalManifest(extension_path,
                         [request_context, extension_path, handler](CefRefPtr<CefDictionaryValue> manifest) {
                           request_context->LoadExtension(extension_path, manifest, handler);
                         });
  } else {
    request_context->LoadExtension(extension_path, nullptr, handler);
  }
}

void AddInternalExtensionToResourceManager(CefRefPtr<CefExtension> extension,
                                           CefRefPtr<CefResourceManager> resource_manager) {
  // Both strings are worked out before the thread hop, so the posted task carries plain text and
  // the manager, not the extension.
  const std::string origin = GetExtensionOrigin(extension->GetIdentifier());
  const std::string resource_path = GetInternalExtensionResourcePath(extension->GetPath());
  if (!CefCurrentlyOn(TID_IO)) {
    CefPostTask(TID_IO, cef_base::Closure([origin, resource_path, resource_manager] {
                  AddInternalExtensionOnIO(origin, resource_path, resource_manager);
                }));
    return;
  }
  AddInternalExtensionOnIO(origin, resource_path, resource_manager);
}

// The trailing slash lets callers append a relative path directly, as GetExtensionURL does with
// "popup.html".
std::string GetExtensionOrigin(const std::string& extension_id) {
  return "chrome-extension://" + extension_id + "/";
}

// Empty when the manifest, its "browser_action" or the popup entry is absent.
std::string GetExtensionURL(CefRefPtr<CefExtension> extension) {
  CefRefPtr<CefDictionaryValue> manifest = extension->GetManifest();
  CefRefPtr<CefDictionaryValue> browser_action = manifest ? manifest->GetDictionary("browser_action") : nullptr;
  if (browser_action) {
    const std::string& default_popup = browser_action->GetString("default_popup");
    if (!default_popup.empty())
      return GetExtensionOrigin(extension->GetIdentifier()) + default_popup;
  }
  return std::string();
}

// The flag is written only when an icon is found; on an empty result it keeps the caller's value.
std::string GetExtensionIconPath(CefRefPtr<CefExtension> extension, bool* internal) {
  CefRefPtr<CefDictionaryValue> manifest = extension->GetManifest();
  CefRefPtr<CefDictionaryValue> browser_action = manifest ? manifest->GetDictionary("browser_action") : nullptr;
  if (browser_action) {
    const std::string& default_icon = browser_action->GetString("default_icon");
    if (!default_icon.empty())
      return GetExtensionResourcePath(file_util::JoinPath(extension->GetPath(), default_icon), internal);
  }
  return std::string();
}

}  // namespace extension_util
}  // namespace client
