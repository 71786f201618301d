#include "cef_jsapi/browser/jsapi_origin_policy.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "biz/biz_others/web_constants.h"

namespace client_zell {

namespace {

std::mutex g_trusted_mutex;
std::vector<std::string> g_trusted_hosts;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Scheme and host of `url`, lower case; false for a URL with no authority or with user information, which
// could make a host look like another.
bool SplitOrigin(const std::string& url, std::string* scheme, std::string* host) {
  const size_t separator = url.find("://");
  if (separator == std::string::npos || separator == 0)
    return false;
  *scheme = Lower(url.substr(0, separator));
  const size_t start = separator + 3;
  const size_t end = url.find_first_of("/?#\\", start);
  const std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (authority.empty() || authority.find('@') != std::string::npos)
    return false;
  *host = Lower(authority.substr(0, authority.find(':')));
  return !host->empty();
}

}  // namespace

void SetJsapiTrustedHosts(const std::vector<std::string>& hosts) {
  std::vector<std::string> lowered;
  for (const std::string& host : hosts) {
    if (!host.empty())
      lowered.push_back(Lower(host));
  }
  std::lock_guard<std::mutex> lock(g_trusted_mutex);
  g_trusted_hosts.swap(lowered);
}

bool IsJsapiTrustedPage(const std::string& url) {
  std::string scheme, host;
  if (!SplitOrigin(url, &scheme, &host))
    return false;
  if (scheme == biz::SCHEME_APP)
    return host == biz::DOMAIN_DESKTOP_VONMIR;
  if (scheme != "https")
    return false;
  std::lock_guard<std::mutex> lock(g_trusted_mutex);
  return std::find(g_trusted_hosts.begin(), g_trusted_hosts.end(), host) != g_trusted_hosts.end();
}

bool IsJsapiCallAllowed(const std::string& url, const CefString& sdk_name, const CefString& api_name) {
  if (sdk_name == CefString("platform") && api_name == CefString("invokeAPI"))
    return true;
  return IsJsapiTrustedPage(url);
}

}  // namespace client_zell
