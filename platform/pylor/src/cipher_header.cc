/*
 * Wraps a work key under another key into a header of fixed size, 6 + 12 + 32 + 16 = 66 bytes, and
 * unwraps it again. WrapKey writes the preamble and nonce in clear and seals the key behind them.
 * UnwrapKey lets ReadHeaderKind check length and preamble before it reads at fixed offsets.
 */
#include "cipher_header.h"

#include <cstring>

#include "pylor/pylor.h"

namespace sorrin {
namespace internal {

namespace {

const char kMagic[4] = {'P', 'Y', 'W', 'K'};
const uint8_t kVersion = 1;
const size_t kPreambleSize = 6;

// The holder is not stored in the header, so the reader has to supply the same one. A changed kind
// byte or another holder makes Open fail.
Bytes AssociatedData(const unsigned char* preamble, const Bytes& holder) {
  Bytes aad(reinterpret_cast<const char*>(preamble), kPreambleSize);
  aad += holder;
  return aad;
}

}  // namespace

bool WrapKey(HeaderKind kind, const Bytes& wrapping_key, const Bytes& holder, const Bytes& work_key, Bytes* header) {
  if (work_key.size() != kKeySize)
    return false;
  // Fresh for each wrap, because one wrapping key seals many work keys and a nonce must not repeat
  // under the same key.
  const Bytes nonce = RandomBytes(kNonceSize);
  if (nonce.empty())
    return false;
  unsigned char preamble[kPreambleSize];
  std::memcpy(preamble, kMagic, 4);
  preamble[4] = kVersion;
  preamble[5] = static_cast<uint8_t>(kind);
  Bytes out(reinterpret_cast<char*>(preamble), kPreambleSize);
  out += nonce;
  if (!Seal(wrapping_key, nonce, AssociatedData(preamble, holder),
            reinterpret_cast<const unsigned char*>(work_key.data()), work_key.size(), &out))
    return false;
  header->swap(out);
  return true;
}

bool ReadHeaderKind(const unsigned char* header, size_t len, HeaderKind* kind) {
  if (!header || len != kWrappedKeySize || std::memcmp(header, kMagic, 4) != 0 || header[4] != kVersion)
    return false;
  // The range is checked before the cast, so `*kind` is one of the declared kinds.
  if (header[5] < static_cast<uint8_t>(HeaderKind::kConversation) || header[5] > static_cast<uint8_t>(HeaderKind::kAcl))
    return false;
  *kind = static_cast<HeaderKind>(header[5]);
  return true;
}

int UnwrapKey(HeaderKind kind, const Bytes& wrapping_key, const Bytes& holder, const unsigned char* header, size_t len,
              Bytes* work_key) {
  HeaderKind actual;
  if (!ReadHeaderKind(header, len, &actual) || actual != kind)
    return RESULT_ERROR_INVALID_CIPHER_HEADER;
  const Bytes nonce(reinterpret_cast<const char*>(header + kPreambleSize), kNonceSize);
  // Opened into a local, so `*work_key` is untouched on failure.
  Bytes key;
  if (!Open(wrapping_key, nonce, AssociatedData(header, holder), header + kPreambleSize + kNonceSize,
            kKeySize + kTagSize, &key))
    return RESULT_ERROR_DECRYPT_FAILED;
  work_key->swap(key);
  return RESULT_SUCCESS;
}

}  // namespace internal
}  // namespace sorrin
