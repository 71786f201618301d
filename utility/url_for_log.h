// An address as a log line shows it: its origin and path only. Queries and fragments carry tokens, the user
// information of an authority a password, and an address that is no web address may be a local path.
#ifndef UTILITY_URL_FOR_LOG_H_
#define UTILITY_URL_FOR_LOG_H_

#include <string>

namespace utility {

// "scheme://host[:port]/path" of an address that ParseUrlOrigin reads, without the path segments' ";"
// parameters, with controls as "?" and at most 256 characters; for any other address its scheme and ":" alone,
// or "-" when it has none.
std::string UrlForLog(const std::string& url);

}  // namespace utility

#endif  // UTILITY_URL_FOR_LOG_H_
