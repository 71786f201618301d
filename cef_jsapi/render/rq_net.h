// The page's network rpc, `vonmir.net.rpc(text, params, text, callback)`: each request gets a fresh id and goes
// to the browser process as "ClientRenderer.NetAction"; an "rpc_result" answer with that id calls the callback
// once. One channel per browser and main frame. Render thread only.
#ifndef CEF_JSAPI_RENDER_RQ_NET_H_
#define CEF_JSAPI_RENDER_RQ_NET_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_v8.h"
#include "include/cef_values.h"

namespace rqnet_addon {

extern const char kNetAction[];

// The monotonic clock in microseconds.
int64_t TickCount();

struct NetHandlerFunc {
  CefRefPtr<CefV8Context> context_;
  CefRefPtr<CefV8Value> function_;
};

class RqNet {
 public:
  RqNet(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) : browser_(browser), frame_(frame) {}

  // Bad arguments set `exception` to "Invalid function parameters" and send nothing; `retval` stays unset.
  static void RPC(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                  CefString& exception);
  // An answer's argument list: ("rpc_result", (id, null or code, text, status)).
  static void OnNetAction(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefListValue> arguments);
  // Drops the requests made in `context`, whose callbacks could no longer run.
  static void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefV8Context> context);
  // 32 hexadecimal digits.
  static CefString CreateUniqueUUID();
  // Requests waiting for an answer in the channel of the browser's main frame; for tests and diagnostics.
  static size_t PendingCount(CefRefPtr<CefBrowser> browser);

  void SendNetAction(const CefString& action, CefRefPtr<CefListValue> list);
  void OnRPCResult(CefRefPtr<CefListValue> list);

 private:
  // "<browser id>_<main frame id>".
  static std::string ChannelKey(CefRefPtr<CefBrowser> browser);
  static RqNet* Channel(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);
  static std::map<std::string, std::unique_ptr<RqNet>>& netHandlers();

  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;
  std::map<std::string, std::vector<std::shared_ptr<NetHandlerFunc>>> pending_;
};

}  // namespace rqnet_addon

#endif  // CEF_JSAPI_RENDER_RQ_NET_H_
