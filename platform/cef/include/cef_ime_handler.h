// The input-method handler of this runtime build (not in the stock runtime): the browser-process handler's
// GetImeHandler hands one over for each browser. The runtime calls it on the UI thread.
#ifndef CEF_INCLUDE_CEF_IME_HANDLER_H_
#define CEF_INCLUDE_CEF_IME_HANDLER_H_

#include "include/cef_base.h"
#include "include/internal/cef_linux.h"

// What the input method tells the runtime back: the text to insert and the span of a composition.
class CefImeCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Commit(const CefString& text) = 0;
  virtual void PreeditChanged(const CefString& text) = 0;
  virtual void PreeditEnd() = 0;
  virtual void PreeditStart() = 0;
};

// Implemented by the client. Members of the C-level structure: on_context_created, on_dispatch_key_event,
// on_set_cursor_location, on_set_surrounding_text, on_reset, on_focus, on_blur.
class CefImeHandler : public virtual CefBaseRefCounted {
 public:
  // Once, before any key: `is_simple` asks for a context without the user's input method.
  virtual void OnContextCreated(bool is_simple, CefRefPtr<CefImeCallback> callback) = 0;
  // Each raw key press or release of a browser window, before the runtime's own key handling; true when the
  // input method consumed the key (the runtime then goes no further with it).
  virtual bool OnDispatchKeyEvent(const CefKeyEvent& event, CefEventHandle os_event) = 0;
  // The caret in screen coordinates.
  virtual void OnSetCursorLocation(const CefRect& rect) = 0;
  virtual void OnSetSurroundingText(const CefString& text, const CefRange& range) = 0;
  virtual void OnReset() = 0;
  virtual void OnFocus() = 0;
  virtual void OnBlur() = 0;
};

#endif  // CEF_INCLUDE_CEF_IME_HANDLER_H_
