#ifndef CEF_JSAPI_RENDER_CEF_MESSAGE_ROUTER_RENDERER_SIDE_IMPL_H_
#define CEF_JSAPI_RENDER_CEF_MESSAGE_ROUTER_RENDERER_SIDE_IMPL_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "cef_jsapi/render/cef_message_router_renderer_side.h"
#include "include/wrapper/cef_browser_info_map.h"

namespace client_zell {

// The open-API script run in every main frame at context creation, before the page's own scripts
// (open_api_injection_code.cc).
extern CefString CEF_V8_OPENAPI_INJECTION_CODE;

// Never a context id nor a request id; as the request id of a cancel it means the whole context.
const int32_t kReservedId = 0;

// The id after `last`: signed 32-bit, wrapping, never kReservedId.
int32_t NextBridgeId(int32_t last);

struct RenderRequestInfo {
  int32_t request_id = kReservedId;
  CefString sdk_path;  // only for log lines
  CefString sdk_name;
  CefString api_name;
  CefRefPtr<CefV8Value> callback;  // may be null
};

class CefMessageRouterRendererSideImpl : public CefMessageRouterRendererSide {
 public:
  explicit CefMessageRouterRendererSideImpl(const CefMessageRouterConfig& config);

  int GetPendingCount(CefRefPtr<CefBrowser> browser, CefRefPtr<CefV8Context> context) override;
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // kReservedId when `context` has no id; `remove` also drops the registration.
  int32_t GetIDForContext(CefRefPtr<CefV8Context> context, bool remove);
  int32_t CreateIDForContext(CefRefPtr<CefV8Context> context);
  CefRefPtr<CefV8Context> GetContextByID(int32_t context_id);

  // The new request id. When `callback` is set it is the last of `arguments` and is not sent.
  int32_t SendQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int32_t context_id,
                    const std::string& sdk_path, const std::string& sdk_name, const std::string& api_name,
                    const CefV8ValueList& arguments, CefRefPtr<CefV8Value> callback);
  // True when something was cancelled and the cancel sent; kReservedId cancels the whole context.
  bool SendCancel(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int32_t context_id, int32_t request_id);

 private:
  typedef CefBrowserInfoMap<std::pair<int32_t, int32_t>, RenderRequestInfo*> PendingMap;

  ~CefMessageRouterRendererSideImpl() override;

  // `removed` is written only when a request is returned; a removed request belongs to the caller.
  RenderRequestInfo* GetRenderRequestInfo(int browser_id, int32_t context_id, int32_t request_id, bool always_remove,
                                          bool* removed);
  void ExecuteSuccessCallback(int browser_id, int32_t context_id, int32_t request_id,
                              CefRefPtr<CefListValue> result_list);
  void ExecuteFailureCallback(int browser_id, int32_t context_id, int32_t request_id, int error_code,
                              const CefString& error_message);
  bool OnProcessRpcMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefProcessId source_process, CefRefPtr<CefListValue> arguments);
  bool OnProcessEventMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefProcessId source_process, CefRefPtr<CefListValue> arguments);

  const CefMessageRouterConfig config_;
  int32_t next_context_id_ = kReservedId;
  int32_t next_request_id_ = kReservedId;
  PendingMap pending_requests_;
  std::map<int32_t, CefRefPtr<CefV8Context>> contexts_;

  IMPLEMENT_REFCOUNTING(CefMessageRouterRendererSideImpl);
};

}  // namespace client_zell

#endif  // CEF_JSAPI_RENDER_CEF_MESSAGE_ROUTER_RENDERER_SIDE_IMPL_H_
