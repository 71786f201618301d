/*
 * Checks AES-128 block encryption and decryption in three ways: against published answers, with a
 * damaged round count, and against the openssl program over 64 KiB. A key is first expanded into
 * two separate schedules, one for encrypting and one for decrypting, and a block call then takes
 * 16 bytes and the matching schedule. Keys and blocks are written as hexadecimal text, turned into
 * bytes for the calls and back into text for the comparison.
 */
#include "sqlite/codec/aes.h"

#include <string>

#include "gtest/gtest.h"
#include "sqlite/tests/engine_test_util.h"

namespace {

// Reads two digits per byte, so "2b7e" gives 0x2b and 0x7e; an odd last digit is dropped, as the
// loop needs i + 1 inside the string.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

const unsigned char* U(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

struct KnownAnswer {
  const char* name;
  const char* key;
  const char* plain;
  const char* cipher;
};

// FIPS-197 appendix B and appendix C.1, and SP 800-38A F.1.1 (ECB-AES128) block 2.
const KnownAnswer kKnownAnswers[] = {
    {"fips197_appendix_b", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {"fips197_appendix_c1", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"sp800_38a_ecb_block2", "2b7e151628aed2a6abf7158809cf4f3c", "ae2d8a571e03ac9c9eb76fac45af8e51",
     "f5d3d58503b9699de785895a96fdbaaf"},
};

TEST(AesTest, KnownAnswersEncryptAndDecrypt) {
  for (const auto& c : kKnownAnswers) {
    SCOPED_TRACE(c.name);
    const std::string key = FromHex(c.key), plain = FromHex(c.plain);
    aes_encrypt_ctx enc;
    aes_decrypt_ctx dec;
    ASSERT_EQ(0, aes_encrypt_key128(U(key), &enc));
    ASSERT_EQ(0, aes_decrypt_key128(U(key), &dec));
    EXPECT_EQ(10u, enc.rounds);

    unsigned char out[16];
    ASSERT_EQ(0, aes_encrypt(U(plain), out, &enc));
    EXPECT_EQ(c.cipher, engine_test::Hex(std::string(reinterpret_cast<char*>(out), 16)));

    // In place, as the page codec uses it.
    ASSERT_EQ(0, aes_decrypt(out, out, &dec));
    EXPECT_EQ(c.plain, engine_test::Hex(std::string(reinterpret_cast<char*>(out), 16)));
  }
}

TEST(AesTest, ScheduleWithAnUnknownRoundCountIsRefused) {
  const std::string key(16, '\x11');
  aes_encrypt_ctx enc;
  aes_decrypt_ctx dec;
  aes_encrypt_key128(U(key), &enc);
  aes_decrypt_key128(U(key), &dec);
  // Both schedules were filled from a real key first, so the round count alone can cause the
  // refusal; AES-128 has 10 rounds.
  enc.rounds = 9;
  dec.rounds = 0;
  unsigned char block[16] = {1, 2, 3};
  unsigned char out[16] = {0};
  EXPECT_EQ(1, aes_encrypt(block, out, &enc));
  EXPECT_EQ(1, aes_decrypt(block, out, &dec));
  // A refused call must leave the output untouched, here still the zeros it began with.
  EXPECT_EQ(std::string(16, '\0'), std::string(reinterpret_cast<char*>(out), 16));
}

// Every table entry is reached by some byte of 64 KiB of varied input; OpenSSL must agree on all of it.
TEST(AesTest, EcbOverManyBlocksMatchesOpenSsl) {
  engine_test::ScratchDir dir;
  const std::string key = "vonmir-page-key!";
  std::string plain(65536, '\0');
  // A xorshift generator with a fixed seed gives the same bytes on each run, so a mismatch can be
  // repeated. The seed must not be zero, or the state would stay zero.
  uint32_t x = 2463534242u;
  for (auto& ch : plain) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    ch = static_cast<char>(x);
  }
  { std::ofstream(dir.File("plain.bin"), std::ios::binary) << plain; }
  // Without -nopad openssl would append a block of padding and the sizes below would differ.
  auto r = engine_test::RunProgram({"openssl", "enc", "-e", "-aes-128-ecb", "-nopad", "-K", engine_test::Hex(key),
                                    "-in", dir.File("plain.bin"), "-out", dir.File("cipher.bin")});
  ASSERT_EQ(0, r.exit_code) << r.out;
  const std::string expected = engine_test::ReadFileBytes(dir.File("cipher.bin"));
  ASSERT_EQ(plain.size(), expected.size());

  aes_encrypt_ctx enc;
  aes_decrypt_ctx dec;
  aes_encrypt_key128(U(key), &enc);
  aes_decrypt_key128(U(key), &dec);
  std::string mine = plain;
  auto* p = reinterpret_cast<unsigned char*>(&mine[0]);
  for (size_t i = 0; i < mine.size(); i += 16)
    aes_encrypt(p + i, p + i, &enc);
  EXPECT_TRUE(mine == expected);
  for (size_t i = 0; i < mine.size(); i += 16)
    aes_decrypt(p + i, p + i, &dec);
  EXPECT_TRUE(mine == plain);
}

}  // namespace
