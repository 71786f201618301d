// Masks secrets in texts that reach logs and failure reasons: query values (they carry access tokens),
// user names and passwords in URLs, and the values of credential headers.
#ifndef BIZ_PVNET_LOG_REDACTION_H_
#define BIZ_PVNET_LOG_REDACTION_H_

#include <string>

namespace biz {

// "https://h/p?access_token=abc&x=1#f" -> "https://h/p?access_token=***&x=***"; "https://u:pw@h/" ->
// "https://***@h/".
std::string RedactUrl(const std::string& url);

// "a=1&b=2" -> "a=***&b=***".
std::string RedactForm(const std::string& form);

// One raw header line: the value of a credential header ("apiKey", "X-Hmac-Auth-Signature", "Cookie",
// "Set-Cookie", "Authorization") is masked, and a request line's query is redacted.
std::string RedactHeaderLine(const std::string& line);

}  // namespace biz

#endif  // BIZ_PVNET_LOG_REDACTION_H_
