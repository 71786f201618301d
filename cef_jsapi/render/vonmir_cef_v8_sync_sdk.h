// The page functions the render process answers itself, inside the page's call: listener and named callback
// registration, the user data and temporary directories, the client version, the page's browser id and
// the network rpc.
// Render thread only.
#ifndef CEF_JSAPI_RENDER_VONMIR_CEF_V8_SYNC_SDK_H_
#define CEF_JSAPI_RENDER_VONMIR_CEF_V8_SYNC_SDK_H_

#include <cstdint>

#include "include/cef_v8.h"

// The client version, set by the render process's entry before any page runs.
extern CefString g_cur_version_for_child_process;

namespace client_zell {

class VonmirV8HandlerImpl;

class VonmirCefV8SyncSdk : public CefBaseRefCounted {
 public:
  explicit VonmirCefV8SyncSdk(VonmirV8HandlerImpl* owner) : owner_(owner) {}

  // False when `full_name` is not served: the page gets undefined.
  bool Execute(int32_t context_id, const CefString& full_name, const CefString& name, CefRefPtr<CefV8Value> object,
               const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval, CefString& exception);

 private:
  ~VonmirCefV8SyncSdk() = default;

  VonmirV8HandlerImpl* owner_;
  IMPLEMENT_REFCOUNTING(VonmirCefV8SyncSdk);
};

}  // namespace client_zell

#endif  // CEF_JSAPI_RENDER_VONMIR_CEF_V8_SYNC_SDK_H_
