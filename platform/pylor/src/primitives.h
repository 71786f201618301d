// The few cryptographic building blocks the SDK is made of, over OpenSSL: AES-256-GCM, HKDF-SHA256,
// HMAC-SHA256, SM3 and the system's random source. Byte strings travel as std::string.
#ifndef PYLOR_SRC_PRIMITIVES_H_
#define PYLOR_SRC_PRIMITIVES_H_

#include <cstddef>
#include <string>

namespace sorrin {
namespace internal {

using Bytes = std::string;

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr size_t kSm3Size = 32;

// Empty when the random source fails.
Bytes RandomBytes(size_t count);

// Appends cipher text and tag to `out`.
bool Seal(const Bytes& key, const Bytes& nonce, const Bytes& aad, const unsigned char* plain, size_t plain_len,
          Bytes* out);
// `sealed` is cipher text followed by its tag; false when it does not authenticate under key, nonce and aad.
bool Open(const Bytes& key, const Bytes& nonce, const Bytes& aad, const unsigned char* sealed, size_t sealed_len,
          Bytes* out);

// A 32-byte key derived from `ikm`; empty on failure.
Bytes DeriveKey(const Bytes& ikm, const std::string& salt, const Bytes& info);
Bytes HmacSha256(const Bytes& key, const Bytes& data);
Bytes Sha256(const Bytes& data);
bool Sm3(const unsigned char* data, size_t len, unsigned char (&digest)[kSm3Size]);

bool ConstantTimeEquals(const Bytes& a, const Bytes& b);
// Overwrites a secret before its memory is released.
void Wipe(Bytes* secret);

std::string ToHex(const Bytes& bytes);
// False on odd length or a character outside 0-9a-fA-F.
bool FromHex(const std::string& hex, Bytes* out);

}  // namespace internal
}  // namespace sorrin

#endif  // PYLOR_SRC_PRIMITIVES_H_
