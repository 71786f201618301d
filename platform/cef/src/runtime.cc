/*
 * Starts and stops the process-wide runtime and runs its message loop. CefExecuteProcess comes
 * first and tells the browser process to go on; CefInitialize then records the app and settings,
 * builds the command line, gathers custom schemes and starts the in-process renderer, and
 * CefShutdown lets go of the app and browsers so that a new start is possible. The shared state is
 * the RuntimeState singleton under its mutex, which is released before calls into the client's
 * app, since those may come back into functions here that take it.
 */
#include <errno.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <string>

#include "browser_impl.h"
#include "cef_command_line_access.h"
#include "include/base/cef_logging.h"
#include "include/cef_app.h"
#include "include/cef_crash_util.h"
#include "include/cef_file_util.h"
#include "include/cef_web_plugin.h"
#include "include/wrapper/cef_closure_task.h"
#include "page_engine_environment.h"
#include "renderer.h"
#include "runtime_state.h"
#include "task_threads.h"

namespace cef_internal {

RuntimeState* RuntimeState::Get() {
  static RuntimeState* state = new RuntimeState;  // never destroyed: late tasks may still look at it
  return state;
}

// Tries the exact host first, then the scheme-wide entry: with ("app", "a") and ("app", "")
// registered, host "a" gets the first and "b" the second. Both arguments must be lower-cased, as
// the registered keys are. The returned reference outlives a removal from the map.
CefRefPtr<CefSchemeHandlerFactory> RuntimeState::FindFactory(const std::string& scheme, const std::string& host) {
  std::lock_guard<std::mutex> lock(mutex);
  auto exact = factories.find({scheme, host});
  if (exact != factories.end())
    return exact->second;
  auto any = factories.find({scheme, ""});
  return any == factories.end() ? nullptr : any->second;
}

bool RuntimeState::IsCustomScheme(const std::string& scheme) {
  std::lock_guard<std::mutex> lock(mutex);
  return std::any_of(custom_schemes.begin(), custom_schemes.end(),
                     [&scheme](const std::pair<std::string, int>& entry) { return entry.first == scheme; });
}

std::shared_ptr<PageBackend> RuntimeState::GetBackend() {
  std::lock_guard<std::mutex> lock(mutex);
  return backend;
}

void SetPageBackend(std::shared_ptr<PageBackend> backend) {
  RuntimeState* state = RuntimeState::Get();
  std::lock_guard<std::mutex> lock(state->mutex);
  state->backend = std::move(backend);
}

void RuntimeState::ForgetRecordsLocked() {
  crash_keys.clear();
  crl_files.clear();
  cdm_paths.clear();
}

std::string Lower(std::string text) {
  // Goes through unsigned char, since tolower is undefined for negative values other than EOF,
  // which bytes above 127 can be where char is signed.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

UrlParts SplitUrl(const std::string& url) {
  UrlParts parts;
  size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0)
    return parts;
  parts.scheme = Lower(url.substr(0, colon));
  size_t rest = colon + 1;
  if (url.compare(rest, 2, "//") != 0) {
    parts.path = url.substr(rest);
    return parts;
  }
  rest += 2;
  size_t end = url.find_first_of("/?#", rest);
  std::string authority = url.substr(rest, end == std::string::npos ? std::string::npos : end - rest);
  size_t at = authority.rfind('@');
  if (at != std::string::npos)
    authority = authority.substr(at + 1);
  size_t port = authority.rfind(':');
  if (port != std::string::npos && authority.find(']') == std::string::npos)
    authority = authority.substr(0, port);
  parts.host = Lower(authority);
  parts.path = end == std::string::npos ? "/" : url.substr(end);
  return parts;
}

namespace {

std::atomic<int> g_min_log_level{0};
std::atomic<bool> g_quit{false};

class Registrar : public CefSchemeRegistrar {
 public:
  bool AddCustomScheme(const CefString& scheme_name, int options) override {
    std::string name = Lower(scheme_name.ToString());
    RuntimeState* state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state->mutex);
    // The first registration of a name wins; a repeat is refused and the earlier options stay.
    for (const auto& entry : state->custom_schemes) {
      if (entry.first == name)
        return false;
    }
    state->custom_schemes.emplace_back(name, options);
    return true;
  }
};

// The base layer's numbering: -1 verbose, 0 information, 1 warning, 2 error, 3 fatal (nothing below it).
int BaseLevelOf(cef_log_severity_t severity) {
  switch (severity) {
    case LOGSEVERITY_VERBOSE:
      return -1;
    case LOGSEVERITY_WARNING:
      return 1;
    case LOGSEVERITY_ERROR:
      return 2;
    case LOGSEVERITY_FATAL:
    case LOGSEVERITY_DISABLE:
      return 3;
    default:
      return 0;
  }
}

CefRefPtr<CefCommandLine> CommandLineOf(const CefMainArgs& args) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->InitFromArgv(args.argc, args.argv);
  return line;
}

// The switch's leading number, as the client reads it; 0 without one.
int RemoteDebuggingPortOf(CefRefPtr<CefCommandLine> line) {
  const std::string value = line->GetSwitchValue("remote-debugging-port").ToString();
  char* end = nullptr;
  // Cleared because strtol sets errno on overflow but doesn't reset it on success; with no digits
  // it leaves end at the start. "9222" gives 9222, "80x" gives 80, and "70000" or an empty value
  // gives 0.
  errno = 0;
  const long port = strtol(value.c_str(), &end, 10);
  return end != value.c_str() && errno == 0 && port > 0 && port <= 65535 ? static_cast<int>(port) : 0;
}

}  // namespace

}  // namespace cef_internal

using cef_internal::RuntimeState;

int cef_get_min_log_level() {
  return cef_internal::g_min_log_level;
}

void cef_logging_internal::SetMinLogLevelFromHost(int level) {
  cef_internal::g_min_log_level = level;
}

void CefEnableHighDPISupport() {}

// By CEF's convention -1 tells the caller that this is the browser process and that it should go
// on to CefInitialize, while 0 or more is the exit code of a child process, known here by its
// "type" switch.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, void* windows_sandbox_info) {
  CefRefPtr<CefCommandLine> line = cef_internal::CommandLineOf(args);
  if (!line->HasSwitch("type")) {
    // The browser process, before any thread: the page engine reads its environment only later.
    if (cef_internal::PageEngineChosen())
      cef_internal::SetPageEngineEnvironment(cef_internal::RemoteDebuggingPortOf(line));
    return -1;
  }
  if (application) {
    cef_internal::Registrar registrar;
    application->OnRegisterCustomSchemes(&registrar);
  }
  return 0;
}

bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void* windows_sandbox_info) {
  RuntimeState* state = RuntimeState::Get();
  uint64_t start = 0;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->initialized)
      return false;
    state->initialized = true;
    start = ++state->start;
    state->app = application;
    state->settings = settings;
    // Emptied before the app registers its schemes below, since the Registrar would refuse names
    // left over from before.
    state->custom_schemes.clear();
  }
  if (settings.log_severity != LOGSEVERITY_DEFAULT)
    cef_internal::g_min_log_level = cef_internal::BaseLevelOf(settings.log_severity);
  // With arguments disabled the line starts empty, but the app may still add switches before it
  // becomes the global one.
  CefRefPtr<CefCommandLine> line =
      settings.command_line_args_disabled ? CefCommandLine::CreateCommandLine() : cef_internal::CommandLineOf(args);
  if (application)
    application->OnBeforeCommandLineProcessing(CefString(), line);
  CefCommandLineAccess::SetGlobal(line);
  if (application) {
    cef_internal::Registrar registrar;
    application->OnRegisterCustomSchemes(&registrar);
  }
  CefRefPtr<CefBrowserProcessHandler> handler = application ? application->GetBrowserProcessHandler() : nullptr;
  if (handler && settings.external_message_pump) {
    cef_internal::TaskThreads::Get()->SetUiPostObserver(
        [handler](int64_t delay_ms) { handler->OnScheduleMessagePumpWork(delay_ms); });
  }
  if (handler) {
    // A shutdown before the UI thread gets to it drops it: the app it would call into may be gone.
    CefPostTask(TID_UI, cef_base::Closure([handler, state, start] {
                  {
                    // The number tells starts apart: if start 1 is shut down and start 2 follows
                    // before this task runs, initialized is true again but 1 differs from 2, so
                    // the task drops out. The inner block frees the mutex before
                    // OnContextInitialized, which may register scheme factories and so need it.
                    std::lock_guard<std::mutex> lock(state->mutex);
                    if (!state->initialized || state->start != start)
                      return;
                  }
                  handler->OnContextInitialized();
                }));
  }
  // The same app serves the in-process render process, as in single-process mode.
  cef_internal::renderer::Start(application);
  return true;
}

void CefShutdown() {
  RuntimeState* state = RuntimeState::Get();
  std::map<int, CefRefPtr<cef_internal::BrowserImpl>> browsers;
  CefRefPtr<CefApp> app;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (!state->initialized)
      return;
    state->initialized = false;
    // Swapped into locals so that the browsers are told, and these references released, once the
    // mutex is free. The local app reference lasts until this function ends, past the renderer's
    // stop.
    browsers.swap(state->browsers);
    app.swap(state->app);
    state->renderer_app = nullptr;
    state->factories.clear();
    state->custom_schemes.clear();
    state->ForgetRecordsLocked();
  }
  for (auto& entry : browsers)
    entry.second->Forget();
  cef_internal::renderer::Stop();
  // Waits for a post on another thread that is still calling the observer, so the handler isn't
  // called through it after this line.
  cef_internal::TaskThreads::Get()->SetUiPostObserver(nullptr);
  CefCommandLineAccess::SetGlobal(nullptr);
  cef_internal::ForgetRequestContexts();
}

void CefRunMessageLoop() {
  if (!CefCurrentlyOn(TID_UI))
    return;
  cef_internal::g_quit = false;
  const auto& queue = cef_internal::TaskThreads::Get()->ui_queue();
  while (!cef_internal::g_quit) {
    CefDoMessageLoopWork();
    // Lets a quit from a task just run end the loop without another wait.
    if (cef_internal::g_quit)
      break;
    queue->WaitUntilReady(cef_internal::Clock::now() + std::chrono::milliseconds(50));
  }
}

void CefQuitMessageLoop() {
  // Set before the post, so that the loop it wakes sees the flag.
  cef_internal::g_quit = true;
  CefPostTask(TID_UI, cef_base::Closure([] {}));  // wakes a loop waiting for work
}

bool CefCrashReportingEnabled() {
  RuntimeState* state = RuntimeState::Get();
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->crash_reporting;
}

void CefSetCrashKeyValue(const CefString& key, const CefString& value) {
  RuntimeState* state = RuntimeState::Get();
  std::lock_guard<std::mutex> lock(state->mutex);
  std::string name = key.ToString();
  auto& keys = state->crash_keys;
  // The old entry goes first, so a key appears at most once and an updated one moves to the end:
  // a=1, b=2 with a set to 3 becomes b=2, a=3. An empty value just removes the key.
  keys.erase(std::remove_if(keys.begin(), keys.end(),
                            [&name](const std::pair<std::string, std::string>& entry) { return entry.first == name; }),
             keys.end());
  if (!value.empty())
    keys.emplace_back(name, value.ToString());
}

void CefLoadCRLSetsFile(const CefString& path) {
  RuntimeState* state = RuntimeState::Get();
  std::lock_guard<std::mutex> lock(state->mutex);
  state->crl_files.push_back(path.ToString());
}

void CefRegisterWidevineCdm(const CefString& path, CefRefPtr<CefRegisterCdmCallback> callback) {
  RuntimeState* state = RuntimeState::Get();
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->cdm_paths.push_back(path.ToString());
  }
  if (callback) {
    // The refusal is posted, so the callback runs later on the UI thread and not inside this call.
    CefPostTask(TID_UI, cef_base::Closure([callback] {
                  callback->OnCdmRegistrationComplete(CEF_CDM_REGISTRATION_ERROR_NOT_SUPPORTED,
                                                      "Content decryption is not available");
                }));
  }
}

bool CefRegisterSchemeHandlerFactory(const CefString& scheme_name, const CefString& domain_name,
                                     CefRefPtr<CefSchemeHandlerFactory> factory) {
  std::string scheme = cef_internal::Lower(scheme_name.ToString());
  if (scheme.empty())
    return false;
  RuntimeState* state = RuntimeState::Get();
  std::lock_guard<std::mutex> lock(state->mutex);
  // An empty domain gives host "", the entry that FindFactory falls back to. A null factory
  // removes the entry, and the result is true even if there was none.
  auto key = std::make_pair(scheme, cef_internal::Lower(domain_name.ToString()));
  if (factory)
    state->factories[key] = factory;
  else
    state->factories.erase(key);
  return true;
}

bool CefClearSchemeHandlerFactories() {
  RuntimeState* state = RuntimeState::Get();
  std::lock_guard<std::mutex> lock(state->mutex);
  state->factories.clear();
  return true;
}
