/*
 * Keeps the registry of page widgets, supplies their request contexts and shared image cache, and
 * decides on their navigations and popups. A widget enters through OnCefWidgetCreated and leaves
 * through OnCefWidgetDestroyed once it has finished closing. CloseAllWindows asks the registered
 * widgets to close, and PostQuit waits a bounded number of task turns for the registry to empty
 * before it ends the message loop. Posted tasks and request context handlers hold only a weak link
 * to the manager, so they do nothing once it is gone. The active browser has its own lock; the
 * registry has none and relies on the main thread.
 */
#include "cefclient/browser/qt/cef_window_manager.h"

#include <cctype>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

#include "base/logging.h"
#include "cefclient/shared/browser/extension_util.h"
#include "cefclient/shared/browser/main_message_loop.h"
#include "cefclient/shared/common/client_switches.h"
#include "include/cef_command_line.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/process_seam.h"

namespace client_zell {

namespace {

// The position of `toSearch` in `data`, letters compared case-insensitively.
std::string::size_type findCaseInsensitive(std::string data, std::string toSearch) {
  // Both strings are taken by value, so the caller's text is unchanged. The unsigned char cast is
  // needed because tolower is undefined for negative values, which bytes above 127 can be where
  // char is signed.
  for (char& c : data) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (char& c : toSearch) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return data.find(toSearch);
}

bool OnMainLoopThread() {
  client::MainMessageLoop* loop = client::MainMessageLoop::Get();
  // Having no loop counts as being on the right thread. A caller that gets false can therefore
  // post to the loop without a null test.
  return !loop || loop->RunsTasksOnCurrentThread();
}

// Every request context the manager makes gets one: PDF allowed, extensions loaded from the switch, and the
// extensions' question for the active browser answered.
class ClientRequestContextHandler : public CefRequestContextHandler, public CefExtensionHandler {
 public:
  explicit ClientRequestContextHandler(std::weak_ptr<CefWidgetManager*> manager) : manager_(std::move(manager)) {}

  void OnRequestContextInitialized(CefRefPtr<CefRequestContext> request_context) override {
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    if (!command_line->HasSwitch(client::switches::kLoadExtension)) {
      return;
    }
    // The lock shows whether the manager still exists; it does not extend the manager's life,
    // because the shared object is only a pointer to it.
    std::shared_ptr<CefWidgetManager*> manager = manager_.lock();
    if (!manager) {
      return;
    }
    if ((*manager)->request_context_per_browser()) {
      LOG(ERROR) << "Cannot mix --load-extension and --request-context-per-browser";
      return;
    }
    const std::string value = command_line->GetSwitchValue(client::switches::kLoadExtension);
    std::string::size_type start = 0;
    // For "a;;b" the starts are 0, 2 and 3, giving "a", an empty piece that is skipped, and "b";
    // the next start, 5, is past the size of 4 and ends the loop. The bound includes the size
    // itself, so a trailing separator just yields one more empty piece.
    while (start <= value.size()) {
      std::string::size_type end = value.find(';', start);
      if (end == std::string::npos) {
        end = value.size();
      }
      const std::string path = value.substr(start, end - start);
      if (!path.empty()) {
        // This handler is passed along as the extension's handler, which is how GetActiveBrowser
        // below comes to be asked.
        client::extension_util::LoadExtension(request_context, path, this);
      }
      start = end + 1;
    }
  }

  bool OnBeforePluginLoad(const CefString& mime_type, const CefString& plugin_url, bool is_main_frame,
                          const CefString& top_origin_url, CefRefPtr<CefWebPluginInfo> plugin_info,
                          PluginPolicy* plugin_policy) override {
    // Returning true tells CEF that the policy was changed. A PDF that is already allowed needs no
    // change and gives false, like other types.
    if (*plugin_policy != PLUGIN_POLICY_ALLOW && mime_type.ToString() == "application/pdf") {
      *plugin_policy = PLUGIN_POLICY_ALLOW;
      return true;
    }
    return false;
  }

  CefRefPtr<CefBrowser> GetActiveBrowser(CefRefPtr<CefExtension> extension, CefRefPtr<CefBrowser> browser,
                                         bool include_incognito) override {
    std::shared_ptr<CefWidgetManager*> manager = manager_.lock();
    CefRefPtr<CefBrowser> active_browser = manager ? (*manager)->GetActiveBrowser() : nullptr;
    if (!active_browser) {
      // The browser may be null or host no extension; the warning then carries an empty
      // identifier.
      CefRefPtr<CefExtension> hosted = browser ? browser->GetHost()->GetExtension() : nullptr;
      LOG(WARNING) << "No active browser available for extension "
                   << (hosted ? hosted->GetIdentifier().ToString() : std::string());
    }
    return active_browser;
  }

 private:
  // The runtime may keep a context, and so its handler, past the manager's deletion.
  std::weak_ptr<CefWidgetManager*> manager_;

  IMPLEMENT_REFCOUNTING(ClientRequestContextHandler);
};

}  // namespace

CefWidgetManager::CefWidgetManager(bool terminate_when_all_windows_closed)
    : terminate_when_all_windows_closed_(terminate_when_all_windows_closed),
      self_(std::make_shared<CefWidgetManager*>(this)) {
  // The switches are read once, so every context made by this manager follows the same policy.
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  request_context_per_browser_ = command_line->HasSwitch(client::switches::kRequestContextPerBrowser);
  request_context_shared_cache_ = command_line->HasSwitch(client::switches::kRequestContextSharedCache);
}

CefWidgetManager::~CefWidgetManager() {
  DropLink();
  // There are two links: the one dropped above serves the widgets, and this one serves posted
  // tasks and context handlers. Both go before any member is released.
  self_.reset();
  image_cache_ = nullptr;
  extensions_.clear();
  shared_request_context_ = nullptr;
  {
    cef_base::AutoLock lock(active_browser_lock_);
    active_browser_ = nullptr;
  }
  active_cef_widget_ = nullptr;
  // Releasing the registry may destroy widgets. With the links already gone, they cannot call back
  // into the half-cleared manager.
  cef_widgets_.clear();
  obj_map_.clear();
}

void CefWidgetManager::OnCefWidgetCreated(CefRefPtr<CefWidget> cef_widget) {
  if (!OnMainLoopThread()) {
    std::weak_ptr<CefWidgetManager*> self = self_;
    // The closure holds a reference to the widget, so it survives until the task runs, but only a
    // weak link to the manager. If the manager is gone by then, the widget is not registered.
    client::MainMessageLoop::Get()->PostClosure(cef_base::Closure([self, cef_widget] {
      if (std::shared_ptr<CefWidgetManager*> manager = self.lock()) {
        (*manager)->OnCefWidgetCreated(cef_widget);
      }
    }));
    return;
  }
  // The registry is a set, so registering a widget twice keeps one entry.
  cef_widgets_.insert(cef_widget);
  if (!cef_widget->WithExtension()) {
    cef_widget->OnExtensionsChanged(extensions_);
    if (cef_widgets_.size() == 1) {
      OnCefWidgetActivated(cef_widget.get());
    }
  }
}

CefRefPtr<CefWidget> CefWidgetManager::GetWindowForBrowser(int browser_id) const {
  for (const CefRefPtr<CefWidget>& cef_widget : cef_widgets_) {
    // Widgets whose browser has not arrived yet, or is already gone, are passed over. The scan
    // takes no lock, so it belongs on the thread that changes the registry.
    CefRefPtr<CefBrowser> browser = cef_widget->GetBrowser();
    if (browser && browser->GetIdentifier() == browser_id) {
      return cef_widget;
    }
  }
  return nullptr;
}

CefRefPtr<CefWidget> CefWidgetManager::GetActiveCefWidget() const {
  return active_cef_widget_;
}

CefRefPtr<CefBrowser> CefWidgetManager::GetActiveBrowser() const {
  // The reference is copied under the lock, so the caller's browser stays valid even if the active
  // one is cleared right after.
  cef_base::AutoLock lock(active_browser_lock_);
  return active_browser_;
}

void CefWidgetManager::CloseAllWindows(bool force) {
  if (!OnMainLoopThread()) {
    std::weak_ptr<CefWidgetManager*> self = self_;
    // The weak link is captured in place of the bare pointer, so a manager deleted before the task
    // runs is not touched.
    client::MainMessageLoop::Get()->PostClosure(cef_base::Closure([self, force] {
      if (std::shared_ptr<CefWidgetManager*> manager = self.lock()) {
        (*manager)->CloseAllWindows(force);
      }
    }));
    return;
  }
  if (cef_widgets_.empty()) {
    return;
  }
  // Hosts leave the registry while they close; the copy keeps them alive meanwhile.
  const CefWidgetSet cef_widgets = cef_widgets_;
  for (const CefRefPtr<CefWidget>& cef_widget : cef_widgets) {
    cef_widget->Close(force);
  }
}

void CefWidgetManager::PostQuit() {
  std::weak_ptr<CefWidgetManager*> self = self_;
  CefPostTask(TID_UI, cef_base::Closure([self] {
                if (std::shared_ptr<CefWidgetManager*> manager = self.lock()) {
                  (*manager)->CleanupOnUIThread(60);
                }
              }));
}

void CefWidgetManager::CleanupOnUIThread(int iDepth) {
  // The number counts turns of the UI task queue, not time. Starting at 60, the check runs at most
  // 61 times, and at 0 the loop is ended even if widgets are still registered; an empty registry
  // ends it on the first turn.
  if (iDepth > 0 && !cef_widgets_.empty()) {
    std::weak_ptr<CefWidgetManager*> self = self_;
    CefPostTask(TID_UI, cef_base::Closure([self, iDepth] {
                  if (std::shared_ptr<CefWidgetManager*> manager = self.lock()) {
                    (*manager)->CleanupOnUIThread(iDepth - 1);
                  }
                }));
    return;
  }
  // The cache is released here, on the UI thread, before the loop is told to stop.
  image_cache_ = nullptr;
  client::MainMessageLoop* loop = client::MainMessageLoop::Get();
  if (loop) {
    loop->Quit();
  }
}

void CefWidgetManager::NotifySetFocus(int browser_id) {
  Notify("set_focus", browser_id);
}

void CefWidgetManager::NotifyGotFocus(int browser_id) {
  Notify("got_focus", browser_id);
}

void CefWidgetManager::Notify(const std::string& name, int browser_id) {
  // An observer may register or leave while it is told.
  std::vector<NotifyCallBack> callbacks;
  for (const auto& entry : obj_map_) {
    // Calling an empty std::function throws, so observers registered without a callback are left
    // out.
    if (entry.second) {
      callbacks.push_back(entry.second);
    }
  }
  for (const NotifyCallBack& callback : callbacks) {
    callback(name, browser_id);
  }
}

std::string CefWidgetManager::OwnCacheFolder(const std::string& root) {
  // Named by the second it was made in; two contexts made in one second, or a folder an earlier run left, take
  // the next free "-N" after it.
  const std::string named = root + "/" + std::to_string(static_cast<long long>(std::time(nullptr)));
  std::string folder = named;
  std::error_code ignored;
  // Both tests are needed: a folder already handed out may not exist on disk yet, and one from an
  // earlier run is not in the set. At second 1000 three calls give "1000", "1000-1" and "1000-2".
  // The error code form does not throw; a failed check counts as not existing.
  for (int next = 1; given_cache_folders_.count(folder) || std::filesystem::exists(folder, ignored); ++next)
    folder = named + "-" + std::to_string(next);
  given_cache_folders_.insert(folder);
  return folder;
}

void CefWidgetManager::RegisterObserver(void* obj, NotifyCallBack call_back) {
  // The pointer serves only as a key and is not dereferenced here. Registering it again replaces
  // its callback.
  obj_map_[obj] = std::move(call_back);
}

void CefWidgetManager::UnregisterObserver(void* obj) {
  obj_map_.erase(obj);
}

CefRefPtr<CefRequestContext> CefWidgetManager::GetRequestContext(CefWidget* cef_widget) {
  if (request_context_per_browser_) {
    CefRequestContextSettings settings;
    settings.persist_session_cookies = true;
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    if (command_line->HasSwitch(client::switches::kCachePath)) {
      std::string cache_path = command_line->GetSwitchValue(client::switches::kCachePath);
      // With the root "/c" and a shared cache, every context uses "/c" itself; otherwise two
      // contexts made in second 1000 get "/c/1000" and "/c/1000-1".
      if (!request_context_shared_cache_) {
        cache_path = OwnCacheFolder(cache_path);
      }
      settings.cache_path = cache_path;
    }
    return CefRequestContext::CreateContext(settings, new ClientRequestContextHandler(self_));
  }
  // The shared context is made on first use and then handed to every widget. Creating it from the
  // global context makes it share that context's storage while having its own handler.
  if (!shared_request_context_) {
    shared_request_context_ =
        CefRequestContext::CreateContext(CefRequestContext::GetGlobalContext(), new ClientRequestContextHandler(self_));
  }
  return shared_request_context_;
}

cef_base::scoped_refptr<client::ImageCache> CefWidgetManager::GetImageCache() {
  // The cache is made on first request, so asking again after it was released creates a new one.
  if (!image_cache_) {
    image_cache_ = new client::ImageCache();
  }
  return image_cache_;
}

void CefWidgetManager::OnExit(CefWidget* cef_widget) {
  // One widget's exit request closes all of them, without force, so their pages may still object.
  CloseAllWindows(false);
}

void CefWidgetManager::OnCefWidgetDestroyed(CefWidget* cef_widget) {
  // The comparison is made before the erase, because the registry may hold the last lasting
  // reference and the pointer should not be relied on afterwards.
  const bool active = active_cef_widget_.get() == cef_widget;
  // Erasing a widget that is not registered does nothing, so a repeated notice is harmless.
  cef_widgets_.erase(CefRefPtr<CefWidget>(cef_widget));
  if (active) {
    active_cef_widget_ = nullptr;
    cef_base::AutoLock lock(active_browser_lock_);
    active_browser_ = nullptr;
  }
}

void CefWidgetManager::OnCefWidgetActivated(CefWidget* cef_widget) {}

void CefWidgetManager::OnBeforePopup(CefWidget* cef_widget, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     const std::string& url) {
  utility::ProcessSeam& seam = utility::CurrentProcessSeam();
  const std::string executable = seam.ExecutablePath();
  // Without a known executable path the helper cannot be located, so no process is started for the
  // popup.
  if (executable.empty())
    return;
  // The helper is looked for beside the running program: "/opt/app/bin" has its last slash at 8,
  // giving "/opt/app" and then "/opt/app/corvel_shell".
  const std::string::size_type slash = executable.rfind('/');
  const std::string directory = slash == std::string::npos ? std::string() : executable.substr(0, slash);
  const std::string helper = directory + "/corvel_shell";
  std::cout << "OnBeforePopup " << helper << " \"" << url << "\"" << std::endl;
  // The URL comes from the page: it goes to the helper as one argument, never through a shell, and the UI
  // thread does not wait for the helper.
  seam.StartDetached({helper, url});
}

void CefWidgetManager::OnBeforeBrowse(CefWidget* cef_widget, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefRequest> request, bool is_redirect, bool& cancel) {
  const std::string url = request->GetURL().ToString();
  if (findCaseInsensitive(url, "file://") == 0 || findCaseInsensitive(url, "javascript://") == 0) {
    cancel = true;
  }
}

void CefWidgetManager::OnBrowserCreated(CefWidget* cef_widget, CefRefPtr<CefBrowser> browser) {
  // Browsers of other widgets leave the active browser as it is.
  if (active_cef_widget_ && active_cef_widget_.get() == cef_widget) {
    cef_base::AutoLock lock(active_browser_lock_);
    active_browser_ = browser;
  }
}

void CefWidgetManager::OnBrowserWindowClosing(CefWidget* cef_widget, CefRefPtr<CefBrowser> browser) {}

void CefWidgetManager::OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                           CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) {}

}  // namespace client_zell
