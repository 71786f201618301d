/*
 * Turns an in-app URL into a call on the handler registered for its scheme. matchToHandle() moves
 * the work to the UI thread, SplitSchemeUrl() cuts the URL into its parts, and the scheme found
 * there selects the handler whose answer is returned. The handler table owns its raw pointers:
 * init() fills it and uninit() empties it, so a URL that comes before or after finds no built-in
 * handler. Apart from that path, notify() passes an action code with its parameters to the
 * registered observers, whose list has its own lock.
 */
#include "biz/scheme/scheme_manager.h"

#include "base/logging.h"
#include "biz/scheme/open_service/vx_open_service.h"
#include "biz/scheme/scheme_handler/vonmir_scheme_handler.h"
#include "include/cef_task.h"
#include "utility/url_for_log.h"

namespace biz {

bool WebSchemeHandler::handle(const HandleStru&) {
  return false;
}

bool VXMDSchemeHandler::handle(const HandleStru&) {
  return true;
}

SchemeManager::SchemeManager() {
  // The open-platform service exists before any URL arrives.
  VXOpenService::Instance();
}

// The handlers are left to the process's end: only uninit() deletes them.
SchemeManager::~SchemeManager() = default;

bool SchemeManager::init() {
  // One object per scheme, even where the class repeats: each slot deletes its own pointer, so a
  // shared object would be deleted more than once.
  const std::pair<const char*, BaseSchemeHandler*> handlers[] = {
      {"https", new WebSchemeHandler},        {"vonmir", new VonmirSchemeHandler},
      {"vonmirgov", new VonmirSchemeHandler}, {"vididudiv", new VonmirSchemeHandler},
      {"vxmd", new VXMDSchemeHandler},
  };
  for (const auto& entry : handlers) {
    // A new slot starts as null, which makes the delete harmless on the first init(); a repeated
    // init() frees the earlier handler here.
    BaseSchemeHandler*& slot = scheme_handlers[entry.first];
    delete slot;
    slot = entry.second;
  }
  return VXOpenService::Instance().Initialize();
}

void SchemeManager::uninit() {
  clearHandlers();
  VXOpenService::Instance().UnInitialize();
}

void SchemeManager::clearHandlers() {
  for (auto& entry : scheme_handlers)
    delete entry.second;
  // Dropping the entries as well keeps a later init() or uninit() from deleting the same handlers
  // again.
  scheme_handlers.clear();
}

void SchemeManager::setHandlerForTesting(const std::string& scheme, BaseSchemeHandler* handler) {
  BaseSchemeHandler*& slot = scheme_handlers[scheme];
  // The old handler goes first, so `handler` must not be the one already in this slot.
  delete slot;
  slot = handler;
}

void SchemeManager::registerObserver(SchemeManagerObserver* observer) {
  std::lock_guard<std::recursive_mutex> lock(observer_mutex_);
  observer_list_.push_back(observer);
}

void SchemeManager::unregisterObserver(SchemeManagerObserver* observer) {
  std::lock_guard<std::recursive_mutex> lock(observer_mutex_);
  observer_list_.remove(observer);
}

void SchemeManager::notify(int action, CefRefPtr<CefDictionaryValue> params, SchemeCallBack on_success,
                           SchemeErrorCallBack on_error) {
  // The mutex is recursive because an observer's callback may register or unregister on this same
  // thread. An observer removed during the pass is still called if its turn is yet to come, so it
  // must stay alive until then.
  std::lock_guard<std::recursive_mutex> lock(observer_mutex_);
  // A copy, so that an observer that registers or unregisters from its callback leaves this pass alone.
  const std::list<SchemeManagerObserver*> observers = observer_list_;
  for (SchemeManagerObserver* observer : observers)
    observer->schemeAction(action, params, on_success, on_error);
}

bool SchemeManager::matchToHandle(int from_window, const std::string& url, const std::string& title, bool is_popup) {
  // The table and the handlers' view work belong to the UI thread; a command line arrives on the IPC thread.
  if (!CefCurrentlyOn(TID_UI)) {
    // The strings are captured by copy, since the caller's references may be gone when the task
    // runs.
    CefPostTask(TID_UI, [from_window, url, title, is_popup] {
      SchemeManager::Instance().matchToHandle(from_window, url, title, is_popup);
    });
    return false;
  }
  LOG(INFO) << "matchToHandle -- " << utility::UrlForLog(url);
  BaseSchemeHandler::HandleStru stru;
  stru.from_window = from_window;
  stru.url = url;
  stru.title = title;
  stru.is_popup = is_popup;
  if (!SplitSchemeUrl(&stru))
    return false;
  auto found = scheme_handlers.find(stru.scheme);
  if (found == scheme_handlers.end() || !found->second)
    return false;
  return found->second->handle(stru);
}

bool SplitSchemeUrl(BaseSchemeHandler::HandleStru* stru) {
  const std::string& url = stru->url;
  const size_t separator = url.find("://");
  if (separator == std::string::npos)
    return false;
  stru->scheme = url.substr(0, separator);
  const size_t host_start = separator + 3;
  const size_t slash = url.find('/', host_start);
  stru->host = url.substr(host_start, slash == std::string::npos ? std::string::npos : slash - host_start);
  stru->urn.clear();
  if (slash != std::string::npos) {
    const size_t query = url.find('?', slash + 1);
    stru->urn = url.substr(slash + 1, query == std::string::npos ? std::string::npos : query - slash - 1);
  }
  return true;
}

}  // namespace biz
