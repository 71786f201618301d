/*
 * Wraps OpenSSL's cipher, key derivation, digest and random calls so that callers deal in byte
 * strings and simple failure values. Seal and Open share StartGcm, which checks the sizes and
 * loads key, nonce and associated data before any text is processed. Both append to the caller's
 * string and cut it back to its earlier length when an OpenSSL step fails. No state is kept
 * between calls.
 */
#include "primitives.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

namespace sorrin {
namespace internal {

namespace {

// Lets CipherCtx release the context on each early return of Seal and Open.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

const unsigned char* U(const Bytes& b) {
  return reinterpret_cast<const unsigned char*>(b.data());
}

// Expects a fresh context and leaves it ready for the text itself.
bool StartGcm(EVP_CIPHER_CTX* ctx, bool encrypt, const Bytes& key, const Bytes& nonce, const Bytes& aad) {
  if (key.size() != kKeySize || nonce.size() != kNonceSize)
    return false;
  // The cipher is chosen first, without key or nonce, because the nonce length can only be set on
  // a chosen cipher and must be set before the nonce is loaded.
  if (EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1)
    return false;
  if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1)
    return false;
  // The null cipher and the -1 keep the cipher and direction set by the first call.
  if (EVP_CipherInit_ex(ctx, nullptr, nullptr, U(key), U(nonce), -1) != 1)
    return false;
  int unused = 0;
  // A null output buffer marks the input as associated data: it is authenticated but produces no
  // output.
  return aad.empty() || EVP_CipherUpdate(ctx, nullptr, &unused, U(aad), static_cast<int>(aad.size())) == 1;
}

}  // namespace

// A count of 0 also gives an empty string, so empty means failure only to callers that ask for at
// least one byte.
Bytes RandomBytes(size_t count) {
  Bytes out(count, '\0');
  if (count && RAND_bytes(reinterpret_cast<unsigned char*>(&out[0]), static_cast<int>(count)) != 1)
    return Bytes();
  return out;
}

// A nonce must not be used twice under the same key: GCM loses both its secrecy and its
// authentication then.
bool Seal(const Bytes& key, const Bytes& nonce, const Bytes& aad, const unsigned char* plain, size_t plain_len,
          Bytes* out) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || !StartGcm(ctx.get(), true, key, nonce, aad))
    return false;
  const size_t start = out->size();
  // With 18 bytes already in `out` and 100 of plain text, the string grows to 134 and the tag
  // starts at 118. The pointer is taken after the resize, which may move the buffer.
  out->resize(start + plain_len + kTagSize);
  unsigned char* dst = reinterpret_cast<unsigned char*>(&(*out)[start]);
  int written = 0;
  if (plain_len && EVP_CipherUpdate(ctx.get(), dst, &written, plain, static_cast<int>(plain_len)) != 1)
    return out->resize(start), false;
  int tail = 0;
  // GCM adds no padding, so the final call writes nothing and the tag goes directly behind the
  // `plain_len` bytes. The tag exists only after that call.
  if (EVP_CipherFinal_ex(ctx.get(), dst + written, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), dst + plain_len) != 1)
    return out->resize(start), false;
  return true;
}

bool Open(const Bytes& key, const Bytes& nonce, const Bytes& aad, const unsigned char* sealed, size_t sealed_len,
          Bytes* out) {
  if (sealed_len < kTagSize)
    return false;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || !StartGcm(ctx.get(), false, key, nonce, aad))
    return false;
  // Cannot wrap below zero, as anything shorter than a tag was refused above. An input of exactly
  // 16 bytes is a valid, empty message.
  const size_t body = sealed_len - kTagSize;
  const size_t start = out->size();
  out->resize(start + body);
  unsigned char* dst = reinterpret_cast<unsigned char*>(&(*out)[start]);
  int written = 0;
  unsigned char tag[kTagSize];
  // The control call takes a non-const pointer, hence a copy of the tag.
  std::copy(sealed + body, sealed + sealed_len, tag);
  bool ok = (body == 0 || EVP_CipherUpdate(ctx.get(), dst, &written, sealed, static_cast<int>(body)) == 1) &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) == 1;
  int tail = 0;
  // The tag is compared here, after the text has been decrypted into `out`.
  ok = ok && EVP_CipherFinal_ex(ctx.get(), dst + written, &tail) == 1;
  if (!ok) {
    // These bytes did not authenticate, so they are erased before the string shrinks; a resize
    // alone would leave them in its buffer.
    OPENSSL_cleanse(dst, body);
    out->resize(start);
  }
  return ok;
}

// The same three inputs give the same key, so callers separate keys by varying `salt` or `info`.
Bytes DeriveKey(const Bytes& ikm, const std::string& salt, const Bytes& info) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  if (!kdf)
    return Bytes();
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
  // The context holds its own reference to the algorithm, so this one can go at once.
  EVP_KDF_free(kdf);
  if (!ctx)
    return Bytes();
  // A writable array because the parameter constructor takes a non-const pointer; the size 0
  // passed with it makes OpenSSL measure the string.
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(ikm.data()), ikm.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), salt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size()),
      OSSL_PARAM_construct_end()};
  Bytes out(kKeySize, '\0');
  const bool ok = EVP_KDF_derive(ctx, reinterpret_cast<unsigned char*>(&out[0]), out.size(), params) == 1;
  EVP_KDF_CTX_free(ctx);
  return ok ? out : Bytes();
}

Bytes HmacSha256(const Bytes& key, const Bytes& data) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int mac_len = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), U(data), data.size(), mac, &mac_len))
    return Bytes();
  return Bytes(reinterpret_cast<char*>(mac), mac_len);
}

Bytes Sha256(const Bytes& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int md_len = 0;
  if (EVP_Digest(data.data(), data.size(), md, &md_len, EVP_sha256(), nullptr) != 1)
    return Bytes();
  return Bytes(reinterpret_cast<char*>(md), md_len);
}

// Taking the digest as a reference to an array makes the compiler reject a buffer of another size.
bool Sm3(const unsigned char* data, size_t len, unsigned char (&digest)[kSm3Size]) {
  unsigned int md_len = 0;
  return EVP_Digest(data, len, digest, &md_len, EVP_sm3(), nullptr) == 1 && md_len == kSm3Size;
}

// The lengths are compared openly; only the contents are compared in a time that does not depend
// on where they differ.
bool ConstantTimeEquals(const Bytes& a, const Bytes& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void Wipe(Bytes* secret) {
  if (!secret->empty())
    OPENSSL_cleanse(&(*secret)[0], secret->size());
  secret->clear();
}

std::string ToHex(const Bytes& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned type matters: a negative char would index outside the digits. Byte 0xAF gives
  // "af".
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

bool FromHex(const std::string& hex, Bytes* out) {
  if (hex.size() % 2)
    return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  };
  // Built aside and swapped in at the end, so `out` keeps its old value when a digit is bad.
  Bytes result;
  result.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0)
      return false;
    // "4f" gives 4 << 4 | 15 = 79.
    result.push_back(static_cast<char>(hi << 4 | lo));
  }
  out->swap(result);
  return true;
}

}  // namespace internal
}  // namespace sorrin
