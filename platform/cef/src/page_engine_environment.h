// What the page backend over Qt WebEngine reads from the process environment: its Chromium switches, its
// debugging port and, on a display without direct rendering, Qt's GL integration. The engine and Qt read them
// only when the first page shows, but they are set at the process start: by then the client's threads may call
// getenv, and a setenv that moves the environment array under one of them can crash it.
#ifndef CEF_SRC_PAGE_ENGINE_ENVIRONMENT_H_
#define CEF_SRC_PAGE_ENGINE_ENVIRONMENT_H_

namespace cef_internal {

// Whether the setting VONMIR_WEB_BACKEND chooses the backend over Qt WebEngine.
bool PageEngineChosen();

// Whether the X display offers direct rendering (DRI3 or DRI2); false without a display.
bool DisplayHasDirectRendering();

// Main thread, before any other thread starts. Sets the engine's variables: QTWEBENGINE_CHROMIUM_FLAGS (those
// already there, "--disable-gpu" without direct rendering, "--process-per-site"), QTWEBENGINE_REMOTE_DEBUGGING
// ("127.0.0.1:<port>" for a `remote_debugging_port` from 1 to 65535, else unset: only the settings open it) and,
// without direct rendering and unless already set, QT_XCB_GL_INTEGRATION "none"; and the variable the engine sets
// itself at its start, force_s3tc_enable, to the engine's value.
void SetPageEngineEnvironment(int remote_debugging_port);

// Whether SetPageEngineEnvironment has run in this process.
bool PageEngineEnvironmentSet();

}  // namespace cef_internal

#endif  // CEF_SRC_PAGE_ENGINE_ENVIRONMENT_H_
