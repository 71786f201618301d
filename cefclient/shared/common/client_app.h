// The base of the application object every process of the client hands to the web runtime.
#ifndef CEFCLIENT_SHARED_COMMON_CLIENT_APP_H_
#define CEFCLIENT_SHARED_COMMON_CLIENT_APP_H_

#include <functional>
#include <vector>

#include "include/cef_app.h"

namespace client {

// Orders delegate sets by object address.
template <typename T>
struct RefAddressLess {
  bool operator()(const CefRefPtr<T>& a, const CefRefPtr<T>& b) const { return std::less<T*>()(a.get(), b.get()); }
};

class ClientApp : public CefApp {
 public:
  ClientApp();

  enum ProcessType {
    BrowserProcess,
    RendererProcess,
    ZygoteProcess,
    OtherProcess,
  };

  // The role of a process from its "type" switch.
  static ProcessType GetProcessType(CefRefPtr<CefCommandLine> command_line);

 protected:
  // Schemes the registration would mark cookieable; it marks none.
  std::vector<CefString> cookieable_schemes_;

 private:
  static void RegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar,
                                    std::vector<CefString>& cookieable_schemes);

  // CefApp:
  void OnRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar) override;

  ClientApp(const ClientApp&) = delete;
  ClientApp& operator=(const ClientApp&) = delete;
};

}  // namespace client

#endif  // CEFCLIENT_SHARED_COMMON_CLIENT_APP_H_
