/*
 * Adjusts the browser process's command line and relays its lifecycle callbacks to delegates
 * gathered at construction. Default switches are added before the delegates see the command line,
 * so they work on the adjusted result. Message pump requests bypass the delegates and go to the
 * external pump or, failing that, to a stored callback.
 */
#include "cefclient/shared/browser/client_app_browser.h"

#include "base/logging.h"
#include "cefclient/browser/client_browser.h"
#include "cefclient/browser/client_ime_handler_gtk.h"
#include "cefclient/shared/browser/main_message_loop_external_pump.h"
#include "cefclient/shared/common/client_switches.h"

namespace client_zell {

// Filled here because the callbacks below loop over delegates_ without checking it; with an empty
// set they would notify nobody.
ClientAppBrowser::ClientAppBrowser() {
  CreateDelegates(delegates_);
}

// static
void ClientAppBrowser::CreateDelegates(DelegateSet& delegates) {
  browser::CreateDelegates(delegates);
}

// static
CefRefPtr<CefPrintHandler> ClientAppBrowser::CreatePrintHandler() {
  // Null means no print handler is supplied, and OnContextInitialized stores that null.
  return nullptr;
}

// static
CefRefPtr<CefImeHandler> ClientAppBrowser::CreateImeHandler() {
  return new client::ClientImeHandlerGtk();
}

void ClientAppBrowser::OnBeforeCommandLineProcessing(const CefString& process_type,
                                                     CefRefPtr<CefCommandLine> command_line) {
  // Sub-processes get their switches from the browser process already.
  if (!process_type.empty())
    return;

  // Off-screen rendering draws in software unless the GPU is asked for.
  if (command_line->HasSwitch(client::switches::kOffScreenRenderingEnabled) &&
      !command_line->HasSwitch(client::switches::kSharedTextureEnabled) &&
      !command_line->HasSwitch(client::switches::kEnableGPU)) {
    // Off-screen rendering alone gets both switches; adding either the shared texture or the
    // enable GPU switch leaves the command line as it was here.
    command_line->AppendSwitch("disable-gpu");
    command_line->AppendSwitch("disable-gpu-compositing");
  }

  // A top-chrome-md value already on the command line is kept; the default only fills its absence.
  if (command_line->HasSwitch(client::switches::kUseViews) && !command_line->HasSwitch("top-chrome-md"))
    command_line->AppendSwitchWithValue("top-chrome-md", "non-material");

  // Without a cache directory there is nowhere to keep compiled shaders.
  if (!command_line->HasSwitch(client::switches::kCachePath) &&
      !command_line->HasSwitch("disable-gpu-shader-disk-cache")) {
    command_line->AppendSwitch("disable-gpu-shader-disk-cache");
  }

  // Media and speech input for pages. Camera and microphone stay behind the runtime's permission prompt
  // rather than being granted to every page.
  command_line->AppendSwitchWithValue("enable-media-stream", "1");
  command_line->AppendSwitchWithValue("enable-system-flash", "1");
  command_line->AppendSwitchWithValue("enable-speech-input", "1");

  for (const auto& delegate : delegates_)
    delegate->OnBeforeCommandLineProcessing(this, command_line);

  // Read back after the delegates have run, so the log also reflects switches they added or that
  // were passed at launch.
  LOG(INFO) << "GPU switches handled: disable-gpu " << command_line->HasSwitch("disable-gpu")
            << ", disable-gpu-compositing " << command_line->HasSwitch("disable-gpu-compositing");
}

void ClientAppBrowser::OnContextInitialized() {
  // Assigned before the loop, so print_handler_ is set by the time delegates are notified.
  print_handler_ = CreatePrintHandler();
  for (const auto& delegate : delegates_)
    delegate->OnContextInitialized(this);
}

void ClientAppBrowser::OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) {
  for (const auto& delegate : delegates_)
    delegate->OnBeforeChildProcessLaunch(this, command_line);
}

void ClientAppBrowser::OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) {
  // The delegates share one list, so an entry written by one can be replaced by a later one using
  // the same index.
  for (const auto& delegate : delegates_)
    delegate->OnRenderProcessThreadCreated(this, extra_info);
}

// Nothing is cached: each call returns a new handler, so state is not carried over between calls.
CefRefPtr<CefImeHandler> ClientAppBrowser::GetImeHandler() {
  return CreateImeHandler();
}

// The callback is used only when no external pump exists, so a request is never scheduled twice.
// With neither present it is dropped.
void ClientAppBrowser::OnScheduleMessagePumpWork(int64_t delay_ms) {
  client::MainMessageLoopExternalPump* pump = client::MainMessageLoopExternalPump::Get();
  if (pump)
    pump->OnScheduleMessagePumpWork(delay_ms);
  else if (schedule_pump_work_)
    schedule_pump_work_(delay_ms);
}

}  // namespace client_zell
