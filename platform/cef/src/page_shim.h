// The small page DOM of a main-frame context: `window` as the global with `name` and `postMessage`, events
// with capture and bubbling, MessageEvent, "DOMContentLoaded", timers and Date.now on a clock that only tests
// move, and `console` routed to the browser's display handler. Render thread only.
#ifndef CEF_SRC_PAGE_SHIM_H_
#define CEF_SRC_PAGE_SHIM_H_

#include <string>

#include "include/cef_frame.h"
#include "include/cef_v8.h"

namespace cef_internal {
namespace page_shim {

// Runs the shim first in `context`, a fresh main-frame context of browser `browser_id`; returns the hooks the
// render process drives it by, or null when it did not run.
CefRefPtr<CefV8Value> Install(CefRefPtr<CefV8Context> context, int browser_id, CefRefPtr<CefFrame> frame);
// "DOMContentLoaded" on the document, bubbling to the window.
void DispatchLoaded(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> hooks);
// The due time of the context's next timer, or a negative number for none.
double NextDue(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> hooks);
// Runs the context's earliest timer; the clock stands at its due time.
void RunNext(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> hooks);
// A cancelable, bubbling "keydown" at a new element of `tag` (the body for "body"); whether it was prevented.
bool KeyDown(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> hooks, const std::string& tag,
             const std::string& key_identifier, int key_code);

// The pages' clock in milliseconds since the epoch: the wall clock when the process first asked, then moved
// only by SetNow.
double Now();
void SetNow(double now_ms);

// "scheme://host[:port]" of `url` (without the scheme's default port); "null" for files and what has no host.
std::string OriginOf(const std::string& url);

}  // namespace page_shim
}  // namespace cef_internal

#endif  // CEF_SRC_PAGE_SHIM_H_
