// The page backend the setting VONMIR_WEB_BACKEND chooses. With "webengine" the Qt WebEngine backend's
// library (beside this one) is loaded only when the first browser window is about to show a page: until then
// the engine's libraries, and the GL stack they bring, take no memory. Until it is loaded, and for browsers
// without a window, pages load in-process.
#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

#include "include/wrapper/cef_helpers.h"
#include "page_backend.h"
#include "page_engine_environment.h"
#include "runtime_state.h"

namespace cef_internal {
namespace {

const char kEngineLibrary[] = "libvonmir_cef_webengine.so";
const char kEngineStart[] = "vonmir_webengine_start";

// Loaded once the Qt application exists, the engine's widget library warns that GL sharing was not set up
// before it; the engine's start sets up what it needs (or needs no GL at all), so that line would mislead.
QtMessageHandler g_outer_handler = nullptr;

void DropLateLoadWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("Qt WebEngine seems to be initialized from a plugin")))
    return;
  if (g_outer_handler)
    g_outer_handler(type, context, message);
}

// The folder this library was loaded from, with a trailing slash.
std::string OwnFolder() {
  Dl_info info = {};
  if (!dladdr(reinterpret_cast<void*>(&OwnFolder), &info) || !info.dli_fname)
    return std::string();
  const std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

class EngineLoaderBackend : public PageBackend {
 public:
  void Load(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefClient> client,
            CefRefPtr<CefRequest> request, std::function<void(const PageLoadResult&)> done) override {
    Current()->Load(browser, frame, client, request, std::move(done));
  }

  CefWindowHandle CreateWindow(CefRefPtr<CefBrowser> browser, const CefWindowInfo& window_info) override {
    CEF_REQUIRE_UI_THREAD();
    if (window_info.parent_window && QCoreApplication::instance())
      LoadEngineOnce();
    return Current()->CreateWindow(browser, window_info);
  }

  void BrowserClosed(int browser_id) override { Current()->BrowserClosed(browser_id); }

  void ExecuteJavaScript(CefRefPtr<CefFrame> frame, const std::string& code) override {
    Current()->ExecuteJavaScript(frame, code);
  }

 private:
  std::shared_ptr<PageBackend> Current() {
    std::lock_guard<std::mutex> lock(mutex_);
    return engine_ ? engine_ : in_process_;
  }

  // UI thread. A library that cannot be loaded is reported once; pages then stay in-process.
  void LoadEngineOnce() {
    if (tried_)
      return;
    tried_ = true;
    const std::string path = OwnFolder() + kEngineLibrary;
    g_outer_handler = qInstallMessageHandler(&DropLateLoadWarning);
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    qInstallMessageHandler(g_outer_handler);
    using Start = int (*)(CefApp*, std::shared_ptr<PageBackend>*);
    auto start = library ? reinterpret_cast<Start>(dlsym(library, kEngineStart)) : nullptr;
    std::shared_ptr<PageBackend> engine;
    CefRefPtr<CefApp> app;
    {
      RuntimeState* state = RuntimeState::Get();
      std::lock_guard<std::mutex> lock(state->mutex);
      app = state->app;
    }
    if (!start || !start(app.get(), &engine) || !engine) {
      qWarning("the Qt WebEngine page backend cannot be loaded: %s", library ? "it did not start" : dlerror());
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    engine_ = std::move(engine);
  }

  bool tried_ = false;  // UI thread
  std::mutex mutex_;
  std::shared_ptr<PageBackend> engine_;  // under mutex_
  const std::shared_ptr<PageBackend> in_process_ = CreateInProcessBackend();
};

}  // namespace

std::shared_ptr<PageBackend> CreateChosenBackend() {
  if (PageEngineChosen())
    return std::make_shared<EngineLoaderBackend>();
  return CreateInProcessBackend();
}

}  // namespace cef_internal
