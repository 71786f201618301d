// Sign-in replies carry the user's credentials; what of them reaches a log goes through here first.
#ifndef BIZ_LOGIN_REPLY_REDACTION_H_
#define BIZ_LOGIN_REPLY_REDACTION_H_

#include <string>

namespace biz {

// The reply text with the value of every member whose decoded name ends in "token" or "ticket" (any case, at any
// depth) replaced by "***": access, refresh and IM tokens and the MFA ticket. Works on the raw text, so a
// body cut short or otherwise not JSON is masked as far as it goes.
std::string RedactTokenFields(const std::string& body);

}  // namespace biz

#endif  // BIZ_LOGIN_REPLY_REDACTION_H_
