// Test controls of the runtime's X11 side. Only tests include this.
#ifndef CEF_TESTING_CEF_X11_TESTING_H_
#define CEF_TESTING_CEF_X11_TESTING_H_

#include <string>
#include <vector>

#include "include/cef_browser.h"
#include "include/cef_ime_handler.h"
#include "include/cef_xkey_event.h"

namespace cef_testing {

// Records handed to CefDispatchXKeyEvent since the last call, oldest first, as read-only copies.
std::vector<CefRefPtr<CefXKeyEvent>> TakeDispatchedXKeyEvents();

// What a browser's input method told the runtime since the last call: "PreeditStart", "PreeditEnd",
// "PreeditChanged <text>", "Commit <text>" (texts in UTF-8).
std::vector<std::string> TakeImeEvents(CefRefPtr<CefBrowser> browser);

// The input-method handler the runtime got for a browser, or null.
CefRefPtr<CefImeHandler> GetImeHandler(CefRefPtr<CefBrowser> browser);

// Takes an X key event down the raw-key road of `browser`, as one read from its window would; true when the
// input method or the client's pre-key handler consumed it. UI thread.
bool FireXKeyEvent(CefRefPtr<CefBrowser> browser, XEvent* event);

// An input-method callback that records its calls as TakeImeEvents words them.
class RecordingImeCallback : public CefImeCallback {
 public:
  void Commit(const CefString& text) override { events.push_back("Commit " + text.ToString()); }
  void PreeditChanged(const CefString& text) override { events.push_back("PreeditChanged " + text.ToString()); }
  void PreeditEnd() override { events.push_back("PreeditEnd"); }
  void PreeditStart() override { events.push_back("PreeditStart"); }

  std::vector<std::string> events;

 private:
  IMPLEMENT_REFCOUNTING(RecordingImeCallback);
};

}  // namespace cef_testing

#endif  // CEF_TESTING_CEF_X11_TESTING_H_
