// Where the render process joins the JS bridge. The renderer delegate asks the installed factory for the
// renderer side of the bridge once the page engine has started; without a factory pages get no bridge.
#ifndef CEFCLIENT_RENDERER_RENDERER_BRIDGE_H_
#define CEFCLIENT_RENDERER_RENDERER_BRIDGE_H_

#include <functional>
#include <string>

#include "include/cef_browser.h"
#include "include/cef_process_message.h"
#include "include/cef_v8.h"

namespace client_zell {
namespace renderer {

// The three bridge message names; the browser side uses the same ones.
struct BridgeMessageNames {
  std::string jsapi_rpc_message_id;
  std::string jsapi_rpc_message_cancel_id;
  std::string jsapi_event_message_id;
};

class RendererBridge : public virtual CefBaseRefCounted {
 public:
  virtual void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefV8Context> context) = 0;
  virtual void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefV8Context> context) = 0;
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                        CefProcessId source_process, CefRefPtr<CefProcessMessage> message) = 0;
};

// Registers the handler descriptions, then builds the router from the names.
typedef std::function<CefRefPtr<RendererBridge>(const BridgeMessageNames& names)> RendererBridgeFactory;

// Set before the render process's page engine starts.
void SetRendererBridgeFactory(RendererBridgeFactory factory);

}  // namespace renderer
}  // namespace client_zell

#endif  // CEFCLIENT_RENDERER_RENDERER_BRIDGE_H_
