// Which pages may call which families. The client's own content (the app scheme on the desktop host) and the
// https pages of configured trusted hosts reach every family; the https site a family is given to (the web
// meeting host's, for the conference family its meeting page calls) reaches that family too; any other page
// reaches only the platform family's invokeAPI, which the open-platform gate guards. The local http hosts
// serve the user's files, so a page there is never trusted.
#ifndef CEF_JSAPI_BROWSER_JSAPI_ORIGIN_POLICY_H_
#define CEF_JSAPI_BROWSER_JSAPI_ORIGIN_POLICY_H_

#include <string>
#include <vector>

#include "include/cef_base.h"

namespace client_zell {

// Any thread; replaces the trusted hosts, each naming its host whole or, with a leading dot, the hosts below
// it (utility::HostMatchesEntry).
void SetJsapiTrustedHosts(const std::vector<std::string>& hosts);
// Any thread; pages of the https site `site` (its scheme, host and port, from an address such as
// "https://meeting.example:8443") reach the family `sdk_name` as well; an empty or unreadable site, or one
// that is not https, gives the family to no site.
void SetJsapiFamilySite(const std::string& sdk_name, const std::string& site);
// Whether a page at `url` reaches every family.
bool IsJsapiTrustedPage(const std::string& url);
// Whether a page at `url` may call `vonmir.<sdk_name>.<api_name>`.
bool IsJsapiCallAllowed(const std::string& url, const CefString& sdk_name, const CefString& api_name);

}  // namespace client_zell

#endif  // CEF_JSAPI_BROWSER_JSAPI_ORIGIN_POLICY_H_
