// The page's SDK object tree under `vonmir`, built from the SDK description: each node is one SDK object and
// the handler of its functions. A function described "1" is answered in the render process by the synchronous
// SDK; any other call goes to the browser process as a query and returns its request id. Also the two
// process-wide registries of page functions: event listeners per script context, and named callbacks. Render
// thread only.
#ifndef CEF_JSAPI_RENDER_CEF_V8_HANDLER_IMPL_H_
#define CEF_JSAPI_RENDER_CEF_V8_HANDLER_IMPL_H_

#include <rapidjson/document.h>

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "cef_jsapi/cef_message_router_config.h"
#include "include/cef_browser.h"
#include "include/cef_v8.h"
#include "include/wrapper/cef_browser_info_map.h"

namespace client_zell {

class CefMessageRouterRendererSideImpl;
class VonmirCefV8SyncSdk;

// Serves only "name", the SDK object's own name.
class VonmirCefV8Accessor : public CefV8Accessor {
 public:
  bool Get(const CefString& name, const CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval,
           CefString& exception) override;
  bool Set(const CefString& name, const CefRefPtr<CefV8Value> object, const CefRefPtr<CefV8Value> value,
           CefString& exception) override;

 private:
  CefString name_;
  IMPLEMENT_REFCOUNTING(VonmirCefV8Accessor);
};

// One stored page function.
class WebEventCallback : public CefBaseRefCounted {
 public:
  explicit WebEventCallback(CefRefPtr<CefV8Value> function) : function_(function) {}
  CefRefPtr<CefV8Value> function() const { return function_; }

 private:
  CefRefPtr<CefV8Value> function_;
  IMPLEMENT_REFCOUNTING(WebEventCallback);
};

struct BrowserContextID {
  int32_t browser_id;
  int32_t context_id;
  bool operator<(const BrowserContextID& other) const {
    return browser_id != other.browser_id ? browser_id < other.browser_id : context_id < other.context_id;
  }
};

class VonmirV8HandlerImpl : public CefV8Handler {
 public:
  // The root, "vonmir".
  VonmirV8HandlerImpl(CefRefPtr<CefMessageRouterRendererSideImpl> router, const CefMessageRouterConfig& config);
  // A child: its path is taken from `parent` here, and the parent is not kept, so a tree goes with its page.
  VonmirV8HandlerImpl(CefRefPtr<CefMessageRouterRendererSideImpl> router, const CefMessageRouterConfig& config,
                      const std::string& name, VonmirV8HandlerImpl* parent);

  const std::string& GetSdkJsonPath() const { return sdk_path_; }
  // The root: the process's SDK description.
  void LoadSdkDescriptor(CefRefPtr<CefBrowser> browser);
  // This node and its descendants from a description text.
  void LoadSdkDescriptor(CefRefPtr<CefBrowser> browser, const std::string& text);
  // Functions, then child objects, each in ascending name order, recursively.
  void ExposeSdk(CefRefPtr<CefV8Value> object);

  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

  // The router's id for `context`, made on the first call and cached.
  int32_t GetIDForContext(CefRefPtr<CefV8Context> context);

  static void RegisterEvent(int32_t browser_id, int32_t context_id, CefRefPtr<WebEventCallback> callback);
  // An existing callback of the same context and name stays.
  static void RegisterCallback(int32_t browser_id, int32_t context_id, const CefString& name,
                               CefRefPtr<WebEventCallback> callback);
  static void EraseEvent(int32_t browser_id, int32_t context_id);
  static void EraseCallback(int32_t browser_id, int32_t context_id);
  // Calls the context's listeners in registration order with `arguments`, the event name first.
  static void ExecuteEventCallback(int32_t browser_id, int32_t context_id, CefRefPtr<CefV8Context> context,
                                   const CefString& event_name, const CefV8ValueList& arguments);
  // How many named callbacks the browser holds; for tests and diagnostics.
  static size_t CallbackCount(int32_t browser_id);

 private:
  struct CallbackTraits {
    static void Destruct(CefRefPtr<WebEventCallback>) {}
  };
  typedef CefBrowserInfoMap<std::pair<int32_t, CefString>, CefRefPtr<WebEventCallback>, CallbackTraits> CallbackMap;

  ~VonmirV8HandlerImpl() override;

  static std::map<BrowserContextID, std::list<CefRefPtr<WebEventCallback>>>& browser_web_event_map();
  static CallbackMap& browser_callback_map();

  CefRefPtr<CefMessageRouterRendererSideImpl> router_;
  const CefMessageRouterConfig config_;
  int32_t context_id_ = 0;
  rapidjson::Document sdk_doc_;
  CefRefPtr<VonmirCefV8SyncSdk> sync_sdk_;
  bool is_root_;
  std::string sdk_name_;
  std::string sdk_json_;
  std::string sdk_path_;
  std::set<std::string> child_names_;
  std::set<std::string> api_names_;
  std::unordered_map<std::string, CefRefPtr<VonmirV8HandlerImpl>> children_;

  IMPLEMENT_REFCOUNTING(VonmirV8HandlerImpl);
};

}  // namespace client_zell

#endif  // CEF_JSAPI_RENDER_CEF_V8_HANDLER_IMPL_H_
