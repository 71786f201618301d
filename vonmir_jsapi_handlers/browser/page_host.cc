#include "vonmir_jsapi_handlers/browser/page_host.h"

#include <mutex>
#include <utility>

namespace client_zell {
namespace jsapi_handler {

namespace {

std::mutex& LookupMutex() {
  static std::mutex mutex;
  return mutex;
}

PageHostLookup& Lookup() {
  static PageHostLookup lookup;
  return lookup;
}

}  // namespace

CefRefPtr<PageHost> FindPageHost(int browser_id) {
  PageHostLookup lookup;
  {
    std::lock_guard<std::mutex> lock(LookupMutex());
    lookup = Lookup();
  }
  return lookup ? lookup(browser_id) : nullptr;
}

void SetPageHostLookup(PageHostLookup lookup) {
  std::lock_guard<std::mutex> lock(LookupMutex());
  Lookup() = std::move(lookup);
}

}  // namespace jsapi_handler
}  // namespace client_zell
