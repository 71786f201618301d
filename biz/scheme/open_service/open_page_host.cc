#include "biz/scheme/open_service/open_page_host.h"

#include <mutex>
#include <utility>

namespace biz {

namespace {

// Until the web runtime host registers page hosts here, no page can be found and every answer is dropped, as
// for a closed page.
CefRefPtr<OpenPageHost> DefaultLookup(int browser_id) {
  return nullptr;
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
    lookup = Lookup();
  }
  return lookup(browser_id);
}

void SetOpenPageHostLookup(OpenPageHostLookup lookup) {
  std::lock_guard<std::mutex> lock(LookupMutex());
  Lookup() = lookup ? std::move(lookup) : OpenPageHostLookup(&DefaultLookup);
}

}  // namespace biz
