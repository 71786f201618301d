/*
 * Wraps OpenSSL for HMAC digests, Base64 text, AES-256 in ECB mode and RSA encryption with PEM
 * keys. The functions with B64 in their names chain two steps: encryption followed by Base64, or
 * Base64 decoding followed by decryption. RSA calls parse the PEM key each time and meet in
 * RsaCrypt. Failures come back as false, -1 or an empty string, depending on the return type, and
 * no state is kept between calls.
 */
#include "biz/pvnet/openssl_helper.h"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace biz {

namespace {

constexpr size_t kAesKeySize = 32;
constexpr size_t kAesBlock = 16;

struct BioFree {
  // Frees the whole chain, so a base64 filter takes the memory BIO pushed under it along.
  void operator()(BIO* bio) const { BIO_free_all(bio); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Matches without regard to case and returns the table's own spelling, which stays valid for the
// life of the process. A null or unlisted name gives null.
const char* DigestName(const char* algorithm) {
  static const char* const kNames[] = {"sha512", "sha256", "sha1", "md5", "sha224", "sha384"};
  if (!algorithm)
    return nullptr;
  for (const char* name : kNames) {
    if (strcasecmp(algorithm, name) == 0)
      return name;
  }
  return nullptr;
}

// Pushes the bytes through a base64 filter into a memory BIO and copies the text out. Empty input
// skips the write and gives empty text.
bool Base64Encode(const unsigned char* data, int len, bool one_line, std::string& out) {
  BIO* b64 = BIO_new(BIO_f_base64());
  BIO* mem = BIO_new(BIO_s_mem());
  if (!b64 || !mem) {
    // One of the two may have been created; BIO_free accepts null for the other.
    BIO_free(b64);
    BIO_free(mem);
    return false;
  }
  // Without this flag the filter breaks the text after every 64 characters and ends it with a
  // newline.
  if (one_line)
    BIO_set_flags(b64, BIO_FLAGS_BASE64_NO_NL);
  BioPtr chain(BIO_push(b64, mem));
  if (len > 0 && BIO_write(chain.get(), data, len) != len)
    return false;
  // The filter holds back an incomplete group of three bytes until the flush: for "ab" the whole
  // output, "YWI=", appears only here.
  if (BIO_flush(chain.get()) != 1)
    return false;
  char* text = nullptr;
  long size = BIO_get_mem_data(mem, &text);
  // The text still belongs to the memory BIO, so it is copied before chain frees it on return.
  out.assign(text ? text : "", size > 0 ? static_cast<size_t>(size) : 0);
  return true;
}

// The BIO reads straight from pem without a copy, so pem must outlive it. Text that does not parse
// as a public key gives a null pointer.
PkeyPtr ReadPublicKey(const std::string& pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio)
    return nullptr;
  return PkeyPtr(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
}

PkeyPtr ReadPrivateKey(const std::string& pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio)
    return nullptr;
  return PkeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

// Runs the operation twice: the first call, without an output buffer, only asks for the largest
// possible size, and the second writes the data and sets size to the real length. Decrypting a
// 5-byte message with a 2048-bit key first reports up to 256 bytes, then the vector shrinks to 5.
bool RsaCrypt(EVP_PKEY* key, bool encrypt, int padding, const unsigned char* in, size_t in_len,
              std::vector<unsigned char>& out) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
  if (!ctx)
    return false;
  if ((encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get())) != 1)
    return false;
  if (EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding) != 1)
    return false;
  size_t size = 0;
  int rc = encrypt ? EVP_PKEY_encrypt(ctx.get(), nullptr, &size, in, in_len)
                   : EVP_PKEY_decrypt(ctx.get(), nullptr, &size, in, in_len);
  if (rc != 1)
    return false;
  out.resize(size);
  rc = encrypt ? EVP_PKEY_encrypt(ctx.get(), out.data(), &size, in, in_len)
               : EVP_PKEY_decrypt(ctx.get(), out.data(), &size, in, in_len);
  if (rc != 1)
    return false;
  out.resize(size);
  return true;
}

// An empty string stands for a missing key or a failed operation. PKCS #1 v1.5 padding takes at
// least 11 bytes, so a 2048-bit key encrypts at most 256 - 11 = 245 bytes in one call; longer data
// fails.
std::string RsaPkcs1(EVP_PKEY* key, bool encrypt, const std::string& data) {
  std::vector<unsigned char> out;
  if (!key ||
      !RsaCrypt(key, encrypt, RSA_PKCS1_PADDING, reinterpret_cast<const unsigned char*>(data.data()), data.size(), out))
    return std::string();
  return std::string(out.begin(), out.end());
}

}  // namespace

// On success returns 0, and output is a malloc buffer that the caller must release with free. On
// -1 neither output nor output_length has been changed.
int HmacEncode(const char* algorithm, const char* key, unsigned int key_length, const char* input,
               unsigned int input_length, unsigned char*& output, unsigned int& output_length) {
  const char* digest = DigestName(algorithm);
  if (!digest || !key || !input)
    return -1;
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  if (!mac)
    return -1;
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  // The context keeps its own reference to the algorithm, so this one can go at once, before the
  // check below.
  EVP_MAC_free(mac);
  if (!ctx)
    return -1;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(digest), 0),
      OSSL_PARAM_construct_end(),
  };
  // The key and the text are zero-terminated strings by contract; signatures depend on that cut.
  const size_t key_size = strlen(key);
  const size_t input_size = strlen(input);
  // EVP_MAX_MD_SIZE is the size of the longest digest, so the buffer fits every name DigestName
  // lets through.
  unsigned char* buffer = static_cast<unsigned char*>(malloc(EVP_MAX_MD_SIZE));
  size_t length = 0;
  // An empty HMAC key is legal, but the provider wants a non-null pointer for it.
  static const unsigned char kEmpty = 0;
  const unsigned char* key_bytes = key_size ? reinterpret_cast<const unsigned char*>(key) : &kEmpty;
  bool ok = buffer && EVP_MAC_init(ctx, key_bytes, key_size, params) == 1 &&
            EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(input), input_size) == 1 &&
            EVP_MAC_final(ctx, buffer, &length, EVP_MAX_MD_SIZE) == 1;
  EVP_MAC_CTX_free(ctx);
  if (!ok) {
    free(buffer);
    return -1;
  }
  output = buffer;
  output_length = static_cast<unsigned int>(length);
  return 0;
}

// The text is broken into lines: 60 bytes encode to 80 characters, written as a line of 64 and a
// line of 16. The overload for strings writes a single line.
bool OpenSSL_Base64_Encode(const unsigned char* buff, int len, std::string& out) {
  return Base64Encode(buff, len, false, out);
}

bool OpenSSL_Base64_Encode(const std::string& in, std::string& out) {
  return Base64Encode(reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()), true, out);
}

// Appends to out without clearing it. True means only that the BIOs were set up; text that decodes
// to nothing also returns true, which is why the decrypting callers test for an empty result as
// well.
bool OpenSSL_Base64_Decode(const std::string& in, std::string& out) {
  BIO* b64 = BIO_new(BIO_f_base64());
  BIO* mem = BIO_new_mem_buf(in.data(), static_cast<int>(in.size()));
  if (!b64 || !mem) {
    BIO_free(b64);
    BIO_free(mem);
    return false;
  }
  const bool line_broken = in.size() > 76 && in[76] == '\n';
  if (!line_broken)
    BIO_set_flags(b64, BIO_FLAGS_BASE64_NO_NL);
  BioPtr chain(BIO_push(b64, mem));
  char piece[64];
  int got = 0;
  while ((got = BIO_read(chain.get(), piece, sizeof(piece))) > 0)
    out.append(piece, got);
  return true;
}

// Despite its name this is AES-256 in ECB mode: Crypto true encrypts, false decrypts. Only the
// first 32 bytes of key are used, a shorter key is refused, and the result is appended to out.
bool OpenSSL_RSA256_ECB(const std::string& in, const std::string& key, std::string& out, bool Crypto) {
  if (key.size() < kAesKeySize)
    return false;
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx)
    return false;
  const auto* key_bytes = reinterpret_cast<const unsigned char*>(key.data());
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, key_bytes, nullptr, Crypto ? 1 : 0) != 1)
    return false;
  // OpenSSL's own padding is off because the code below adds and removes the padding bytes itself;
  // with both active, encrypted data would be padded twice.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);

  std::string data = in;
  if (Crypto) {
    // The pad is 1 to 16 bytes, each holding the pad's length: 5 bytes of data get 11 bytes of
    // value 11, and 16 bytes get a whole extra block of value 16.
    const size_t pad = kAesBlock - data.size() % kAesBlock;
    data.append(pad, static_cast<char>(pad));
  } else if (data.size() % kAesBlock != 0) {
    return false;  // not a whole number of blocks: not our ciphertext
  }
  // One spare block, since EVP_CipherUpdate may in general write up to a block more than it is
  // given.
  std::string result(data.size() + kAesBlock, '\0');
  int written = 0;
  int tail = 0;
  auto* dst = reinterpret_cast<unsigned char*>(&result[0]);
  if (EVP_CipherUpdate(ctx.get(), dst, &written, reinterpret_cast<const unsigned char*>(data.data()),
                       static_cast<int>(data.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), dst + written, &tail) != 1)
    return false;
  result.resize(static_cast<size_t>(written + tail));
  if (!Crypto && result.size() >= kAesBlock) {
    const unsigned char pad = static_cast<unsigned char>(result.back());
    if (pad <= kAesBlock)
      result.resize(result.size() - pad);
  }
  out.append(result);
  return true;
}

// An empty result means failure, even for empty input: padding turns that into one 16-byte block,
// which encodes to 24 characters. A key longer than 32 bytes is cut to its first 32.
std::string AES_B64_Encrypt(const std::string& strKey, const std::string& strRawData) {
  if (strKey.size() < kAesKeySize)
    return std::string();
  std::string cipher;
  if (!OpenSSL_RSA256_ECB(strRawData, strKey.substr(0, kAesKeySize), cipher, true))
    return std::string();
  std::string text;
  if (!OpenSSL_Base64_Encode(cipher, text))
    return std::string();
  return text;
}

// Undoes AES_B64_Encrypt with the same cut of the key. An empty result may be a failure or an
// encrypted empty text; the caller cannot tell them apart.
std::string AES_B64_Decrypt(const std::string& strKey, const std::string& strEncryptData) {
  if (strKey.size() < kAesKeySize)
    return std::string();
  std::string cipher;
  if (!OpenSSL_Base64_Decode(strEncryptData, cipher) || cipher.empty())
    return std::string();
  std::string plain;
  if (!OpenSSL_RSA256_ECB(cipher, strKey.substr(0, kAesKeySize), plain, false))
    return std::string();
  return plain;
}

std::string RSA_PubEncrypt(const std::string& key, const std::string& strData) {
  if (strData.empty())
    return std::string();
  // The temporary key lives until the end of this full expression, so the raw pointer stays valid
  // throughout the call.
  return RsaPkcs1(ReadPublicKey(key).get(), true, strData);
}

std::string RSA_B64_PubEncrypt(const std::string& key, const std::string& strData) {
  std::string cipher = RSA_PubEncrypt(key, strData);
  std::string text;
  // The cipher text is tested before encoding, because encoding an empty string succeeds and would
  // hide the failure.
  if (cipher.empty() || !OpenSSL_Base64_Encode(cipher, text))
    return std::string();
  return text;
}

std::string RSA_PriDecrypt(const std::string& key, const std::string& strData) {
  if (strData.empty())
    return std::string();
  return RsaPkcs1(ReadPrivateKey(key).get(), false, strData);
}

std::string RSA_B64_PriDecrypt(const std::string& key, const std::string& strData) {
  std::string cipher;
  if (!OpenSSL_Base64_Decode(strData, cipher) || cipher.empty())
    return std::string();
  return RSA_PriDecrypt(key, cipher);
}

// Writes to a caller's array of at least 128 bytes and returns the number of bytes written, or -1.
// The caller chooses the padding mode, and key is a zero-terminated PEM text.
int OpenSSL_RSA_Public_Encrypt(const unsigned char* data, int data_len, const char* key, unsigned char* encrypted,
                               int padding) {
  constexpr int kOutputSize = 128;
  // The null test must precede ReadPublicKey, whose argument is built as a std::string from key;
  // the sign test keeps a negative length from becoming a huge size_t.
  if (!key || !encrypted || data_len < 0)
    return -1;
  PkeyPtr pkey = ReadPublicKey(key);
  // The output array holds 128 bytes: a larger key would write past it.
  if (!pkey || EVP_PKEY_get_size(pkey.get()) > kOutputSize)
    return -1;
  std::vector<unsigned char> out;
  if (!RsaCrypt(pkey.get(), true, padding, data, static_cast<size_t>(data_len), out))
    return -1;
  // RSA output is as long as the key's modulus, so after the size test above it is at most 128
  // bytes, as for a 1024-bit key.
  memcpy(encrypted, out.data(), out.size());
  return static_cast<int>(out.size());
}

}  // namespace biz
