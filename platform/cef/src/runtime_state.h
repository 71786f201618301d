// The runtime's process-wide state: whether it runs, its app and settings, schemes, scheme factories, crash
// keys and the other things it only records, the browsers, and the page backend.
#ifndef CEF_SRC_RUNTIME_STATE_H_
#define CEF_SRC_RUNTIME_STATE_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_scheme.h"
#include "page_backend.h"

namespace cef_internal {

class BrowserImpl;

class RuntimeState {
 public:
  static RuntimeState* Get();

  std::mutex mutex;
  bool initialized = false;  // under mutex
  uint64_t start = 0;        // under mutex; counts the starts, so a task of an earlier one can tell
  CefRefPtr<CefApp> app;
  CefRefPtr<CefApp> renderer_app;  // the renderer side's app, installed by tests
  CefSettings settings;
  std::vector<std::pair<std::string, int>> custom_schemes;
  // (scheme, host): the factory; host "" serves every host of the scheme.
  std::map<std::pair<std::string, std::string>, CefRefPtr<CefSchemeHandlerFactory>> factories;
  bool crash_reporting = false;
  std::vector<std::pair<std::string, std::string>> crash_keys;
  std::vector<std::string> crl_files;
  std::vector<std::string> cdm_paths;
  std::map<int, CefRefPtr<BrowserImpl>> browsers;
  std::shared_ptr<PageBackend> backend = CreateChosenBackend();

  std::atomic<int> next_browser_id{1};
  std::atomic<int64_t> next_frame_id{1};
  std::atomic<uint64_t> next_request_id{1};

  // The factory serving `url` (scheme and host from it), or null.
  CefRefPtr<CefSchemeHandlerFactory> FindFactory(const std::string& scheme, const std::string& host);
  bool IsCustomScheme(const std::string& scheme);
  std::shared_ptr<PageBackend> GetBackend();
  // Forgets the crash keys, CRL sets files and CDM paths; the caller holds `mutex`.
  void ForgetRecordsLocked();
};

// "scheme://host:port/path" split; the scheme and host lower-cased.
struct UrlParts {
  std::string scheme;
  std::string host;
  std::string path;
};
UrlParts SplitUrl(const std::string& url);

}  // namespace cef_internal

#endif  // CEF_SRC_RUNTIME_STATE_H_
