// The in-process render process. It runs on TID_RENDERER and keeps its own browser and frame objects, with the
// browser side's ids, so that no renderer callback ever sees a browser-side object. The browser model tells it
// what happened through the functions below, from any thread; each posts to the render thread, whose FIFO order
// keeps creation, loads, messages and close in the order they were told.
#ifndef CEF_SRC_RENDERER_H_
#define CEF_SRC_RENDERER_H_

#include <cstdint>
#include <functional>
#include <string>

#include "include/cef_app.h"
#include "include/cef_process_message.h"
#include "include/cef_v8.h"
#include "include/cef_values.h"

namespace cef_internal {
namespace renderer {

// A render process for `app`: OnRenderThreadCreated, then OnWebKitInitialized, before anything else it is told.
// Browsers and contexts of an earlier app are forgotten without callbacks.
void Start(CefRefPtr<CefApp> app);
// Forgets the handler, browsers and contexts without callbacks (runtime shutdown), and returns once the render
// thread has done so and run what was queued before.
void Stop();

void BrowserCreated(int browser_id, int64_t main_frame_id, CefRefPtr<CefDictionaryValue> extra_info);
void FrameAdded(int browser_id, int64_t frame_id, const std::string& name);
// A frame's new document: its contexts (the main frame's takes its sub-frames' along) are released and made anew.
void DocumentCommitted(int browser_id, int64_t frame_id, const std::string& url);
// Releases the browser's contexts, then OnBrowserDestroyed.
void BrowserClosed(int browser_id);
// `message` is already the sender's copy.
void DeliverMessage(int browser_id, int64_t frame_id, CefRefPtr<CefProcessMessage> message);
void ExecuteJavaScript(int browser_id, int64_t frame_id, const std::string& code, const std::string& script_url,
                       int start_line);
// Runs `work` on the render thread with the browser's main-frame context, null when it has none (another page
// backend runs client calls there).
void WithMainContext(int browser_id, std::function<void(CefRefPtr<CefV8Context>)> work);
// `editable` null for no focused node.
void FocusedNodeChanged(int browser_id, int64_t frame_id, const bool* editable);

// Test controls, on the render thread. Moves the pages' clock on by `ms`, running every timer that falls due
// meanwhile at its due time, earliest first across the pages.
void AdvanceClock(int64_t ms);
// A "keydown" at a new `tag` element of the browser's main page; whether the page prevented its default.
bool KeyDown(int browser_id, const std::string& tag, const std::string& key_identifier, int key_code);

}  // namespace renderer
}  // namespace cef_internal

#endif  // CEF_SRC_RENDERER_H_
