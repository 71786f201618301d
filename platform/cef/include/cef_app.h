// The runtime's entry points and the application object the client gives it.
//
// The stand-in runs in one process: CefExecuteProcess never starts a sub-process, the render process runs on
// its own thread TID_RENDERER (see cef_render_process_handler.h), and pages are not rendered: what a page's URL serves
// becomes its document, which tests read back (platform/cef/testing/cef_browser_testing.h).
#ifndef CEF_INCLUDE_CEF_APP_H_
#define CEF_INCLUDE_CEF_APP_H_

#include "include/cef_base.h"
#include "include/cef_browser_process_handler.h"
#include "include/cef_command_line.h"
#include "include/cef_render_process_handler.h"
#include "include/cef_scheme.h"
#include "include/internal/cef_linux.h"

// Declared for the app's getter; the stand-in loads no resource bundles.
class CefResourceBundleHandler : public virtual CefBaseRefCounted {};

class CefApp : public virtual CefBaseRefCounted {
 public:
  // `process_type` is empty in the browser process, where CefInitialize calls it before anything else; the
  // switches it adds are part of the global command line.
  virtual void OnBeforeCommandLineProcessing(const CefString& process_type, CefRefPtr<CefCommandLine> command_line) {}
  // Every process, once: CefExecuteProcess of a sub-process and CefInitialize of the browser process.
  virtual void OnRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar) {}
  virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
  virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// Asks for high-DPI support; the runtime does so only on Windows, so this does nothing here.
void CefEnableHighDPISupport();

// -1 in the browser process (no "type" switch). With a "type" switch it registers the app's custom schemes and
// returns 0 at once: the stand-in starts no sub-process, so nothing else ever runs there.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, void* windows_sandbox_info);

// On the UI thread. Builds the global command line (the app's OnBeforeCommandLineProcessing first), registers
// the custom schemes, records the settings, posts OnContextInitialized to the UI thread and starts the render
// process for the app's render process handler (TID_RENDERER). False when the runtime is already running.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void* windows_sandbox_info);
// On the UI thread: forgets the browsers (without callbacks), scheme factories, request contexts, recorded crash
// keys and the global command line, so that the runtime can be initialised again. Task threads keep running.
void CefShutdown();

// Runs, on the calling thread, the UI-thread tasks that are runnable when it is called; tasks they post wait
// for the next call. Must be called on the UI thread (the application's main thread); elsewhere it does
// nothing.
void CefDoMessageLoopWork();
// Runs UI-thread tasks until CefQuitMessageLoop; on the UI thread only.
void CefRunMessageLoop();
// Callable from any thread; a CefRunMessageLoop that is running returns after its current task.
void CefQuitMessageLoop();

#endif  // CEF_INCLUDE_CEF_APP_H_
