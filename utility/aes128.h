#ifndef UTILITY_AES128_H_
#define UTILITY_AES128_H_

#include <string>

namespace utility {

// AES-128 in ECB mode with PKCS#7-style padding, under the caller's 16-byte key. The names are
// historical: no RSA is involved. Callers that store the cipher bytes as text wrap them in base64.

// Raw cipher bytes, a multiple of 16 and at least 16; empty when the key cannot be set up.
std::string rsa128_encode(const std::string& input, unsigned char (&key)[16]);

// Empty when the input is not a multiple of 16 long, the key cannot be set up or the final byte is
// 0x80 or more. A final byte from 17 to 127 leaves the plain text as it is.
std::string rsa128_decode(const std::string& input, unsigned char (&key)[16]);

}  // namespace utility

#endif  // UTILITY_AES128_H_
