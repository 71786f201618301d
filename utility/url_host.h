// The one reading of a URL's host for every trust decision (white domains, trusted pages, media hosts,
// origins), and the one rule that matches a host against a trusted-host list. Where this reader and a
// browser could take a URL to name different hosts, the reader names none.
#ifndef UTILITY_URL_HOST_H_
#define UTILITY_URL_HOST_H_

#include <string>

namespace utility {

struct UrlOrigin {
  std::string scheme;  // lower case
  std::string host;    // lower case ASCII, without a final dot; an IPv6 address keeps its brackets
  int port = -1;       // -1 when the URL names none
};

// Scheme, host and port of "scheme://authority...", the authority ending at the first "/", "?", "#" or "\".
// False for anything else and for an authority with user information ("@"), spaces or control characters,
// percent escapes, an empty label, a port that is no number up to 65535, or a host that is not plain ASCII:
// a browser maps such hosts by IDNA rules of its own, so trusted names are listed in their "xn--" form.
bool ParseUrlOrigin(const std::string& url, UrlOrigin* origin);

// The host ParseUrlOrigin reads, or empty.
std::string UrlHostForTrust(const std::string& url);

// How far a list's plain entries reach.
enum class HostEntryReach { kHostOnly, kHostAndBelow };

// Whether `host` (as ParseUrlOrigin gives it) is named by the list entry `entry`, letter case and a final dot
// ignored. An entry with a leading dot names the hosts below it only; a plain entry names its host and, with
// kHostAndBelow, the hosts below it at a dot. Numeric hosts (IP addresses) are only ever named whole.
bool HostMatchesEntry(const std::string& host, const std::string& entry, HostEntryReach reach);

}  // namespace utility

#endif  // UTILITY_URL_HOST_H_
