// The browser process's application object: its switches, its context set-up and the pump requests.
#ifndef CEFCLIENT_SHARED_BROWSER_CLIENT_APP_BROWSER_H_
#define CEFCLIENT_SHARED_BROWSER_CLIENT_APP_BROWSER_H_

#include <cstdint>
#include <set>

#include "cefclient/shared/common/client_app.h"

namespace client_zell {

class ClientAppBrowser : public client::ClientApp, public CefBrowserProcessHandler {
 public:
  // Passes the browser-process callbacks on; each does nothing by default.
  class Delegate : public virtual CefBaseRefCounted {
   public:
    virtual void OnBeforeCommandLineProcessing(CefRefPtr<ClientAppBrowser> app,
                                               CefRefPtr<CefCommandLine> command_line) {}
    virtual void OnContextInitialized(CefRefPtr<ClientAppBrowser> app) {}
    virtual void OnBeforeChildProcessLaunch(CefRefPtr<ClientAppBrowser> app, CefRefPtr<CefCommandLine> command_line) {}
    virtual void OnRenderProcessThreadCreated(CefRefPtr<ClientAppBrowser> app, CefRefPtr<CefListValue> extra_info) {}
  };

  typedef std::set<CefRefPtr<Delegate>, client::RefAddressLess<Delegate>> DelegateSet;

  ClientAppBrowser();

  // The pump that the runtime's work requests go to when the process has no external-pump loop of its own:
  // the Qt application's, called on any thread. Set before the runtime starts.
  using SchedulePumpWork = void (*)(int64_t delay_ms);
  void SetSchedulePumpWork(SchedulePumpWork schedule) { schedule_pump_work_ = schedule; }

 private:
  static void CreateDelegates(DelegateSet& delegates);
  static CefRefPtr<CefPrintHandler> CreatePrintHandler();
  static CefRefPtr<CefImeHandler> CreateImeHandler();

  // CefApp:
  void OnBeforeCommandLineProcessing(const CefString& process_type, CefRefPtr<CefCommandLine> command_line) override;
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }

  // CefBrowserProcessHandler:
  void OnContextInitialized() override;
  void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) override;
  void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) override;
  CefRefPtr<CefPrintHandler> GetPrintHandler() override { return print_handler_; }
  CefRefPtr<CefImeHandler> GetImeHandler() override;
  void OnScheduleMessagePumpWork(int64_t delay_ms) override;

  DelegateSet delegates_;
  CefRefPtr<CefPrintHandler> print_handler_;
  SchedulePumpWork schedule_pump_work_ = nullptr;

  IMPLEMENT_REFCOUNTING(ClientAppBrowser);
  ClientAppBrowser(const ClientAppBrowser&) = delete;
  ClientAppBrowser& operator=(const ClientAppBrowser&) = delete;
};

}  // namespace client_zell

#endif  // CEFCLIENT_SHARED_BROWSER_CLIENT_APP_BROWSER_H_
