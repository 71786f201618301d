// The page host through which the open-platform service reaches a page: page events to the page, named calls
// and one-way events to the view that hosts it. Found by browser id on the UI thread; null once the page has
// closed. By default it is the web runtime host's registered widget of the browser
// (client_zell::CefWidget::GetForBrowser).
#ifndef BIZ_SCHEME_OPEN_SERVICE_OPEN_PAGE_HOST_H_
#define BIZ_SCHEME_OPEN_SERVICE_OPEN_PAGE_HOST_H_

#include <functional>
#include <string>

#include "include/cef_base.h"
#include "include/cef_values.h"

namespace biz {

class OpenPageHost : public virtual CefBaseRefCounted {
 public:
  using Reply = std::function<void(CefRefPtr<CefDictionaryValue>)>;

  // UI thread. One page event, its arguments as the page's listener receives them after the name.
  virtual void FireJsEvent(const std::string& event_name, CefRefPtr<CefListValue> arguments) = 0;
  // UI thread. The view answers through `reply`, with null when it has no answer; a view may never answer.
  virtual void OnCall(const std::string& call_name, CefRefPtr<CefDictionaryValue> params, Reply reply) = 0;
  // UI thread. A one-way event to the view; views that do not serve it ignore it.
  virtual void OnHandlerEvent(const std::string& event_name, CefRefPtr<CefDictionaryValue> params) = 0;
};

using OpenPageHostLookup = std::function<CefRefPtr<OpenPageHost>(int browser_id)>;

// UI thread.
CefRefPtr<OpenPageHost> FindOpenPageHost(int browser_id);

// Replaces the lookup; an empty one restores the default. Tests put recording hosts in its place.
void SetOpenPageHostLookup(OpenPageHostLookup lookup);

}  // namespace biz

#endif  // BIZ_SCHEME_OPEN_SERVICE_OPEN_PAGE_HOST_H_
