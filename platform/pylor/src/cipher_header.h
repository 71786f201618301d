// A work key wrapped for one holder: a conversation, this device (temporary keys) or an ACL. The wrapped form
// is what the SDK hands out as a cipher header; it authenticates its kind and the holder it was made for, so
// unwrapping it for another holder fails.
//
// Layout: "PYWK", version 1, kind, 12-byte nonce, the sealed 32-byte work key with its 16-byte tag.
#ifndef PYLOR_SRC_CIPHER_HEADER_H_
#define PYLOR_SRC_CIPHER_HEADER_H_

#include <cstdint>

#include "primitives.h"

namespace sorrin {
namespace internal {

enum class HeaderKind : uint8_t {
  kConversation = 1,
  kTemporary = 2,
  kAcl = 3,
};

constexpr size_t kWrappedKeySize = 4 + 1 + 1 + kNonceSize + kKeySize + kTagSize;

// `holder` names what the wrapping key belongs to (a conversation id, an ACL id).
bool WrapKey(HeaderKind kind, const Bytes& wrapping_key, const Bytes& holder, const Bytes& work_key, Bytes* header);
// False when the header is malformed (sets nothing).
bool ReadHeaderKind(const unsigned char* header, size_t len, HeaderKind* kind);
// A sorrin result: RESULT_ERROR_INVALID_CIPHER_HEADER for a malformed header or another kind,
// RESULT_ERROR_DECRYPT_FAILED when it was not made for this key and holder.
int UnwrapKey(HeaderKind kind, const Bytes& wrapping_key, const Bytes& holder, const unsigned char* header, size_t len,
              Bytes* work_key);

}  // namespace internal
}  // namespace sorrin

#endif  // PYLOR_SRC_CIPHER_HEADER_H_
