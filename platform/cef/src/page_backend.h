// Where page loads go: the browser model decides when to load and tells the client; a backend fetches what a
// request names. The in-process backend serves requests through the client's resource callbacks and the
// scheme factories on the IO thread; another backend can take its place without any change to client code.
#ifndef CEF_SRC_PAGE_BACKEND_H_
#define CEF_SRC_PAGE_BACKEND_H_

#include <functional>
#include <memory>
#include <string>

#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_request.h"

namespace cef_internal {

struct PageLoadResult {
  bool ok = false;
  cef_errorcode_t error = ERR_NONE;
  int status = 0;
  std::string url;  // after redirects
  std::string mime_type;
  std::string body;
};

class PageBackend {
 public:
  virtual ~PageBackend() = default;
  // Fetches what `request` names for `frame`; `done` runs once, on any thread.
  virtual void Load(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefClient> client,
                    CefRefPtr<CefRequest> request, std::function<void(const PageLoadResult&)> done) = 0;
  // The browser's window when the backend shows pages itself, else 0 (the model makes its own); UI thread.
  virtual CefWindowHandle CreateWindow(CefRefPtr<CefBrowser> browser, const CefWindowInfo& window_info) { return 0; }
  // The browser closed or was forgotten; UI thread.
  virtual void BrowserClosed(int browser_id) {}
  // Script the client runs in a browser-side frame, after the model has run it in its own context.
  virtual void ExecuteJavaScript(CefRefPtr<CefFrame> frame, const std::string& code) {}
};

std::unique_ptr<PageBackend> CreateInProcessBackend();
// The backend the setting VONMIR_WEB_BACKEND chooses: "webengine" loads the Qt WebEngine backend when the first
// browser window is about to show a page; anything else keeps the in-process one.
std::shared_ptr<PageBackend> CreateChosenBackend();
// Replaces the process's backend; before the first browser.
void SetPageBackend(std::shared_ptr<PageBackend> backend);

}  // namespace cef_internal

#endif  // CEF_SRC_PAGE_BACKEND_H_
