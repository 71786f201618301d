// The render-process half of the bridge: it puts `vonmir` into every main frame, numbers script contexts and
// page calls, sends asynchronous calls to the browser process, delivers replies and page events to script
// functions, and cancels the pending calls of a context that goes away. One per render process; render thread
// only.
#ifndef CEF_JSAPI_RENDER_CEF_MESSAGE_ROUTER_RENDERER_SIDE_H_
#define CEF_JSAPI_RENDER_CEF_MESSAGE_ROUTER_RENDERER_SIDE_H_

#include "cef_jsapi/cef_message_router_config.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_process_message.h"
#include "include/cef_v8.h"

namespace client_zell {

class CefMessageRouterRendererSide : public virtual CefBaseRefCounted {
 public:
  // Null when `config` has no query message name.
  static CefRefPtr<CefMessageRouterRendererSide> Create(const CefMessageRouterConfig& config);

  // Pending calls of the context, or of the browser (all browsers when null) when `context` is null.
  virtual int GetPendingCount(CefRefPtr<CefBrowser> browser, CefRefPtr<CefV8Context> context) = 0;
  virtual void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefV8Context> context) = 0;
  virtual void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefV8Context> context) = 0;
  // False for a message that is not the bridge's.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                        CefProcessId source_process, CefRefPtr<CefProcessMessage> message) = 0;

 protected:
  ~CefMessageRouterRendererSide() override = default;
};

}  // namespace client_zell

#endif  // CEF_JSAPI_RENDER_CEF_MESSAGE_ROUTER_RENDERER_SIDE_H_
