// The second page backend of the web runtime stand-in: pages shown by Qt WebEngine in the browser windows.
// The setting VONMIR_WEB_BACKEND ("webengine") chooses it, anything else leaves the in-process one; the runtime
// then loads this library when the first page is about to show and starts the engine through the entry below.
#ifndef CEF_WEBENGINE_WEBENGINE_START_H_
#define CEF_WEBENGINE_WEBENGINE_START_H_

#include <memory>

#include "include/cef_app.h"
#include "platform/cef/src/page_backend.h"

namespace cef_webengine {

// Whether the setting chooses this backend.
bool Chosen();

// Before the Qt application exists, main thread, before any other thread. When the setting chooses this backend:
// sets the engine's environment as the runtime's process start does (no debugging port), shares GL contexts,
// registers `app`'s custom schemes and the private scheme of the local hosts with the engine, and installs the
// backend, which starts the engine with its first browser window. Answers whether it did. For a program that
// links the engine: its library makes a GL context in every Qt application it is part of.
bool PrepareBeforeQtApplication(CefRefPtr<CefApp> app);

// The same once the Qt application exists, Qt's main thread, before the engine's first object, for a process
// that loads this library only when its first page is about to show: the backend, not yet installed, or null.
// The engine's environment is the one the runtime's process start set; nothing here changes it.
// On a display without direct rendering the engine and Qt Quick compose in software, and no GL driver loads.
std::shared_ptr<cef_internal::PageBackend> StartWithQtApplication(CefRefPtr<CefApp> app);

}  // namespace cef_webengine

// StartWithQtApplication for the runtime, which loads this library with dlopen: non-zero with `backend` set.
extern "C" __attribute__((visibility("default"))) int vonmir_webengine_start(
    CefApp* app, std::shared_ptr<cef_internal::PageBackend>* backend);

#endif  // CEF_WEBENGINE_WEBENGINE_START_H_
