#ifndef CEF_INCLUDE_CEF_FRAME_H_
#define CEF_INCLUDE_CEF_FRAME_H_

#include <cstdint>

#include "include/cef_base.h"
#include "include/cef_process_message.h"
#include "include/cef_v8.h"

class CefBrowser;

// A frame of a browser: the main frame, or a sub-frame (in the stand-in, added by tests). Methods may be
// called on any thread unless noted.
class CefFrame : public virtual CefBaseRefCounted {
 public:
  // False once its browser has closed.
  virtual bool IsValid() = 0;
  virtual bool IsMain() = 0;
  virtual bool IsFocused() = 0;
  virtual CefString GetName() = 0;
  // Unique in the process, from 1; stays the same for the frame's life.
  virtual int64_t GetIdentifier() = 0;
  virtual CefRefPtr<CefFrame> GetParent() = 0;
  virtual CefString GetURL() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // Navigates this frame; asynchronous.
  virtual void LoadURL(const CefString& url) = 0;
  // Runs `code` in the frame's script context on the render thread (posted there from elsewhere); a browser-side
  // frame's call is also recorded for tests.
  virtual void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) = 0;
  // Sends a deep copy of `message` to the other side; it arrives in a posted task, never inside this call:
  // PID_RENDERER on the render thread, PID_BROWSER on the UI thread.
  virtual void SendProcessMessage(cef_process_id_t target_process, CefRefPtr<CefProcessMessage> message) = 0;
  // The frame's current script context: render-side frames, on the render thread only; null elsewhere.
  virtual CefRefPtr<CefV8Context> GetV8Context() = 0;
};

#endif  // CEF_INCLUDE_CEF_FRAME_H_
