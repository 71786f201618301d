// Digest, MAC and cipher helpers over libcrypto.
#ifndef BIZ_PVNET_OPENSSL_HELPER_H_
#define BIZ_PVNET_OPENSSL_HELPER_H_

#include <string>

namespace biz {

// HMAC of `input` under `key` with the digest named by `algorithm` ("sha512", "sha256", "sha1", "md5",
// "sha224" or "sha384", any case). Key and input are taken up to their first zero byte; the lengths are
// kept for the callers' sake only. `output` receives a 64-byte malloc'ed buffer the caller frees.
// Returns 0, or -1 for an unknown digest or when no MAC context can be made.
int HmacEncode(const char* algorithm, const char* key, unsigned int key_length, const char* input,
               unsigned int input_length, unsigned char*& output, unsigned int& output_length);

// Base64 with a line feed after every 64 characters and one at the end.
bool OpenSSL_Base64_Encode(const unsigned char* buff, int len, std::string& out);
// Base64 on one line, without any line feed.
bool OpenSSL_Base64_Encode(const std::string& in, std::string& out);
// Appends the decoded bytes to `out`. Input is taken as one line unless it is longer than 76 characters and
// breaks its line right after the 76th. False only when the decoder cannot be set up.
bool OpenSSL_Base64_Decode(const std::string& in, std::string& out);

// AES-256-ECB with PKCS #7 padding (the name is historical). `key` must hold at least 32 bytes; the first
// 32 are used. Encrypts when `Crypto` is true, else decrypts.
bool OpenSSL_RSA256_ECB(const std::string& in, const std::string& key, std::string& out, bool Crypto);
std::string AES_B64_Encrypt(const std::string& strKey, const std::string& strRawData);
std::string AES_B64_Decrypt(const std::string& strKey, const std::string& strEncryptData);

// RSA with PKCS #1 v1.5 padding. Public keys are PEM subject-public-key-info, private keys PEM.
std::string RSA_PubEncrypt(const std::string& key, const std::string& strData);
std::string RSA_B64_PubEncrypt(const std::string& key, const std::string& strData);
std::string RSA_PriDecrypt(const std::string& key, const std::string& strData);
std::string RSA_B64_PriDecrypt(const std::string& key, const std::string& strData);
// Encrypts into a caller's 128-byte array, so only keys of up to 1024 bits are accepted.
// Returns the ciphertext length or -1.
int OpenSSL_RSA_Public_Encrypt(const unsigned char* data, int data_len, const char* key, unsigned char* encrypted,
                               int padding);

}  // namespace biz

#endif  // BIZ_PVNET_OPENSSL_HELPER_H_
