#include <string>

#include "gtest/gtest.h"
#include "utility/aes128.h"
#include "utility/base64.h"

namespace utility {
namespace {

std::string Encode(const std::string& bytes) {
  return base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size()));
}

TEST(Base64Test, EncodesWithStandardAlphabetAndPadding) {
  struct Case {
    std::string bytes;
    const char* text;
  } const cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xfb\xff\xfe", 3), "+//+"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, Encode(c.bytes));
    EXPECT_EQ(c.bytes, base64_decode(c.text));
  }
}

TEST(Base64Test, DecodingStopsQuietlyAtForeignCharacters) {
  struct Case {
    const char* text;
    const char* bytes;
  } const cases[] = {
      {"Zm9v\nYmFy", "foo"},  // a line break ends the text
      {"Zm9v YmFy", "foo"},
      {"Zm9vYg=Zm9v", "foob"},  // the first "=" ends it
      {"Zm9vYmE", "fooba"},     // unpadded tail of three characters
      {"Zm9vY", "foo"},         // a single left-over character yields nothing
      {"Zm9v-_", "foo"},        // the URL-safe characters are foreign
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.bytes, base64_decode(c.text)) << c.text;
}

TEST(Aes128Test, RoundTripsAndPadsToWholeBlocks) {
  unsigned char key[16];
  for (int i = 0; i < 16; ++i)
    key[i] = static_cast<unsigned char>(0xa0 + i);
  struct Case {
    size_t length;
    size_t cipher_length;
  } const cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {100, 112}};
  for (const Case& c : cases) {
    std::string plain;
    for (size_t i = 0; i < c.length; ++i)
      plain += static_cast<char>(i * 13 + 1);
    const std::string cipher = rsa128_encode(plain, key);
    EXPECT_EQ(c.cipher_length, cipher.size()) << c.length;
    EXPECT_EQ(plain, rsa128_decode(cipher, key)) << c.length;
  }
}

// Matches `openssl enc -aes-128-ecb -K 000102030405060708090a0b0c0d0e0f` (PKCS#7 padding).
TEST(Aes128Test, MatchesStandardAesEcb) {
  unsigned char key[16];
  for (int i = 0; i < 16; ++i)
    key[i] = static_cast<unsigned char>(i);
  // FIPS 197 appendix C.1 block, followed by the full padding block.
  const std::string plain("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16);
  const std::string cipher = rsa128_encode(plain, key);
  ASSERT_EQ(32u, cipher.size());
  EXPECT_EQ("\x69\xc4\xe0\xd8\x6a\x7b\x04\x30\xd8\xcd\xb7\x80\x70\xb4\xc5\x5a", cipher.substr(0, 16));
}

TEST(Aes128Test, DecodeRejectsBadLengthAndHighFinalByte) {
  unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ("", rsa128_decode(std::string(15, 'x'), key));
  EXPECT_EQ("", rsa128_decode(std::string(17, 'x'), key));

  // Hand-made final bytes: encode a whole block whose last byte is the value under test, then
  // decode only that first block.
  struct Case {
    unsigned char last;
    size_t kept;
  } const cases[] = {{0x00, 16}, {0x05, 11}, {0x10, 0}, {0x11, 16}, {0x7f, 16}, {0x80, 0}, {0xff, 0}};
  for (const Case& c : cases) {
    std::string block(15, 'p');
    block += static_cast<char>(c.last);
    const std::string cipher = rsa128_encode(block, key).substr(0, 16);
    EXPECT_EQ(c.kept, rsa128_decode(cipher, key).size()) << int(c.last);
  }
}

}  // namespace
}  // namespace utility
