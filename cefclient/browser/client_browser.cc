/*
 * Hooks two moments of browser-process start-up: before the runtime reads its command line it may
 * switch touch events on, and once the context is ready it sets the crash keys and loads a
 * certificate revocation file. Both steps depend on configuration and do nothing when it is
 * absent. The delegate keeps no state between them.
 */
#include "cefclient/browser/client_browser.h"

#include "cefclient/browser/main_context.h"
#include "cefclient/shared/common/client_switches.h"
#include "include/cef_command_line.h"
#include "include/cef_crash_util.h"
#include "include/cef_file_util.h"

namespace client_zell {
namespace browser {

namespace {

class ClientBrowserDelegate : public ClientAppBrowser::Delegate {
 public:
  ClientBrowserDelegate() = default;

  void OnBeforeCommandLineProcessing(CefRefPtr<ClientAppBrowser> app, CefRefPtr<CefCommandLine> command_line) override {
    // Without a main context the command line stays as it is. A switch appended after this hook
    // would come too late for the runtime to read.
    MainContext* context = MainContext::Get();
    if (context && context->TouchEventsEnabled())
      command_line->AppendSwitchWithValue("touch-events", "enabled");
  }

  void OnContextInitialized(CefRefPtr<ClientAppBrowser> app) override {
    if (CefCrashReportingEnabled()) {
      // Fixed keys that show up in every crash report, to check that reports carry them.
      CefSetCrashKeyValue("testkey_small1", "value1_small_browser");
      CefSetCrashKeyValue("testkey_small2", "value2_small_browser");
      CefSetCrashKeyValue("testkey_medium1", "value1_medium_browser");
      CefSetCrashKeyValue("testkey_medium2", "value2_medium_browser");
      CefSetCrashKeyValue("testkey_large1", "value1_large_browser");
      CefSetCrashKeyValue("testkey_large2", "value2_large_browser");
    }

    // An absent switch gives an empty path, and then nothing is loaded. The load has to wait for
    // this hook because it needs an initialized context.
    const std::string crl_sets_path =
        CefCommandLine::GetGlobalCommandLine()->GetSwitchValue(client::switches::kCRLSetsPath);
    if (!crl_sets_path.empty())
      CefLoadCRLSetsFile(crl_sets_path);
  }

 private:
  IMPLEMENT_REFCOUNTING(ClientBrowserDelegate);
  ClientBrowserDelegate(const ClientBrowserDelegate&) = delete;
  ClientBrowserDelegate& operator=(const ClientBrowserDelegate&) = delete;
};

}  // namespace

void CreateDelegates(ClientAppBrowser::DelegateSet& delegates) {
  // Each call inserts a new object, so a second call on the same set would run the start-up steps
  // twice.
  delegates.insert(new ClientBrowserDelegate());
}

}  // namespace browser
}  // namespace client_zell
