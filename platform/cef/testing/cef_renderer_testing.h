// Test controls of the in-process render process and the page DOM of its main frames. Only tests include
// this. Each runs its work on the render thread and waits for it, together with the render-thread tasks that
// work posted (a posted message dispatch, for one); call them from any thread but the render thread.
#ifndef CEF_TESTING_CEF_RENDERER_TESTING_H_
#define CEF_TESTING_CEF_RENDERER_TESTING_H_

#include <cstdint>
#include <functional>
#include <string>

#include "include/cef_browser.h"

namespace cef_testing {

// Runs `work` on the render thread and waits for it.
void RunOnRenderer(const std::function<void()>& work);

// The pages' clock, in milliseconds since the epoch, that Date.now answers and timers run by.
double ScriptClockNow();
// Moves the clock on by `ms`: every timer that falls due meanwhile runs at its due time, earliest first, so
// that a 50 ms interval runs exactly n times when the clock moves n x 50 ms. A timer of delay 0 runs at the
// next advance, which may be of 0 ms.
void AdvanceScriptClock(int64_t ms);

// A cancelable, bubbling "keydown" (`keyIdentifier` left out when empty, `keyCode`) at a new element of `tag`
// in the main page of `browser` (its body for "body"): whether the page prevented its default. False when the
// page has no script context.
bool DispatchKeyDown(CefRefPtr<CefBrowser> browser, const std::string& tag, const std::string& key_identifier,
                     int key_code);

}  // namespace cef_testing

#endif  // CEF_TESTING_CEF_RENDERER_TESTING_H_
