#ifndef CEF_INCLUDE_CEF_BROWSER_PROCESS_HANDLER_H_
#define CEF_INCLUDE_CEF_BROWSER_PROCESS_HANDLER_H_

#include <cstdint>

#include "include/cef_base.h"
#include "include/cef_command_line.h"
#include "include/cef_ime_handler.h"
#include "include/cef_print_handler.h"
#include "include/cef_values.h"

// The browser process's callbacks, in the slot order of this runtime build (GetImeHandler is its own).
class CefBrowserProcessHandler : public virtual CefBaseRefCounted {
 public:
  // UI thread, in a task posted by CefInitialize.
  virtual void OnContextInitialized() {}
  // Never called by the stand-in, which starts no child process.
  virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) {}
  virtual void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) {}
  virtual CefRefPtr<CefPrintHandler> GetPrintHandler() { return nullptr; }
  virtual CefRefPtr<CefImeHandler> GetImeHandler() { return nullptr; }
  // With an external message pump: called on the posting thread each time work is posted to the UI thread;
  // `delay_ms` is 0 for work that is due now.
  virtual void OnScheduleMessagePumpWork(int64_t delay_ms) {}
};

#endif  // CEF_INCLUDE_CEF_BROWSER_PROCESS_HANDLER_H_
