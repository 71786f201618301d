/*
 * Fills in what a request needs before it is sent. Each constructor draws a timestamp and a nonce;
 * the ones taking a host and a URI then copy the caller's form and headers and write the default
 * headers over them. Gateway requests also carry device and application values, which are computed
 * once for the process and reused by later requests.
 */
#include "biz/pvnet/http_request.h"

#include "utility/path_helper.h"
#include "utility/request_helper.h"

namespace biz {

// Indexed by HttpMethod, so the order must follow the enum: kHttpMethodDelete is 5 and
// http_methods[5] is "DELETE".
const char* const http_methods[8] = {"GET", "HEAD", "POST", "OPTIONS", "PUT", "DELETE", "TRACE", "CONNECT"};

utility::OsInfo os_info;
std::string app_version;
std::atomic<bool> init_os_info{false};
std::mutex info_mutex;

namespace {

const char kContentType[] = "Content-Type";
const char kFormContentType[] = "application/x-www-form-urlencoded";

// The acquire load pairs with the release store at the end: a thread that reads true also sees
// os_info and app_version complete, and may read them without the lock.
void InitOsInfoOnce() {
  if (init_os_info.load(std::memory_order_acquire))
    return;
  std::lock_guard<std::mutex> lock(info_mutex);
  // Another thread may have filled the values in while this one waited for the lock; writing them
  // again would race with readers that no longer lock.
  if (init_os_info.load(std::memory_order_relaxed))
    return;
  utility::OsShell::GetOsInfo(os_info);
  app_version = utility::PathHelper::GetCurrentVersion();
  init_os_info.store(true, std::memory_order_release);
}

// A value outside 0 to 7 gives "GET" instead of a read past the table.
const char* MethodName(HttpMethod cmd) {
  return cmd >= kHttpMethodGet && cmd <= kHttpMethodConnect ? http_methods[cmd] : http_methods[kHttpMethodGet];
}

}  // namespace

HttpRequest::HttpRequest(HttpMethod http_cmd, const std::string& in_url, void* in_user_data) {
  Init();
  use_url = true;
  url = in_url;
  user_data = in_user_data;
}

HttpRequest::HttpRequest(HttpMethod http_cmd, const std::string& http_host, const std::string& api_key,
                         const std::string& http_uri, bool gateway)
    : HttpRequest(http_cmd, http_host, api_key, http_uri, HttpForm(), HttpHeader(), gateway) {}

HttpRequest::HttpRequest(HttpMethod http_cmd, const std::string& http_host, const std::string& api_key,
                         const std::string& http_uri, const HttpForm& query_params, bool gateway)
    : HttpRequest(http_cmd, http_host, api_key, http_uri, query_params, HttpHeader(), gateway) {}

HttpRequest::HttpRequest(HttpMethod http_cmd, const std::string& http_host, const std::string& api_key,
                         const std::string& http_uri, const HttpForm& query_params, const HttpHeader& in_header,
                         bool gateway) {
  Init();
  cmd = http_cmd;
  use_gateway = gateway;
  host = http_host;
  uri = http_uri;
  method = MethodName(http_cmd);
  http_form = query_params;
  http_header = in_header;
  // Must come last: initHeader reads use_gateway, timestamp and nonce, and its entries replace
  // those just copied from in_header.
  initHeader(api_key, gateway);
}

// Both pointers start as null, so a request deleted before it was prepared releases nothing here.
HttpRequest::~HttpRequest() {
  if (headers)
    curl_slist_free_all(headers);
  if (curl)
    curl_easy_cleanup(curl);
}

void HttpRequest::Init() {
  timestamp = utility::GetTimeString("UTC");
  nonce = utility::GetNonce();
}

void HttpRequest::initHeader(const std::string& api_key, bool gateway) {
  http_header[kContentType] = kFormContentType;
  if (!use_gateway)
    return;
  InitOsInfoOnce();
  const std::pair<std::string, std::string> lip_and_mac = utility::GetLipAndMac();
  http_header["apiKey"] = api_key;
  http_header["X-Hmac-Auth-Version"] = "1.0";
  http_header["X-Hmac-Auth-IP"] = lip_and_mac.second;
  http_header["X-Hmac-Auth-Mac"] = lip_and_mac.first;
  http_header["X-Hmac-Auth-Timestamp"] = timestamp;
  http_header["X-Hmac-Auth-Nonce"] = nonce;
  http_header["clientDeviceType"] = "linux_x";
  http_header["clientDeviceModel"] = os_info.name + ":" + os_info.machine_code;
  http_header["clientDeviceOSVersion"] = os_info.version;
  http_header["clientAppName"] = "vonmirgov";
  http_header["clientChannelId"] = "200000";
  http_header["clientAppVersion"] = app_version;
}

}  // namespace biz
