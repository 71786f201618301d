#include "utility/url_for_log.h"

#include "utility/url_host.h"

namespace utility {

namespace {

const size_t kMostShown = 256;
const char kNone[] = "-";

bool IsSchemeText(const std::string& text) {
  if (text.empty())
    return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && (i == 0 || !other))
      return false;
  }
  return true;
}

}  // namespace

std::string UrlForLog(const std::string& url) {
  UrlOrigin origin;
  if (!ParseUrlOrigin(url, &origin)) {
    const size_t colon = url.find(':');
    const std::string scheme = colon == std::string::npos ? std::string() : url.substr(0, colon);
    return IsSchemeText(scheme) ? scheme + ":" : kNone;
  }
  const std::string bare = url.substr(0, url.find_first_of("?#"));
  const size_t authority = bare.find("://") + 3;
  const size_t path = bare.find_first_of("/\\", authority);
  std::string shown = origin.scheme + "://" + origin.host;
  if (origin.port != -1)
    shown += ":" + std::to_string(origin.port);
  // A segment's parameters (";jsessionid=...") carry sessions as a query does.
  for (size_t at = path; at < bare.size();) {
    const size_t parameters = bare.find(';', at);
    const size_t next = parameters == std::string::npos ? std::string::npos : bare.find_first_of("/\\", parameters);
    shown += bare.substr(at, parameters == std::string::npos ? std::string::npos : parameters - at);
    at = next;
  }
  if (shown.size() > kMostShown)
    shown = shown.substr(0, kMostShown) + "...";
  // A line of the log stays one line.
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      c = '?';
  }
  return shown;
}

}  // namespace utility
