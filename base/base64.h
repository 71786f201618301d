// Standard alphabet (RFC 4648) with "=" padding.
#ifndef BASE_BASE64_H_
#define BASE_BASE64_H_

#include <string>

#include "base/strings/string_view_alias.h"

namespace base {

void Base64Encode(StringPiece input, std::string* output);
std::string Base64Encode(StringPiece input);

// Strict: the length must be a multiple of four and only the alphabet and trailing padding may occur.
// On failure `output` is left untouched.
bool Base64Decode(StringPiece input, std::string* output);

}  // namespace base

#endif  // BASE_BASE64_H_
