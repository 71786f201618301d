#include "utility/url_host.h"

#include <algorithm>

namespace utility {

namespace {

bool IsAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
  return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool IsScheme(const std::string& text) {
  if (text.empty() || !IsAsciiAlpha(text[0]))
    return false;
  for (char c : text) {
    if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.')
      return false;
  }
  return true;
}

// Lower case without a final dot; empty for anything but letters, digits, "-" and "_" in non-empty labels, or
// an IPv6 address in brackets.
std::string NormalisedHostName(std::string name) {
  name = LowerAscii(name);
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
    for (size_t i = 1; i + 1 < name.size(); ++i) {
      if (!IsHexDigit(name[i]) && name[i] != ':' && name[i] != '.')
        return std::string();
    }
    return name;
  }
  if (!name.empty() && name.back() == '.')
    name.pop_back();
  size_t label_start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '.') {
      if (i == label_start)
        return std::string();
      label_start = i + 1;
    } else if (!IsAsciiAlpha(name[i]) && !IsAsciiDigit(name[i]) && name[i] != '-' && name[i] != '_') {
      return std::string();
    }
  }
  return name;
}

// Browsers read a host whose last label is a number as an IPv4 address, in any of its spellings.
bool IsNumericHost(const std::string& host) {
  if (host.front() == '[')
    return true;
  const size_t last = host.rfind('.');
  const std::string label = host.substr(last == std::string::npos ? 0 : last + 1);
  if (label.compare(0, 2, "0x") == 0)
    return std::all_of(label.begin() + 2, label.end(), IsHexDigit);
  return std::all_of(label.begin(), label.end(), IsAsciiDigit);
}

bool ParsePort(const std::string& text, int* port) {
  *port = -1;
  if (text.empty())
    return true;
  if (text.size() > 5)
    return false;
  int value = 0;
  for (char c : text) {
    if (!IsAsciiDigit(c))
      return false;
    value = value * 10 + (c - '0');
  }
  if (value > 65535)
    return false;
  *port = value;
  return true;
}

}  // namespace

bool ParseUrlOrigin(const std::string& url, UrlOrigin* origin) {
  const size_t separator = url.find("://");
  if (separator == std::string::npos || !IsScheme(url.substr(0, separator)))
    return false;
  const size_t start = separator + 3;
  const size_t end = url.find_first_of("/?#\\", start);
  const std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // User information lets "https://trusted.example@elsewhere/" name another host than it shows.
  if (authority.empty() || authority.find('@') != std::string::npos)
    return false;
  size_t host_end = authority.find(':');
  if (authority[0] == '[') {
    host_end = authority.find(']');
    if (host_end == std::string::npos)
      return false;
    ++host_end;
    if (host_end < authority.size() && authority[host_end] != ':')
      return false;
  }
  const std::string host = NormalisedHostName(authority.substr(0, host_end));
  int port = -1;
  if (host.empty() || (host_end < authority.size() && !ParsePort(authority.substr(host_end + 1), &port)))
    return false;
  origin->scheme = LowerAscii(url.substr(0, separator));
  origin->host = host;
  origin->port = port;
  return true;
}

std::string UrlHostForTrust(const std::string& url) {
  UrlOrigin origin;
  return ParseUrlOrigin(url, &origin) ? origin.host : std::string();
}

bool HostMatchesEntry(const std::string& host, const std::string& entry, HostEntryReach reach) {
  const bool below_only = !entry.empty() && entry[0] == '.';
  const std::string name = NormalisedHostName(below_only ? entry.substr(1) : entry);
  const std::string wanted = NormalisedHostName(host);
  if (name.empty() || wanted.empty())
    return false;
  if (wanted == name)
    return !below_only;
  if (IsNumericHost(name) || IsNumericHost(wanted))
    return false;
  if (!below_only && reach == HostEntryReach::kHostOnly)
    return false;
  return wanted.size() > name.size() && wanted[wanted.size() - name.size() - 1] == '.' &&
         wanted.compare(wanted.size() - name.size(), name.size(), name) == 0;
}

}  // namespace utility
