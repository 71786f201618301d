// The view that hosts a page, as the handler families reach it: named one-way events and named calls with an
// answer. The web runtime host installs the lookup that finds its page widget by browser id; until it does, and
// for a browser without one, there is no host. Tests install recording hosts.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_PAGE_HOST_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_PAGE_HOST_H_

#include <functional>
#include <string>

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_values.h"

namespace client_zell {
namespace jsapi_handler {

class PageHost : public virtual CefBaseRefCounted {
 public:
  using Reply = std::function<void(CefRefPtr<CefDictionaryValue>)>;

  // UI thread. A view that does not serve the name ignores it; `params` may be null.
  virtual void OnHandlerEvent(const std::string& event_name, CefRefPtr<CefDictionaryValue> params) = 0;
  // UI thread. The view answers through `reply`, or never when it does not serve the name.
  virtual void OnCall(const std::string& call_name, CefRefPtr<CefDictionaryValue> params, Reply reply) = 0;
};

using PageHostLookup = std::function<CefRefPtr<PageHost>(int browser_id)>;

// UI thread; null when the browser has no host.
CefRefPtr<PageHost> FindPageHost(int browser_id);
// Any thread; an empty lookup finds no host.
void SetPageHostLookup(PageHostLookup lookup);

// Any thread. A task on the UI thread, holding the browser until it runs, finds the browser's host then and sends
// it the event; a browser without a host by then (or no browser) drops it. The one way the families reach the
// view hosting their page.
void PostPageHostEvent(CefRefPtr<CefBrowser> browser, const std::string& event_name,
                       CefRefPtr<CefDictionaryValue> params);
// Any thread. As PostPageHostEvent for a call; a browser without a host by then is never answered.
void PostPageHostCall(CefRefPtr<CefBrowser> browser, const std::string& call_name, CefRefPtr<CefDictionaryValue> params,
                      PageHost::Reply reply);

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_PAGE_HOST_H_
