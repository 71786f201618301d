/*
 * Links render-process callbacks to a JS bridge built by an installable factory, and tells the
 * browser process when focus moves between editable and non-editable nodes. The factory waits in a
 * lock-guarded global until WebKit is initialized; the delegate then calls it once and keeps the
 * result as its router, to which context and message callbacks are forwarded. A factory installed
 * after that point does not reach a delegate that is already initialized. With no router, context
 * callbacks do nothing and process messages are reported as unhandled.
 */
#include "cefclient/renderer/client_renderer.h"

#include <mutex>
#include <utility>

#include "cefclient/renderer/renderer_bridge.h"
#include "include/cef_crash_util.h"

namespace client_zell {
namespace renderer {

namespace {

const char kFocusedNodeChangedMessage[] = "ClientRenderer.FocusedNodeChanged";

// Held for both the write and the read of g_bridge_factory, so installing and looking up on
// different threads cannot overlap.
std::mutex g_factory_lock;
RendererBridgeFactory g_bridge_factory;

// Returns a copy so that the lock is released before the factory runs. Calling it under the lock
// would deadlock if the factory itself called SetRendererBridgeFactory, as std::mutex is not
// recursive.
RendererBridgeFactory BridgeFactory() {
  std::lock_guard<std::mutex> lock(g_factory_lock);
  return g_bridge_factory;
}

class ClientRenderDelegate : public client::ClientAppRenderer::Delegate {
 public:
  ClientRenderDelegate() = default;

  void OnRenderThreadCreated(CefRefPtr<client::ClientAppRenderer> app, CefRefPtr<CefListValue> extra_info) override {
    if (CefCrashReportingEnabled()) {
      // Fixed keys that show up in every crash report, to check that reports carry them.
      CefSetCrashKeyValue("testkey_small1", "value1_small_renderer");
      CefSetCrashKeyValue("testkey_small2", "value2_small_renderer");
      CefSetCrashKeyValue("testkey_medium1", "value1_medium_renderer");
      CefSetCrashKeyValue("testkey_medium2", "value2_medium_renderer");
      CefSetCrashKeyValue("testkey_large1", "value1_large_renderer");
      CefSetCrashKeyValue("testkey_large2", "value2_large_renderer");
    }
  }

  void OnWebKitInitialized(CefRefPtr<client::ClientAppRenderer> app) override {
    BridgeMessageNames names;
    names.jsapi_rpc_message_id = "vonmir_jsapi_rpc_msg_id";
    names.jsapi_rpc_message_cancel_id = "vonmir_jsapi_rpc_msg_cancel_id";
    names.jsapi_event_message_id = "vonmir_jsapi_event_msg_id";
    // The factory registers the handler descriptions before it builds the router, which makes the page's SDK
    // object from them.
    RendererBridgeFactory factory = BridgeFactory();
    // Calling an empty std::function is an error, so it is tested first. The null stored instead
    // is what the callbacks below check for.
    message_router_ = factory ? factory(names) : nullptr;
  }

  void OnContextCreated(CefRefPtr<client::ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) override {
    if (message_router_)
      message_router_->OnContextCreated(browser, frame, context);
  }

  void OnContextReleased(CefRefPtr<client::ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                         CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) override {
    if (message_router_)
      message_router_->OnContextReleased(browser, frame, context);
  }

  void OnFocusedNodeChanged(CefRefPtr<client::ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                            CefRefPtr<CefFrame> frame, CefRefPtr<CefDOMNode> node) override {
    // A null node, meaning that nothing has focus, counts as not editable.
    const bool is_editable = node.get() && node->IsEditable();
    // Only changes are reported, once for the whole process.
    if (is_editable == last_node_is_editable_)
      return;
    // From the initial false, focusing a button sends nothing, a text field sends true, a second
    // text field sends nothing, and a link then sends false.
    last_node_is_editable_ = is_editable;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kFocusedNodeChangedMessage);
    message->GetArgumentList()->SetBool(0, is_editable);
    frame->SendProcessMessage(PID_BROWSER, message);
  }

  bool OnProcessMessageReceived(CefRefPtr<client::ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    // Without a router this yields false, leaving the message to whoever else may handle it.
    return message_router_ && message_router_->OnProcessMessageReceived(browser, frame, source_process, message);
  }

 private:
  bool last_node_is_editable_ = false;
  CefRefPtr<RendererBridge> message_router_;

  IMPLEMENT_REFCOUNTING(ClientRenderDelegate);
  ClientRenderDelegate(const ClientRenderDelegate&) = delete;
  ClientRenderDelegate& operator=(const ClientRenderDelegate&) = delete;
};

}  // namespace

void SetRendererBridgeFactory(RendererBridgeFactory factory) {
  std::lock_guard<std::mutex> lock(g_factory_lock);
  g_bridge_factory = std::move(factory);
}

// Each call adds a new delegate with its own router and focus state.
void CreateDelegates(client::ClientAppRenderer::DelegateSet& delegates) {
  delegates.insert(new ClientRenderDelegate());
}

}  // namespace renderer
}  // namespace client_zell
