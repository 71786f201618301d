// Test controls of the runtime's browser model: what a real runtime would do on its own (a page changing its
// title, a key press, a certificate error, a renderer crash...) made to happen, and what the runtime only
// records read back. Only tests include this.
//
// The Fire functions call the client's handler on the thread the runtime would use and return what it
// answered. UI-thread ones must be called on the UI thread; IO-thread ones may be called from any thread but
// the IO thread and wait for the handler. A callback object handed to the handler records its answer in the
// returned Answer, also when it answers later.
#ifndef CEF_TESTING_CEF_BROWSER_TESTING_H_
#define CEF_TESTING_CEF_BROWSER_TESTING_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_x509_certificate.h"

namespace cef_testing {

// What a handler answered, and what its callback object was told.
struct Answer {
  std::mutex mutex;
  bool handled = false;  // the handler's return value
  int calls = 0;         // how often the callback was answered
  bool allowed = false;  // Continue(true)
  bool cancelled = false;
  std::string first;   // user name, download path, selected certificate's display name
  std::string second;  // password
  bool show_dialog = false;
  uint32_t media = 0;  // media kinds granted (cef_media_access_permission_types_t bits)

  bool answered() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls > 0;
  }
};

// Replaces the app whose render process handler the render thread calls (at first the one CefInitialize was
// given): OnRenderThreadCreated and OnWebKitInitialized have run on the render thread when it returns. Any
// thread but the render thread.
void SetRendererApp(CefRefPtr<CefApp> app);

// The page a frame holds: the bytes its URL served, and their MIME type.
std::string GetDocument(CefRefPtr<CefFrame> frame);
std::string GetDocumentMimeType(CefRefPtr<CefFrame> frame);
// Scripts ExecuteJavaScript was given since the last call.
std::vector<std::string> TakeExecutedScripts(CefRefPtr<CefFrame> frame);
// A sub-frame of the main frame, with a new id; null once the browser is closed.
CefRefPtr<CefFrame> AddSubFrame(CefRefPtr<CefBrowser> browser, const std::string& name);
CefRefPtr<CefBrowser> FindBrowser(int browser_id);
size_t BrowserCount();

// UI thread.
void FireTitleChange(CefRefPtr<CefBrowser> browser, const std::string& title);
bool FireConsoleMessage(CefRefPtr<CefBrowser> browser, cef_log_severity_t level, const std::string& message,
                        const std::string& source, int line);
void FireFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen);
bool FireAutoResize(CefRefPtr<CefBrowser> browser, const CefSize& new_size);
void FireFaviconURLChange(CefRefPtr<CefBrowser> browser, const std::vector<std::string>& icon_urls);
// OnSetFocus, then OnGotFocus unless refused; true when refused.
bool FireSetFocus(CefRefPtr<CefBrowser> browser, cef_focus_source_t source);
void FireTakeFocus(CefRefPtr<CefBrowser> browser, bool next);
// OnPreKeyEvent, then OnKeyEvent unless consumed; true when consumed.
bool FireKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event,
                  bool* is_keyboard_shortcut);
// A page's window.open: OnBeforePopup; true when cancelled.
bool FirePopup(CefRefPtr<CefBrowser> browser, const std::string& target_url, bool user_gesture);
// A middle- or ctrl-click on a link: OnOpenURLFromTab, then, when not cancelled, as a popup. True when
// cancelled at either step.
bool FireCtrlClick(CefRefPtr<CefBrowser> browser, const std::string& target_url,
                   cef_window_open_disposition_t disposition = WOD_NEW_BACKGROUND_TAB);
void FireRendererCrash(CefRefPtr<CefBrowser> browser, cef_termination_status_t status = TS_PROCESS_CRASHED);
std::shared_ptr<Answer> FireCertificateError(CefRefPtr<CefBrowser> browser, cef_errorcode_t error,
                                             const std::string& url);
// Certificates offered by their subjects' display names.
std::shared_ptr<Answer> FireSelectClientCertificate(CefRefPtr<CefBrowser> browser, bool is_proxy,
                                                    const std::string& host, int port,
                                                    const std::vector<std::string>& subjects);
std::shared_ptr<Answer> FireDownload(CefRefPtr<CefBrowser> browser, const std::string& url,
                                     const std::string& suggested_name);
bool FireDragEnter(CefRefPtr<CefBrowser> browser, const std::string& link_url, cef_drag_operations_mask_t mask);
// A page of `origin` in `frame` asks for camera, microphone or screen (`kinds`): the client's permission
// handler answers. Without a handler, or when it returns false, nothing is granted (`handled` false, the
// callback untouched); what the handler grants is cut to what was asked for.
std::shared_ptr<Answer> FireMediaAccessRequest(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                               const std::string& origin, uint32_t kinds);
void FireDraggableRegions(CefRefPtr<CefBrowser> browser, const std::vector<CefDraggableRegion>& regions);
// The renderer side's focus change in `frame` (browser-side objects: the handler gets the render side's), on
// the render thread, waited for; `editable` null for no focused node. Any thread but the render thread.
void FireFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const bool* editable);

// IO thread, waited for.
std::shared_ptr<Answer> FireAuth(CefRefPtr<CefBrowser> browser, const std::string& origin_url, bool is_proxy,
                                 const std::string& host, int port, const std::string& realm,
                                 const std::string& scheme);
std::shared_ptr<Answer> FireQuotaRequest(CefRefPtr<CefBrowser> browser, const std::string& origin_url,
                                         int64_t new_size);
// OnProtocolExecution for `url`; whether the handler let the operating system open it.
bool FireProtocolExecution(CefRefPtr<CefBrowser> browser, const std::string& url);

CefRefPtr<CefX509Certificate> CreateCertificate(const std::string& subject_display_name);

// What the runtime only records.
void SetCrashReportingEnabled(bool enabled);
std::vector<std::pair<std::string, std::string>> GetCrashKeys();
std::vector<std::string> GetCRLSetsFiles();
std::vector<std::string> GetWidevineCdmPaths();
std::vector<std::pair<std::string, int>> GetCustomSchemes();
// Forgets the crash keys, CRL sets files and CDM paths, as a shutdown does; for a test that recorded them
// without starting the runtime.
void ClearRecords();
// "id method params-as-JSON" per ExecuteDevToolsMethod call, in order.
std::vector<std::string> GetDevToolsCalls(CefRefPtr<CefBrowser> browser);
bool IsAutoResizeEnabled(CefRefPtr<CefBrowser> browser);
CefSettings GetSettings();
// How often CefDoMessageLoopWork ran on the UI thread.
uint64_t MessageLoopWorkRuns();
// Gives a browser an extension, as one loaded into its context would.
void SetBrowserExtension(CefRefPtr<CefBrowser> browser, CefRefPtr<CefExtension> extension);

}  // namespace cef_testing

#endif  // CEF_TESTING_CEF_BROWSER_TESTING_H_
