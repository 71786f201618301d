// The second page backend of the web runtime stand-in: pages shown by Qt WebEngine in the browser windows.
// The process entry calls the hook below before it makes the Qt application; the setting VONMIR_WEB_BACKEND
// ("webengine") chooses this backend, anything else leaves the in-process one.
#ifndef CEF_WEBENGINE_WEBENGINE_START_H_
#define CEF_WEBENGINE_WEBENGINE_START_H_

#include "include/cef_app.h"

namespace cef_webengine {

// Whether the setting chooses this backend.
bool Chosen();

// Before the Qt application exists, main thread. When the setting chooses this backend: shares GL contexts,
// registers `app`'s custom schemes and the private scheme of the local hosts with the engine, and installs the
// backend, which starts the engine with its first browser window. Answers whether it did.
bool PrepareBeforeQtApplication(CefRefPtr<CefApp> app);

}  // namespace cef_webengine

// The same hook for a process that loads this library with dlopen only once the setting chose it: the engine's
// library makes a GL context in every Qt application it is part of. Non-zero when it installed the backend.
extern "C" __attribute__((visibility("default"))) int vonmir_webengine_prepare(CefApp* app);

#endif  // CEF_WEBENGINE_WEBENGINE_START_H_
