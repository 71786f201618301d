/*
 * Checks the digest, HMAC, Base64, AES and RSA helpers against fixed vectors, against libcrypto
 * and by round trips. Small wrappers turn raw output into hex or Base64 text, so that it can be
 * compared with what the command-line tool prints. The RSA tests make their own key pairs at run
 * time. Refused input is expected to show up as an empty string, false or -1, depending on the
 * helper.
 */
#include "biz/pvnet/openssl_helper.h"
#include "biz/pvnet/sm3.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Hex(const unsigned char* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

// HmacEncode hands back its buffer and length through the last two arguments, and the buffer is
// released here with free(). The text "error" cannot be mistaken for a digest, because hex has no
// "r".
std::string Hmac(const char* algorithm, const std::string& key, const std::string& text) {
  unsigned char* out = nullptr;
  unsigned int length = 0;
  if (biz::HmacEncode(algorithm, key.c_str(), key.size(), text.c_str(), text.size(), out, length) != 0)
    return "error";
  std::string hex = Hex(out, length);
  free(out);
  return hex;
}

// The comparison inside also pins that SM3Calc returns the very buffer it was given.
std::string Sm3Hex(const std::string& message) {
  unsigned char digest[32];
  EXPECT_EQ(digest, SM3Calc(reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest));
  return Hex(digest, sizeof(digest));
}

std::string Sm3Base64(const std::string& message) {
  unsigned char digest[32];
  SM3Calc(reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest);
  std::string text;
  biz::OpenSSL_Base64_Encode(std::string(reinterpret_cast<char*>(digest), 32), text);
  return text;
}

// The literals join into one string with four line feeds and none at the end. The HMAC vectors
// below depend on every byte of it.
const char kSignedText[] =
    "POST\n2024-01-02T03:04:05.678+00:00\n123456789012345\n/rpc/oauth2/vonmir_token.json\n"
    "access_token=t&device_id=d";

// Expected values were computed once with `openssl dgst` (OpenSSL 3.0).
TEST(DigestTest, Sm3MatchesOpensslDgst) {
  // The last message is exactly 64 bytes, one full block, so its padding needs a block of its own.
  struct Case {
    std::string message;
    const char* hex;
  } cases[] = {
      {"", "1ab21d8355cfa17f8e61194831e81a8f22bec8c728fefb747ed035eb5082aa2b"},
      {"abc", "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0"},
      {"abcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcd",
       "debe9ff92275b8a138604889c18e5a4d6fdb70e5387e5765293dcba39c0c5732"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.hex, Sm3Hex(c.message)) << c.message;
}

// Every length around the padding boundaries, against libcrypto's SM3 as an independent oracle.
TEST(DigestTest, Sm3AgreesWithLibcryptoAcrossBlockBoundaries) {
  std::string message;
  // The 0x80 byte and the 8-byte length need nine bytes: a 55-byte message still fits one 64-byte
  // block, 56 bytes need a second. The same step comes again at 119/120 and 183/184, all inside
  // this range.
  for (int length = 0; length <= 200; ++length) {
    unsigned char expected[32];
    unsigned int size = 0;
    ASSERT_EQ(1, EVP_Digest(message.data(), message.size(), expected, &size, EVP_sm3(), nullptr));
    EXPECT_EQ(Hex(expected, size), Sm3Hex(message)) << length;
    // Appended after the check, so the round for `length` hashes exactly that many bytes. The
    // values vary (11, 48, 85, ...), so swapped or repeated bytes would change the digest.
    message += static_cast<char>(length * 37 + 11);
  }
}

TEST(DigestTest, Sm3StepsFollowTheStandard) {
  SM3Context context;
  SM3Init(&context);
  EXPECT_EQ(0x7380166fu, context.intermediateHash[0]);
  EXPECT_EQ(0xb0fb0e4eu, context.intermediateHash[7]);

  // "abc" padded by hand into one block compresses to the standard's first digest.
  memset(context.messageBlock, 0, sizeof(context.messageBlock));
  // 0x80 is the single 1 bit that padding puts straight after the message.
  memcpy(context.messageBlock, "abc\x80", 4);
  // The length field counts bits and is big-endian: 3 bytes make 24, which fits in the block's
  // last byte.
  context.messageBlock[63] = 24;
  SM3ProcessMessageBlock(&context);
  EXPECT_EQ(0x66c7f0f4u, context.intermediateHash[0]);
  EXPECT_EQ(0x8f4ba8e0u, context.intermediateHash[7]);

  unsigned int word = 0x01020304;
  ReverseWord(&word);
  EXPECT_EQ(0x04030201u, word);
  // The round constant changes at round 16, so both sides of the switch are checked. FF changes
  // there too, from plain XOR to majority.
  EXPECT_EQ(0x79cc4519u, T(15));
  EXPECT_EQ(0x7a879d8au, T(16));
  EXPECT_EQ(0x0fu ^ 0x33u ^ 0x55u, FF(0x0f, 0x33, 0x55, 0));
  EXPECT_EQ(0x17u, FF(0x0f, 0x33, 0x55, 16));  // majority
  // Bits set in the first argument pick from the second, the others from the third: (0x0f & 0x33)
  // | (~0x0f & 0x55) = 0x03 | 0x50 = 0x53.
  EXPECT_EQ(0x53u, GG(0x0f, 0x33, 0x55, 16));  // choice
  // With only bit 0 set, each rotation shows up as one bit at its own distance.
  EXPECT_EQ(1u ^ (1u << 9) ^ (1u << 17), P0(1));
  EXPECT_EQ(1u ^ (1u << 15) ^ (1u << 23), P1(1));
}

// The 32 raw digest bytes are encoded, not their hex form, which gives 44 characters. The expected
// text for the non-ASCII password holds for its UTF-8 bytes.
TEST(DigestTest, PasswordDigestIsBase64OfSm3) {
  // `openssl dgst -sm3 -binary | base64 -w0`
  EXPECT_EQ("3e6W611dXQW9I2J59NRL+dHKUqpMS5S7tpeCEiQTOjE=", Sm3Base64("密码Pa55"));
  EXPECT_EQ("GrIdg1XPoX+OYRlIMegajyK+yMco/vt0ftA161CCqis=", Sm3Base64(""));
}

// Names match in any case, as the sha256 pair and "Md5" show. The digests run from 16 to 64 bytes,
// so the returned length is tested as well.
TEST(DigestTest, HmacMatchesOpensslDgstForEveryDigestName) {
  struct Case {
    const char* algorithm;
    const char* hex;
  } cases[] = {
      {"sha256", "09fdaf9d0de2e33966519b3330b55229f40092c871a469859fa5e04e9d372b79"},
      {"SHA256", "09fdaf9d0de2e33966519b3330b55229f40092c871a469859fa5e04e9d372b79"},
      {"sha1", "ad8f250ba7065af6ff4b32231c41ea10ca327ce0"},
      {"Md5", "2f53c94044f4b811bbe9b389f04cd35b"},
      {"sha224", "68597eeeda3c48996e35f3fc226e97749f26af654c2bd0e47b976ee6"},
      {"sha384", "72743fee139ae918049652c20198895d8995a17400d993e8a29bf64909f995880ce69b2816831905f71cc8ee2ac6b0d2"},
      {"SHA512",
       "fc4cdf04678fe43d3e60324247240f672b753c60ea030bb7d94b826a68a8d0a0a2b204786501a3f15e70ccbad559a749"
       "96d6b41b22d8071a496bdfbdb3b28f1e"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.hex, Hmac(c.algorithm, "gw-secret", kSignedText)) << c.algorithm;
}

TEST(DigestTest, HmacRejectsUnknownDigestNames) {
  // "sm3" is refused here even though libcrypto offers that digest, so the helper's list of names
  // is narrower than the library's.
  for (const char* name : {"sha", "sha3-256", "", "sm3"})
    EXPECT_EQ("error", Hmac(name, "k", "t")) << name;
}

TEST(DigestTest, HmacCutsKeyAtFirstZeroByteAndAcceptsEmptyKey) {
  // The explicit size 5 keeps the zero byte and "cd" in the key; built from the bare literal, the
  // string would already end at "ab" and the cut would go untested.
  EXPECT_EQ("723dcb4e3fda0ffebacb4a28d8b69331d0c462643d0d5eea7447580de71dbde5",
            Hmac("sha256", std::string("ab\0cd", 5), "hello"));
  EXPECT_EQ("4352b26e33fe0d769a8922a6ba29004109f01688e26acc9e6cb347e5a5afc4da", Hmac("sha256", "", "hello"));
}

TEST(Base64Test, LineBreakingAndOneLineEncoders) {
  std::string bytes(32, '\x5a');
  std::string broken;
  ASSERT_TRUE(biz::OpenSSL_Base64_Encode(reinterpret_cast<const unsigned char*>(bytes.data()), 32, broken));
  std::string one_line;
  ASSERT_TRUE(biz::OpenSSL_Base64_Encode(bytes, one_line));
  // 32 bytes encode to 44 characters, and the closing line feed makes 45.
  EXPECT_EQ(45u, broken.size());
  EXPECT_EQ('\n', broken.back());
  EXPECT_EQ(one_line, broken.substr(0, 44));

  std::string long_bytes(100, '\x01');
  std::string long_broken;
  biz::OpenSSL_Base64_Encode(reinterpret_cast<const unsigned char*>(long_bytes.data()), 100, long_broken);
  // 100 bytes encode to 136 characters. The encoder breaks after 64, so the first line feed sits
  // at index 64.
  EXPECT_EQ('\n', long_broken[64]);
  std::string long_line;
  biz::OpenSSL_Base64_Encode(long_bytes, long_line);
  EXPECT_EQ(std::string::npos, long_line.find('\n'));
}

TEST(Base64Test, DecodeRoundTripsOneLineAndSeventySixColumnText) {
  std::string data;
  // Binary data that starts with a zero byte, so code treating it as a C string would lose
  // everything.
  for (int i = 0; i < 200; ++i)
    data += static_cast<char>(i * 7);
  std::string line;
  biz::OpenSSL_Base64_Encode(data, line);
  std::string decoded;
  ASSERT_TRUE(biz::OpenSSL_Base64_Decode(line, decoded));
  EXPECT_EQ(data, decoded);

  std::string wrapped;
  // 200 bytes give 268 characters, cut into lines of 76, 76, 76 and 40, each ending in a line
  // feed.
  for (size_t i = 0; i < line.size(); i += 76)
    wrapped += line.substr(i, 76) + "\n";
  std::string decoded_wrapped;
  ASSERT_TRUE(biz::OpenSSL_Base64_Decode(wrapped, decoded_wrapped));
  EXPECT_EQ(data, decoded_wrapped);
}

TEST(AesTest, MatchesOpensslEncAndRoundTrips) {
  // `openssl enc -aes-256-ecb -K <hex of the key> | base64`
  const std::string key = "0123456789abcdef0123456789abcdef";
  // Padding always adds bytes: empty text becomes one 16-byte block (24 Base64 characters), and a
  // full 16-byte text becomes two blocks (44 characters).
  struct Case {
    std::string plain;
    const char* cipher;
  } cases[] = {
      {"", "iqNiQf3o3wVNwyXGxpW4ng=="},
      {"hello", "pZwJZBLuy3mDACEQT4YTBw=="},
      {"0123456789abcdef", "+DyaYNwM25ghn3nW1dsWNYqjYkH96N8FTcMlxsaVuJ4="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.cipher, biz::AES_B64_Encrypt(key, c.plain)) << c.plain;
    EXPECT_EQ(c.plain, biz::AES_B64_Decrypt(key, c.cipher)) << c.plain;
    // Only the first 32 bytes of a longer key count.
    EXPECT_EQ(c.cipher, biz::AES_B64_Encrypt(key + "tail", c.plain));
  }
}

TEST(AesTest, ShortKeysAndBrokenCiphertextGiveEmptyResults) {
  EXPECT_EQ("", biz::AES_B64_Encrypt("short", "hello"));
  EXPECT_EQ("", biz::AES_B64_Decrypt("short", "pZwJZBLuy3mDACEQT4YTBw=="));
  // A key of the full 32 bytes, so that the next failure can come only from the ciphertext.
  const std::string key(32, 'k');
  EXPECT_EQ("", biz::AES_B64_Decrypt(key, "AAAA"));  // three bytes: not a block
  std::string out;
  EXPECT_FALSE(biz::OpenSSL_RSA256_ECB("x", "short", out, true));
}

// Supplies a key pair as PEM text. Both strings are empty until a test calls MakeKeys with the
// size it needs.
class RsaTest : public ::testing::Test {
 protected:
  static std::string Pem(EVP_PKEY* key, bool private_key) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (private_key)
      PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    else
      PEM_write_bio_PUBKEY(bio, key);
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    // The data pointer belongs to the BIO, so the text has to be copied before BIO_free.
    std::string pem(data, size);
    BIO_free(bio);
    return pem;
  }
  void MakeKeys(unsigned int bits) {
    EVP_PKEY* key = EVP_RSA_gen(bits);
    ASSERT_NE(nullptr, key);
    public_pem_ = Pem(key, false);
    private_pem_ = Pem(key, true);
    EVP_PKEY_free(key);
  }
  std::string public_pem_;
  std::string private_pem_;
};

TEST_F(RsaTest, PublicEncryptThenPrivateDecryptRoundTrips) {
  MakeKeys(1024);
  const std::string secret = "session key 0123456789";
  std::string b64 = biz::RSA_B64_PubEncrypt(public_pem_, secret);
  ASSERT_FALSE(b64.empty());
  EXPECT_EQ(secret, biz::RSA_B64_PriDecrypt(private_pem_, b64));

  // A 1024-bit key always yields 128 bytes of ciphertext, which fills this buffer exactly.
  unsigned char buffer[128];
  int size = biz::OpenSSL_RSA_Public_Encrypt(reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                                             public_pem_.c_str(), buffer, RSA_PKCS1_PADDING);
  ASSERT_EQ(128, size);
  EXPECT_EQ(secret, biz::RSA_PriDecrypt(private_pem_, std::string(reinterpret_cast<char*>(buffer), size)));
}

TEST_F(RsaTest, FailuresGiveEmptyResults) {
  MakeKeys(1024);
  EXPECT_EQ("", biz::RSA_B64_PubEncrypt("not a key", ""));
  EXPECT_EQ("", biz::RSA_PubEncrypt("not a key", "data"));
  // 200 bytes cannot fit under a 128-byte modulus, whatever the padding.
  EXPECT_EQ("", biz::RSA_PubEncrypt(public_pem_, std::string(200, 'x')));  // longer than the key allows
  EXPECT_EQ("", biz::RSA_B64_PriDecrypt(private_pem_, "AAAA"));
  EXPECT_EQ("", biz::RSA_PriDecrypt(public_pem_, "data"));
}

TEST_F(RsaTest, FixedSizeEncryptRefusesKeysThatOverflowItsBuffer) {
  MakeKeys(2048);
  unsigned char buffer[128];
  const unsigned char data[] = "x";
  // A 2048-bit key would write 256 bytes into these 128. The call takes no buffer size, so the key
  // itself has to be refused before anything is written.
  EXPECT_EQ(-1, biz::OpenSSL_RSA_Public_Encrypt(data, 1, public_pem_.c_str(), buffer, RSA_PKCS1_PADDING));
  EXPECT_EQ(-1, biz::OpenSSL_RSA_Public_Encrypt(data, 1, "garbage", buffer, RSA_PKCS1_PADDING));
}

}  // namespace
