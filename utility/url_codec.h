#ifndef UTILITY_URL_CODEC_H_
#define UTILITY_URL_CODEC_H_

#include <string>

namespace utility {

// Form coding for page URLs: "-", ".", "_", ASCII letters and digits are kept, a space becomes "+",
// every other byte (also "~" and all bytes from 0x80) becomes "%XX" with upper-case digits.
// Not interchangeable with UrlParser::urlEncode, which keeps letters and digits only.
std::string encodeUrl(const std::string& data);

// "+" becomes a space and "%XX" its byte; a "%" not followed by two hexadecimal digits is kept as it
// stands. Never fails.
std::string decodeUrl(const std::string& data);

namespace url_internal {

// Shared by both coder pairs: the value of a hexadecimal digit (-1 for any other character), and
// "%" with the byte's two upper-case digits.
int HexDigitValue(char c);
void AppendPercentEscape(unsigned char c, std::string* out);

}  // namespace url_internal

}  // namespace utility

#endif  // UTILITY_URL_CODEC_H_
