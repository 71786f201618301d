/*
 * Tells a process its role from the command line and passes the custom schemes to the runtime's
 * registrar. The scheme step sits in this base class because CEF asks every process to register,
 * and the processes must agree on the schemes.
 */
#include "cefclient/shared/common/client_app.h"

#include "cefclient/cef_custom/client_scheme_handler.h"

namespace client {

namespace {

const char kProcessType[] = "type";
const char kRendererProcess[] = "renderer";
const char kZygoteProcess[] = "zygote";

}  // namespace

ClientApp::ClientApp() = default;

// static
ClientApp::ProcessType ClientApp::GetProcessType(CefRefPtr<CefCommandLine> command_line) {
  // The browser process has no "type" switch; the runtime starts every other process with one.
  if (!command_line->HasSwitch(kProcessType))
    return BrowserProcess;
  const std::string process_type = command_line->GetSwitchValue(kProcessType);
  if (process_type == kRendererProcess)
    return RendererProcess;
  if (process_type == kZygoteProcess)
    return ZygoteProcess;
  // Any other value ends here, an empty one included: --type=gpu-process gives OtherProcess.
  return OtherProcess;
}

// static
void ClientApp::RegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar,
                                      std::vector<CefString>& cookieable_schemes) {
  cef_custom::RegisterCustomSchemes(registrar, cookieable_schemes);
}

// The registrar is good only during this call, so registration finishes before it returns.
void ClientApp::OnRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar) {
  RegisterCustomSchemes(registrar, cookieable_schemes_);
}

}  // namespace client
