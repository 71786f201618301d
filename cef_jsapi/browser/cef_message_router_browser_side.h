// The browser-process half of the bridge: queries from pages go to the handler registered under their SDK
// name, and the handler's answers go back to the page's frame. A query stays pending after a success answer
// and ends with a failure answer, a cancel from the page, a main-frame navigation, its handler's removal or
// its browser's end.
//
// UI thread only, except that Callback answers and CancelPending may come from any thread and move there.
#ifndef CEF_JSAPI_BROWSER_CEF_MESSAGE_ROUTER_BROWSER_SIDE_H_
#define CEF_JSAPI_BROWSER_CEF_MESSAGE_ROUTER_BROWSER_SIDE_H_

#include <cstdint>

#include "cef_jsapi/cef_message_router_config.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_process_message.h"
#include "include/cef_values.h"

namespace client_zell {

class CefMessageRouterBrowserSide : public virtual CefBaseRefCounted {
 public:
  // The answer object of one query; the handler may keep it as long as it likes.
  class Callback : public CefBaseRefCounted {
   public:
    // A success reply with a copy of `result`; the query stays pending, so it may answer again.
    virtual void Success(CefRefPtr<CefListValue> result) = 0;
    // The failure reply; the query ends and the callback answers nothing from then on.
    virtual void Failure(int error_code, const CefString& error_message) = 0;

   protected:
    ~Callback() override {}
  };

  // One family of page calls. The router does not own it.
  class Handler {
   public:
    // True when the handler takes the query: it has answered or will answer through `callback`. On false the
    // router answers the page (-1, "The query has been canceled").
    virtual bool OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                         const CefString& api_name, CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
      return false;
    }
    // A query this handler took will never be answered.
    virtual void OnQueryCanceled(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id) {}
    virtual ~Handler() {}
  };

  // Null when the query message name is empty.
  static CefRefPtr<CefMessageRouterBrowserSide> Create(const CefMessageRouterConfig& config);

  // False, keeping the handler there, when the name is taken.
  virtual bool AddHandler(const CefString& sdk_name, Handler* handler) = 0;
  // Cancels the handler's pending queries in every browser with a failure reply to each page; false when no
  // handler has the name.
  virtual bool RemoveHandler(const CefString& sdk_name) = 0;
  // Cancels with a failure reply each pending query of `handler` (any when null) in `browser` (any when null).
  virtual void CancelPending(CefRefPtr<CefBrowser> browser, Handler* handler) = 0;
  virtual int GetPendingCount(CefRefPtr<CefBrowser> browser, Handler* handler) = 0;
  // These three cancel the browser's pending queries without replies; OnBeforeBrowse only for the main frame.
  virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) = 0;
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser) = 0;
  virtual void OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) = 0;
  // True for the bridge's query and cancel messages once dealt with; false for any other, so that the caller
  // can look at its own.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                        CefProcessId source_process, CefRefPtr<CefProcessMessage> message) = 0;

 protected:
  ~CefMessageRouterBrowserSide() override {}
};

}  // namespace client_zell

#endif  // CEF_JSAPI_BROWSER_CEF_MESSAGE_ROUTER_BROWSER_SIDE_H_
