/*
 * Passes renderer events on to a set of delegates that is filled once, in the constructor. Plain
 * notifications reach each delegate, while the load handler query and process messages stop at the
 * first delegate that answers. The set is ordered by object address, so the order may differ from
 * run to run and no delegate may count on going before another.
 */
#include "cefclient/shared/renderer/client_app_renderer.h"

#include "cefclient/renderer/client_renderer.h"

namespace client {

ClientAppRenderer::ClientAppRenderer() {
  // The set must be complete here, since nothing adds to it later; its entries must not be null,
  // because the handlers call them unchecked.
  CreateDelegates(delegates_);
}

// static
void ClientAppRenderer::CreateDelegates(DelegateSet& delegates) {
  client_zell::renderer::CreateDelegates(delegates);
}

void ClientAppRenderer::OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) {
  // Passing `this` makes a counted reference for the call. That needs an object somebody already
  // holds: in the constructor, dropping such a reference would bring the count to zero and delete
  // the object.
  for (const auto& delegate : delegates_)
    delegate->OnRenderThreadCreated(this, extra_info);
}

void ClientAppRenderer::OnWebKitInitialized() {
  for (const auto& delegate : delegates_)
    delegate->OnWebKitInitialized(this);
}

void ClientAppRenderer::OnBrowserCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDictionaryValue> extra_info) {
  for (const auto& delegate : delegates_)
    delegate->OnBrowserCreated(this, browser, extra_info);
}

void ClientAppRenderer::OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) {
  for (const auto& delegate : delegates_)
    delegate->OnBrowserDestroyed(this, browser);
}

CefRefPtr<CefLoadHandler> ClientAppRenderer::GetLoadHandler() {
  for (const auto& delegate : delegates_) {
    // The runtime takes a single load handler. If two delegates offer one, the lower address wins
    // and the other is not asked.
    CefRefPtr<CefLoadHandler> handler = delegate->GetLoadHandler(this);
    if (handler)
      return handler;
  }
  return nullptr;
}

void ClientAppRenderer::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefV8Context> context) {
  for (const auto& delegate : delegates_)
    delegate->OnContextCreated(this, browser, frame, context);
}

void ClientAppRenderer::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefV8Context> context) {
  for (const auto& delegate : delegates_)
    delegate->OnContextReleased(this, browser, frame, context);
}

void ClientAppRenderer::OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                            CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                                            CefRefPtr<CefV8StackTrace> stack_trace) {
  for (const auto& delegate : delegates_)
    delegate->OnUncaughtException(this, browser, frame, context, exception, stack_trace);
}

void ClientAppRenderer::OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                             CefRefPtr<CefDOMNode> node) {
  for (const auto& delegate : delegates_)
    delegate->OnFocusedNodeChanged(this, browser, frame, node);
}

bool ClientAppRenderer::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                 CefProcessId source_process, CefRefPtr<CefProcessMessage> message) {
  for (const auto& delegate : delegates_) {
    // True claims the message and hides it from the delegates after this one. With no delegates,
    // or none interested, the runtime gets false.
    if (delegate->OnProcessMessageReceived(this, browser, frame, source_process, message))
      return true;
  }
  return false;
}

}  // namespace client
