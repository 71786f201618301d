/*
 * Encodes and decodes strings through OpenSSL's EVP interface. Each public call makes its own
 * context, runs the whole text through CodeBlocks in one update and handles the padding itself,
 * added before encoding and cut after decoding. A failed step gives an empty string, which is also
 * what decoding gives for an empty plain text.
 */
#include "utility/aes128.h"

#include <openssl/evp.h>

#include <memory>

namespace utility {

namespace {

constexpr size_t kBlock = 16;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// One context in ECB mode without the library's own padding: each block is coded on its own and the
// padding is ours.
CipherCtx MakeContext(const unsigned char (&key)[16], bool encrypt) {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx)
    return ctx;
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
    ctx.reset();
  }
  return ctx;
}

bool CodeBlocks(EVP_CIPHER_CTX* ctx, const std::string& in, std::string* out) {
  // With padding off and whole blocks as input, one update yields as many bytes as it takes, so no
  // final call is needed.
  out->resize(in.size());
  int written = 0;
  if (!in.empty() &&
      EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(&(*out)[0]), &written,
                       reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size())) != 1) {
    return false;
  }
  return static_cast<size_t>(written) == in.size();
}

}  // namespace

std::string rsa128_encode(const std::string& input, unsigned char (&key)[16]) {
  CipherCtx ctx = MakeContext(key, true);
  if (!ctx)
    return std::string();
  // Never 0: 5 bytes get 11 bytes of value 11, and 16 bytes get a whole block more.
  const size_t pad = kBlock - input.size() % kBlock;
  std::string plain = input;
  plain.append(pad, static_cast<char>(pad));
  std::string cipher;
  if (!CodeBlocks(ctx.get(), plain, &cipher))
    return std::string();
  return cipher;
}

std::string rsa128_decode(const std::string& input, unsigned char (&key)[16]) {
  if (input.size() % kBlock != 0)
    return std::string();
  CipherCtx ctx = MakeContext(key, false);
  if (!ctx)
    return std::string();
  std::string plain;
  if (!CodeBlocks(ctx.get(), input, &plain))
    return std::string();
  if (plain.size() >= kBlock) {
    const unsigned char last = static_cast<unsigned char>(plain.back());
    if (last >= 0x80)
      return std::string();
    if (last <= kBlock)
      plain.resize(plain.size() - last);
  }
  return plain;
}

}  // namespace utility
