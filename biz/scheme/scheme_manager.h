// In-app URLs: one handler per scheme, chosen by the exact scheme name, and the views that carry out what a
// handler cannot do itself (opening an application in the workbench, a URL in the system browser).
// Threads: the scheme table and every handler live on the UI thread. A URL offered on another thread is posted
// there and answered false at once; notify() runs the observers on the caller's thread.
#ifndef BIZ_SCHEME_SCHEME_MANAGER_H_
#define BIZ_SCHEME_SCHEME_MANAGER_H_

#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "biz/biz_others/error_result.h"
#include "biz/scheme/unsafe_url.h"
#include "include/cef_values.h"
#include "utility/singleton.h"

namespace biz {

class BaseSchemeHandler {
 public:
  struct HandleStru {
    int from_window = -1;  // browser id of the page the URL came from; 0 for the command line
    std::string url;       // as received
    std::string title;
    bool is_popup = true;  // no handler reads it
    std::string scheme;    // before "://"
    std::string host;      // up to the next "/"
    std::string urn;       // after that "/", up to the first "?"
  };

  virtual ~BaseSchemeHandler() = default;
  // True when the URL was handled: a navigation that carried it is then cancelled.
  virtual bool handle(const HandleStru& stru) = 0;
};

// "https": never handled, so a navigation goes on.
class WebSchemeHandler : public BaseSchemeHandler {
 public:
  bool handle(const HandleStru& stru) override;
};

// "vxmd": always handled and nothing else, so a navigation to it just stops.
class VXMDSchemeHandler : public BaseSchemeHandler {
 public:
  bool handle(const HandleStru& stru) override;
};

using SchemeCallBack = std::function<void(CefRefPtr<CefDictionaryValue>)>;
using SchemeErrorCallBack = std::function<void(const biz::ErrorResult&)>;

// Action codes of schemeAction().
enum SchemeAction {
  kSchemeActionOpenApp = 1,      // "forceRefresh", "corpId", "appId", "redirectUrl", "redirectParams",
                                 // "workbenchType", "title"
  kSchemeActionOpenBrowser = 2,  // "redirectUrl"
};

class SchemeManagerObserver {
 public:
  virtual ~SchemeManagerObserver() = default;
  virtual void schemeAction(int action, CefRefPtr<CefDictionaryValue> params, biz::SchemeCallBack on_success,
                            biz::SchemeErrorCallBack on_error) = 0;
};

class SchemeManager : public utility::Singleton<SchemeManager> {
 public:
  // Makes the five handlers (replacing any there) and answers the open-platform service's Initialize().
  bool init();
  // Deletes the handlers and un-initialises the open-platform service.
  void uninit();

  // A second registration adds a second entry; unregistering removes every entry of the observer.
  void registerObserver(SchemeManagerObserver* observer);
  void unregisterObserver(SchemeManagerObserver* observer);
  // Each observer in registration order, on this thread, under the observer lock.
  void notify(int action, CefRefPtr<CefDictionaryValue> params, SchemeCallBack on_success,
              SchemeErrorCallBack on_error);

  // The handler's answer, or false (no "://", no handler for the scheme, or not on the UI thread: the
  // dispatch is then posted there).
  bool matchToHandle(int from_window, const std::string& url, const std::string& title, bool is_popup);
  // Owns `handler` from now on and puts it in the scheme's slot, deleting the one there. Tests only: a page's
  // navigations can then reach a recording handler. uninit() deletes it.
  void setHandlerForTesting(const std::string& scheme, BaseSchemeHandler* handler);

 private:
  friend class utility::Singleton<SchemeManager>;
  SchemeManager();
  ~SchemeManager();

  void clearHandlers();

  bool inited_ = false;
  std::map<std::string, BaseSchemeHandler*> scheme_handlers;
  std::recursive_mutex observer_mutex_;
  std::list<SchemeManagerObserver*> observer_list_;
};

// Fills the scheme, host and path of `stru` from its URL, nothing decoded; false when the URL has no "://".
bool SplitSchemeUrl(BaseSchemeHandler::HandleStru* stru);

}  // namespace biz

#endif  // BIZ_SCHEME_SCHEME_MANAGER_H_
