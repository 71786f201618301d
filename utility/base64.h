#ifndef UTILITY_BASE64_H_
#define UTILITY_BASE64_H_

#include <string>

namespace utility {

// Standard RFC 4648 alphabet with "=" padding and no line breaks.
std::string base64_encode(const unsigned char* bytes, unsigned int length);

// Lenient by design: decoding stops quietly at the first "=" or at the first character outside the
// alphabet (so white space ends it); a trailing group of 2 or 3 characters still yields its bytes.
std::string base64_decode(const std::string& text);

}  // namespace utility

#endif  // UTILITY_BASE64_H_
