// One HTTP call to a server, and the gateway's wire format: default and gateway headers, the form, and
// what is signed.
#ifndef BIZ_PVNET_HTTP_REQUEST_H_
#define BIZ_PVNET_HTTP_REQUEST_H_

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "utility/os_shell.h"

namespace biz {

enum HttpMethod : int32_t {
  kHttpMethodGet = 0,
  kHttpMethodHead = 1,
  kHttpMethodPost = 2,
  kHttpMethodOptions = 3,
  kHttpMethodPut = 4,
  kHttpMethodDelete = 5,
  kHttpMethodTrace = 6,
  kHttpMethodConnect = 7,
};

extern const char* const http_methods[8];

// Both ordered by plain byte comparison of the names; that order is the order on the wire.
using HttpForm = std::map<std::string, std::vector<std::string>>;
using HttpHeader = std::map<std::string, std::string>;

struct HttpResponse {
  uint32_t code = 0;   // HTTP status
  std::string header;  // every received header line, raw
  std::string body;
  std::string type;  // content type, empty when the reply has none
};

// Gateway header values shared by every request of the process, computed on the first gateway request.
extern utility::OsInfo os_info;
extern std::string app_version;
extern std::atomic<bool> init_os_info;
extern std::mutex info_mutex;

// Built by a caller, handed once to the HTTP manager, then owned and deleted by its worker thread.
class HttpRequest {
 public:
  // A plain download of `url`; always a GET, whatever `http_cmd` says.
  HttpRequest(HttpMethod http_cmd, const std::string& url, void* user_data);
  HttpRequest(HttpMethod http_cmd, const std::string& http_host, const std::string& api_key,
              const std::string& http_uri, bool gateway);
  HttpRequest(HttpMethod http_cmd, const std::string& http_host, const std::string& api_key,
              const std::string& http_uri, const HttpForm& query_params, bool gateway);
  // Default headers replace a caller's header of the same name.
  HttpRequest(HttpMethod http_cmd, const std::string& http_host, const std::string& api_key,
              const std::string& http_uri, const HttpForm& query_params, const HttpHeader& in_header, bool gateway);
  ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  void initHeader(const std::string& api_key, bool gateway);

  bool enable_verbose = false;
  bool form_urlencoded = false;
  bool use_url = false;
  bool use_ssl = true;
  bool use_gateway = false;
  // Certificates and host names are always verified; these stay for callers that set them.
  bool verify_peer = true;
  bool verify_host = true;
  std::string host;
  std::string uri;
  std::string timestamp;
  std::string nonce;
  std::string payload;
  std::string plain;
  std::string signature;
  std::string method = "GET";
  std::string payload_urlencoded;
  std::string url;
  uint32_t state = 0;  // 0 created, 1 transfer running, 2 transfer finished
  uint32_t cmd = kHttpMethodGet;
  uint32_t timeout = 30;  // whole transfer, seconds
  HttpHeader http_header;
  HttpForm http_form;
  HttpResponse http_resp;
  curl_slist* headers = nullptr;
  CURL* curl = nullptr;
  void* user_data = nullptr;
  // Why the request must fail without being sent: a transfer code set while it was prepared, or a local
  // reason from its builder. The worker thread reports either through the failure callback.
  CURLcode prepare_error = CURLE_OK;
  std::string refused_reason;

 private:
  void Init();
};

}  // namespace biz

#endif  // BIZ_PVNET_HTTP_REQUEST_H_
