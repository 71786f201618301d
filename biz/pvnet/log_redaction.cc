/*
 * Rewrites forms, URLs and raw header lines so that their secret parts become a fixed mask while
 * names, hosts and paths stay readable. RedactForm does the masking of query values; RedactUrl and
 * RedactHeaderLine cut out the query and pass it there. The functions share no state and return
 * new strings.
 */
#include "biz/pvnet/log_redaction.h"

#include <strings.h>

namespace biz {

namespace {

const char kMask[] = "***";

}  // namespace

std::string RedactForm(const std::string& form) {
  std::string out;
  size_t start = 0;
  while (start <= form.size()) {
    size_t end = form.find('&', start);
    if (end == std::string::npos)
      end = form.size();
    const std::string item = form.substr(start, end - start);
    const size_t eq = item.find('=');
    // Only the first '=' splits an item, so "t=ab==" becomes "t=***"; an item without '=' is kept
    // as it is.
    out += eq == std::string::npos ? item : item.substr(0, eq + 1) + kMask;
    if (end == form.size())
      break;
    out += '&';
    start = end + 1;
  }
  return out;
}

std::string RedactUrl(const std::string& url) {
  std::string out = url.substr(0, url.find('#'));
  // The query is split off before the search for '@', so that an '@' in a query value is not taken
  // for the end of the user name and password.
  const size_t query = out.find('?');
  std::string tail;
  if (query != std::string::npos) {
    tail = "?" + RedactForm(out.substr(query + 1));
    out.resize(query);
  }
  const size_t scheme = out.find("://");
  const size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t path = out.find('/', authority);
  const size_t at = out.rfind('@', path == std::string::npos ? std::string::npos : path);
  if (at != std::string::npos && at >= authority)
    out.replace(authority, at - authority, kMask);
  return out + tail;
}

std::string RedactHeaderLine(const std::string& line) {
  static const char* const kSecretHeaders[] = {"apiKey", "X-Hmac-Auth-Signature", "Cookie", "Set-Cookie",
                                               "Authorization"};
  const size_t colon = line.find(':');
  if (colon != std::string::npos) {
    const std::string name = line.substr(0, colon);
    for (const char* secret : kSecretHeaders) {
      if (strcasecmp(name.c_str(), secret) == 0) {
        // The line ending is kept: "cookie: a=b\r\n" becomes "cookie: ***\r\n".
        const size_t end = line.find_first_of("\r\n");
        return name + ": " + kMask + (end == std::string::npos ? "" : line.substr(end));
      }
    }
  }
  // A request line, "POST /path?query HTTP/1.1".
  const size_t first_space = line.find(' ');
  const size_t query = line.find('?');
  // Other headers whose value has a query pass here too: "Location: /p?t=1" becomes "Location:
  // /p?t=***".
  if (first_space != std::string::npos && query != std::string::npos && query > first_space) {
    const size_t query_end = line.find(' ', query);
    const std::string rest = query_end == std::string::npos ? std::string() : line.substr(query_end);
    return line.substr(0, query + 1) +
           RedactForm(
               line.substr(query + 1, query_end == std::string::npos ? std::string::npos : query_end - query - 1)) +
           rest;
  }
  return line;
}

}  // namespace biz
