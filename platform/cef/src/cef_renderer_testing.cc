/*
 * Lets a test run work on the render thread and wait for it, built on task posting and
 * FlushThread. The clock and key helpers go through RunOnRenderer, which must be called from
 * another thread, since flushing the current one returns at once.
 */
#include "platform/cef/testing/cef_renderer_testing.h"

#include "include/wrapper/cef_closure_task.h"
#include "page_shim.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "renderer.h"

namespace cef_testing {

void RunOnRenderer(const std::function<void()>& work) {
  CefPostTask(TID_RENDERER, cef_base::Closure(work));
  FlushThread(TID_RENDERER);
  // What the work posted to the render thread in turn.
  FlushThread(TID_RENDERER);
}

double ScriptClockNow() {
  return cef_internal::page_shim::Now();
}

void AdvanceScriptClock(int64_t ms) {
  RunOnRenderer([ms] { cef_internal::renderer::AdvanceClock(ms); });
}

bool DispatchKeyDown(CefRefPtr<CefBrowser> browser, const std::string& tag, const std::string& key_identifier,
                     int key_code) {
  if (!browser)
    return false;
  const int browser_id = browser->GetIdentifier();
  bool prevented = false;
  // The locals are captured by reference, so this frame must outlive the work.
  RunOnRenderer([&] { prevented = cef_internal::renderer::KeyDown(browser_id, tag, key_identifier, key_code); });
  return prevented;
}

}  // namespace cef_testing
