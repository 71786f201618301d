// The process-wide HTTP client of the business layer: prepares each request as one libcurl transfer,
// signs gateway requests, and runs every request on a thread of its own.
#ifndef BIZ_PVNET_HTTP_MANAGER_H_
#define BIZ_PVNET_HTTP_MANAGER_H_

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "biz/biz_others/error_result.h"
#include "biz/pvnet/http_request.h"
#include "utility/singleton.h"

namespace biz {

// The transfer completed; any HTTP status. Runs on the request's worker thread.
using HttpResponseCallback = std::function<void(HttpResponse&)>;
// The transfer failed. Runs on the request's worker thread.
using HttpErrorCallback = std::function<void(ErrorResult&)>;
// The failure as code and narrow reason.
using HttpCodeErrorCallback = std::function<void(int, std::string&)>;
// The body a request's thread runs; it owns the request and deletes it after the callback.
using HttpRequestRunable = std::function<void(HttpRequest*, HttpResponseCallback, HttpErrorCallback)>;

class HttpManager : public utility::Singleton<HttpManager> {
 public:
  enum State : int32_t { kIdle = 0, kStarting = 1, kReady = 2, kClosing = 4 };

  // Returns the state reached, or the state found when another call got there first.
  int Initialize();
  // Lets the requests still running finish for a short while, then ends the rest; returns within a few seconds
  // whatever the servers do. No request's callback runs once it has returned, so that none reaches libcurl's
  // global state or the objects the process tears down after it.
  int Finalize();
  // Waits up to `limit` for the requests still running (whether or not the manager was initialised); true
  // when none is left.
  bool WaitForRequests(std::chrono::milliseconds limit);

  // Tests only: no transfer prepared from now on lasts longer than `limit` (zero: each request's own time-out
  // again), so that a test of a time-out does not wait out the product's.
  void SetTransferLimitForTesting(std::chrono::milliseconds limit);

  // The CA bundle TLS peers are verified against; empty means the system's store.
  void SetCarertPemFilePath(const std::string& path);
  std::string cacert_pem_file_path() const;

  // Prepares the transfer; signs a gateway request when `secret_key` is not empty. A request that cannot be
  // prepared is marked so that its runner reports the failure.
  void AddRequest(HttpRequest* http_req, const std::string& secret_key);
  // Starts a detached thread that runs `runable` once. From here on the request belongs to that thread.
  // Finalize waits for it.
  void RunRequest(HttpRequest* http_req, HttpRequestRunable runable, HttpResponseCallback onResponse,
                  HttpErrorCallback onFailure);
  void RunRequest(HttpRequest* http_req, HttpResponseCallback onResponse, HttpErrorCallback onFailure);
  void RunRequest(HttpRequest* http_req, HttpResponseCallback onResponse, HttpCodeErrorCallback onFailure);
  // Releases a prepared request that was never run.
  void DelRequest(HttpRequest* http_req);

  static void SignRequest(HttpRequest* http_req, const std::string& secret, bool sort_value);
  static std::string SignString(const std::string& secret, const std::string& data);
  // The unescaped form that is signed. With `sort_values` the repeated values of a field are sorted in place.
  static std::string Serialize(HttpForm& maps, char delimiter, bool sort_values);
  // The form as sent; empty when an escape fails.
  static std::string Serialize(CURL* curl, const HttpForm& form_data, bool escape);
  // libcurl's percent-encoding, released with curl_free; null without a handle.
  static char* CurlEasyEscape(CURL* curl, const std::string& data);

  // The runner of gateway, login-server and configuration requests.
  static void DefaultRunner(HttpRequest* http_req, HttpResponseCallback onResponse, HttpErrorCallback onFailure);
  // The failure of a transfer, naming the request's URL with its query values masked.
  static ErrorResult TransferError(CURLcode code, const std::string& url);

  static size_t callback_write(char* ptr, size_t size, size_t nmemb, void* request);
  static size_t callback_header(char* buffer, size_t size, size_t nitems, void* request);
  static size_t callback_read(char* buffer, size_t size, size_t nitems, void* request);
  // libcurl's progress callback of every transfer: non-zero (end the transfer) once Finalize ends it.
  static int callback_progress(void* unused, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                               curl_off_t ulnow);
  // On a request's thread: true once Finalize has told the request to end. A runner that sets a progress
  // callback of its own ends its transfer when this turns true.
  static bool TransferEnding();
  static int callback_debug(CURL* handle, curl_infotype type, char* data, size_t size, void* user);
  static void dump(const char* text, FILE* stream, const unsigned char* ptr, size_t size);

 private:
  friend class utility::Singleton<HttpManager>;
  HttpManager() = default;
  ~HttpManager();

  CURLM* multi_handle_ = nullptr;
  CURLMsg* msg_ = nullptr;
  std::string cacert_pem_file_path_;
  std::atomic<bool> ready_{false};
  std::atomic<int32_t> statment_{kIdle};
  std::atomic<int64_t> transfer_limit_ms_{0};
  uint32_t dlspeed_limit_ = 0;
  uint32_t ulspeed_limit_ = 0;
  mutable std::mutex ca_mutex_;
  // The request threads that have not returned; shared with them, since they may outlive the manager.
  struct Running {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
  };
  // The requests started between two Finalize calls. Finalize ends them: their transfers stop, and their
  // callbacks that have not begun are dropped.
  struct Generation {
    std::atomic<bool> ending{false};
    int running = 0;  // under Running::mutex
  };
  std::shared_ptr<Running> running_ = std::make_shared<Running>();
  // Under running_->mutex.
  std::shared_ptr<Generation> generation_ = std::make_shared<Generation>();
};

// Signs with the configured gateway secret, prepares and runs the request with the default runner.
void PerformHttpRequest(HttpRequest* http_req, HttpResponseCallback onResponse, HttpErrorCallback onFailure);
void PerformHttpRequest(HttpRequest* http_req, HttpResponseCallback onResponse, HttpCodeErrorCallback onFailure);

}  // namespace biz

#endif  // BIZ_PVNET_HTTP_MANAGER_H_
