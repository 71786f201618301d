#include "biz/scheme/unsafe_url.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

namespace biz {

size_t findCaseInsensitive(std::string text, std::string pattern, size_t pos) {
  auto lower = [](std::string& s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  };
  lower(text);
  lower(pattern);
  return text.find(pattern, pos);
}

namespace {

// What the client opens from a page or an in-app link: web pages, its own packed content, and the in-app
// links of the scheme table. Anything else (blob:, filesystem:, file: ...) is refused.
const char* const kOpenedSchemes[] = {"http", "https", "app", "vonmir", "vonmirgov", "vididudiv", "vxmd"};

// The scheme before the first ":" in lower case; empty when there is none, as in a relative address.
std::string SchemeOf(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
    return std::string();
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '+' && c != '-' && c != '.')
      return std::string();
    c = static_cast<char>(std::tolower(u));
  }
  return scheme;
}

}  // namespace

bool isThatUnsafeUrl(const std::string& /*tag*/, const std::string& url) {
  // Browsers drop these while they parse a URL, so "java\tscript:" is still a script.
  std::string cleaned;
  cleaned.reserve(url.size());
  for (char c : url) {
    if (c != '\t' && c != '\n' && c != '\r')
      cleaned.push_back(c);
  }
  if (cleaned.empty())
    return false;
  // They also skip leading controls and spaces, so " blob:" names the blob scheme.
  size_t first = 0;
  while (first < cleaned.size() && static_cast<unsigned char>(cleaned[first]) <= 0x20)
    ++first;
  const std::string scheme = SchemeOf(cleaned.substr(first));
  if (std::find(std::begin(kOpenedSchemes), std::end(kOpenedSchemes), scheme) == std::end(kOpenedSchemes))
    return true;
  // Still refused where the address carries one of these on to a page that may follow it.
  for (const char* unsafe : {"file:", "javascript:", "data:", "mhtml:", "view-source:"}) {
    if (findCaseInsensitive(cleaned, unsafe, 0) != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace biz
