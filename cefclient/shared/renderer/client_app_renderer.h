// The application object of render and zygote processes: every renderer event goes to its delegates.
#ifndef CEFCLIENT_SHARED_RENDERER_CLIENT_APP_RENDERER_H_
#define CEFCLIENT_SHARED_RENDERER_CLIENT_APP_RENDERER_H_

#include <set>

#include "cefclient/shared/common/client_app.h"

namespace client {

// One object serves as both the application and its render process handler, so
// GetRenderProcessHandler can return `this` and both roles share the same delegates.
class ClientAppRenderer : public ClientApp, public CefRenderProcessHandler {
 public:
  // Takes the renderer events; each does nothing by default.
  class Delegate : public virtual CefBaseRefCounted {
   public:
    // `extra_info` is data the browser process supplied for this render process.
    virtual void OnRenderThreadCreated(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefListValue> extra_info) {}
    // The point at which V8 extensions can be registered with CefRegisterExtension, before scripts
    // run.
    virtual void OnWebKitInitialized(CefRefPtr<ClientAppRenderer> app) {}
    virtual void OnBrowserCreated(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                  CefRefPtr<CefDictionaryValue> extra_info) {}
    // A delegate that kept the browser since OnBrowserCreated must let go of it here.
    virtual void OnBrowserDestroyed(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser) {}
    // Null passes the question to the next delegate; a handler ends the search.
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler(CefRefPtr<ClientAppRenderer> app) { return nullptr; }
    virtual void OnContextCreated(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                  CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) {}
    // References to the context, or to V8 values made in it, must not be kept beyond this call.
    virtual void OnContextReleased(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                   CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) {}
    // CEF reports these only if the uncaught_exception_stack_size setting is above zero.
    virtual void OnUncaughtException(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                     CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context,
                                     CefRefPtr<CefV8Exception> exception, CefRefPtr<CefV8StackTrace> stack_trace) {}
    // `node` can be null when no particular node has the focus, and it may not be used after the
    // call.
    virtual void OnFocusedNodeChanged(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                      CefRefPtr<CefFrame> frame, CefRefPtr<CefDOMNode> node) {}
    // Returning true ends the delivery, so a delegate should do so only for messages it knows; the
    // default lets the message pass.
    virtual bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                          CefRefPtr<CefFrame> frame, CefProcessId source_process,
                                          CefRefPtr<CefProcessMessage> message) {
      return false;
    }
  };

  // Holds counted references, which keep the delegates alive as long as the set. Inserting the
  // same object twice leaves one entry, so it is not told of an event twice.
  typedef std::set<CefRefPtr<Delegate>, RefAddressLess<Delegate>> DelegateSet;

  ClientAppRenderer();

 private:
  // Static and given only the set, so filling it cannot depend on an application object still
  // under construction.
  static void CreateDelegates(DelegateSet& delegates);

  // CefApp:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // CefRenderProcessHandler:
  void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) override;
  void OnWebKitInitialized() override;
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDictionaryValue> extra_info) override;
  void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override;
  CefRefPtr<CefLoadHandler> GetLoadHandler() override;
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context,
                           CefRefPtr<CefV8Exception> exception, CefRefPtr<CefV8StackTrace> stack_trace) override;
  void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefDOMNode> node) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // Written in the constructor and only read afterwards, so the loops over it do not meet a
  // changing set.
  DelegateSet delegates_;

  // Both bases share the counting interface; this one implementation gives them a common count, so
  // a reference through either keeps the whole object alive.
  IMPLEMENT_REFCOUNTING(ClientAppRenderer);
  ClientAppRenderer(const ClientAppRenderer&) = delete;
  ClientAppRenderer& operator=(const ClientAppRenderer&) = delete;
};

}  // namespace client

#endif  // CEFCLIENT_SHARED_RENDERER_CLIENT_APP_RENDERER_H_
