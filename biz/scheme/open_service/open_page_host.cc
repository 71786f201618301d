/*
 * Finds the page host for a browser id through a replaceable lookup function guarded by a mutex.
 * The default lookup wraps the browser's widget in an adapter that forwards calls to it, and a
 * replaced lookup takes effect from the next search.
 */
#include "biz/scheme/open_service/open_page_host.h"

#include <mutex>
#include <utility>

#include "cefclient/browser/qt/cef_widget.h"

namespace biz {

namespace {

// The page host of the web runtime host: the registered widget of the browser.
class WidgetPageHost : public OpenPageHost {
 public:
  explicit WidgetPageHost(CefRefPtr<client_zell::CefWidget> widget) : widget_(widget) {}

  void FireJsEvent(const std::string& event_name, CefRefPtr<CefListValue> arguments) override {
    widget_->FireJsEvent(event_name, arguments);
  }
  void OnCall(const std::string& call_name, CefRefPtr<CefDictionaryValue> params, Reply reply) override {
    widget_->OnCall(call_name, params, std::move(reply));
  }
  void OnHandlerEvent(const std::string& event_name, CefRefPtr<CefDictionaryValue> params) override {
    widget_->OnHandlerEvent(event_name, params);
  }

 private:
  CefRefPtr<client_zell::CefWidget> widget_;
  IMPLEMENT_REFCOUNTING(WidgetPageHost);
};

CefRefPtr<OpenPageHost> DefaultLookup(int browser_id) {
  // Each successful lookup makes a new adapter, so two hosts found for one browser are different
  // objects.
  CefRefPtr<client_zell::CefWidget> widget = client_zell::CefWidget::GetForBrowser(browser_id);
  return widget ? new WidgetPageHost(widget) : nullptr;
}

std::mutex& LookupMutex() {
  static std::mutex mutex;
  return mutex;
}

OpenPageHostLookup& Lookup() {
  static OpenPageHostLookup lookup = &DefaultLookup;
  return lookup;
}

}  // namespace

CefRefPtr<OpenPageHost> FindOpenPageHost(int browser_id) {
  OpenPageHostLookup lookup;
  {
    std::lock_guard<std::mutex> lock(LookupMutex());
    // Copied so that the lookup runs outside the lock; one that called SetOpenPageHostLookup would
    // otherwise hang.
    lookup = Lookup();
  }
  return lookup(browser_id);
}

void SetOpenPageHostLookup(OpenPageHostLookup lookup) {
  std::lock_guard<std::mutex> lock(LookupMutex());
  // An empty function is not stored, because FindOpenPageHost calls the lookup without a check.
  Lookup() = lookup ? std::move(lookup) : OpenPageHostLookup(&DefaultLookup);
}

}  // namespace biz
