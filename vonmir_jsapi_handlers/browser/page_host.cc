/*
 * Keeps one process-wide lookup function behind a mutex and uses it to carry events and calls from
 * any thread to the view of a browser. The two posting functions only queue a task; the host is
 * searched for when that task runs on the UI thread, so a lookup installed in between is the one
 * used.
 */
#include "vonmir_jsapi_handlers/browser/page_host.h"

#include <mutex>
#include <utility>

#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace client_zell {
namespace jsapi_handler {

namespace {

std::mutex& LookupMutex() {
  static std::mutex mutex;
  return mutex;
}

PageHostLookup& Lookup() {
  static PageHostLookup lookup;
  return lookup;
}

}  // namespace

CefRefPtr<PageHost> FindPageHost(int browser_id) {
  PageHostLookup lookup;
  {
    // The lock covers only the copy. The lookup runs after its release, so it may itself call into
    // these functions without deadlocking on the non-recursive mutex.
    std::lock_guard<std::mutex> lock(LookupMutex());
    lookup = Lookup();
  }
  return lookup ? lookup(browser_id) : nullptr;
}

void SetPageHostLookup(PageHostLookup lookup) {
  std::lock_guard<std::mutex> lock(LookupMutex());
  Lookup() = std::move(lookup);
}

void PostPageHostEvent(CefRefPtr<CefBrowser> browser, const std::string& event_name,
                       CefRefPtr<CefDictionaryValue> params) {
  if (!browser)
    return;
  CefPostTask(TID_UI, [browser, event_name, params] {
    if (CefRefPtr<PageHost> host = FindPageHost(browser->GetIdentifier()))
      host->OnHandlerEvent(event_name, params);
  });
}

void PostPageHostCall(CefRefPtr<CefBrowser> browser, const std::string& call_name, CefRefPtr<CefDictionaryValue> params,
                      PageHost::Reply reply) {
  if (!browser)
    return;
  // The captures are copies, since the caller's strings and reply may be gone when the task runs.
  CefPostTask(TID_UI, [browser, call_name, params, reply] {
    if (CefRefPtr<PageHost> host = FindPageHost(browser->GetIdentifier()))
      host->OnCall(call_name, params, reply);
  });
}

}  // namespace jsapi_handler
}  // namespace client_zell
