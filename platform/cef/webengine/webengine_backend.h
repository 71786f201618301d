// What the WebEngine backend's files share: the private scheme of the local hosts, the schemes registered with
// the engine, the one profile, and the backend itself.
#ifndef CEF_WEBENGINE_WEBENGINE_BACKEND_H_
#define CEF_WEBENGINE_WEBENGINE_BACKEND_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/cef/src/page_backend.h"

class QWebEngineProfile;

namespace cef_webengine {

// The engine keeps http for itself: requests to the local hosts come back on this scheme, same host and path.
extern const char kPrivateScheme[];

// The custom schemes registered before the Qt application, the private one among them.
std::vector<std::string>& EngineSchemes();

// The profile every page shares, made at first use with the scheme handlers and the request interceptor;
// Qt's main thread.
QWebEngineProfile* Profile();

// Without the engine's sandbox (QTWEBENGINE_DISABLE_SANDBOX=1) only the client's own content and the hosts of
// VONMIR_WEBENGINE_TRUSTED_HOSTS load.
bool SandboxOff();
bool TrustedHost(const std::string& host);

std::shared_ptr<cef_internal::PageBackend> CreateBackend();

}  // namespace cef_webengine

#endif  // CEF_WEBENGINE_WEBENGINE_BACKEND_H_
