// The test every URL from a page or an in-app link passes before the client opens it. Below both the
// open-platform service and the scheme manager, so that each unit's own check is this one.
#ifndef BIZ_SCHEME_UNSAFE_URL_H_
#define BIZ_SCHEME_UNSAFE_URL_H_

#include <string>

namespace biz {

// Position of the first `pattern` at or after `pos` in `text`, ASCII letters compared without case; npos when
// there is none.
size_t findCaseInsensitive(std::string text, std::string pattern, size_t pos = 0);

// True, once tabs and line breaks are taken out, for a URL whose scheme is not one the client opens (http,
// https, app and the in-app link schemes; a relative address has none), or that holds, in any letter case and
// anywhere, "file:", "javascript:", "data:", "mhtml:" or "view-source:". An empty URL is safe. `tag` names the
// caller and changes nothing.
bool isThatUnsafeUrl(const std::string& tag, const std::string& url);

}  // namespace biz

#endif  // BIZ_SCHEME_UNSAFE_URL_H_
