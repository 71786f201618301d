/*
 * Decides from a page's URL whether it may call a family's method. The host list and the family
 * sites are process-wide, replaced by the two setters and read on each check under one mutex. A
 * call passes by the invokeAPI exemption, by the page reaching all families, or by the page being
 * the family's own site.
 */
#include "cef_jsapi/browser/jsapi_origin_policy.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "biz/biz_others/web_constants.h"
#include "utility/url_host.h"

namespace client_zell {

namespace {

std::mutex g_trusted_mutex;
std::vector<std::string> g_trusted_hosts;
// Family name -> the one site that also reaches it.
std::map<std::string, utility::UrlOrigin> g_family_sites;

int PortOf(const utility::UrlOrigin& origin) {
  return origin.port < 0 ? 443 : origin.port;
}

bool IsFamilySite(const std::string& url, const std::string& sdk_name) {
  utility::UrlOrigin origin;
  if (!utility::ParseUrlOrigin(url, &origin) || origin.scheme != "https")
    return false;
  std::lock_guard<std::mutex> lock(g_trusted_mutex);
  auto site = g_family_sites.find(sdk_name);
  return site != g_family_sites.end() && site->second.host == origin.host && PortOf(site->second) == PortOf(origin);
}

}  // namespace

void SetJsapiFamilySite(const std::string& sdk_name, const std::string& site) {
  utility::UrlOrigin origin;
  const bool usable = utility::ParseUrlOrigin(site, &origin) && origin.scheme == "https";
  std::lock_guard<std::mutex> lock(g_trusted_mutex);
  if (usable)
    g_family_sites[sdk_name] = origin;
  else
    g_family_sites.erase(sdk_name);
}

void SetJsapiTrustedHosts(const std::vector<std::string>& hosts) {
  // Copied before the lock is taken; after the swap it holds the old list, which is freed once the
  // lock is released.
  std::vector<std::string> kept = hosts;
  std::lock_guard<std::mutex> lock(g_trusted_mutex);
  g_trusted_hosts.swap(kept);
}

bool IsJsapiTrustedPage(const std::string& url) {
  utility::UrlOrigin origin;
  if (!utility::ParseUrlOrigin(url, &origin))
    return false;
  // The app scheme is settled by its host alone and never consults the configured list.
  if (origin.scheme == biz::SCHEME_APP)
    return origin.host == biz::DOMAIN_DESKTOP_VONMIR;
  if (origin.scheme != "https")
    return false;
  std::lock_guard<std::mutex> lock(g_trusted_mutex);
  return std::any_of(g_trusted_hosts.begin(), g_trusted_hosts.end(), [&origin](const std::string& entry) {
    return utility::HostMatchesEntry(origin.host, entry, utility::HostEntryReach::kHostOnly);
  });
}

bool IsJsapiCallAllowed(const std::string& url, const CefString& sdk_name, const CefString& api_name) {
  if (sdk_name == CefString("platform") && api_name == CefString("invokeAPI"))
    return true;
  // Each check locks and unlocks by itself; the mutex is not recursive, so they must not nest.
  return IsJsapiTrustedPage(url) || IsFamilySite(url, sdk_name.ToString());
}

}  // namespace client_zell
