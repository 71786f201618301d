/*
 * Pins the digest that Md5Hash produces, which differs from standard MD5. Fixed vectors hold the
 * values, further tests tie the raw form and piecewise updates to the one-call hex form, and the
 * system's md5sum supplies the standard digests for comparison.
 */
#include "utility/md5_hash.h"

#include <cstdio>
#include <string>

#include "gtest/gtest.h"

namespace utility {
namespace {

struct DigestCase {
  std::string input;
  const char* digest;
};

// Vectors of the client's own digest; stored database keys and device ids depend on them.
const DigestCase kDigestCases[] = {
    {"", "e4c23762ed2823a27e62a64b95c024e7"},
    {"abc", "7999dc75e8da648c6727e137c5b77803"},
    // Two padded blocks, and many blocks: the upper halves of the state carry between blocks.
    {std::string(56, 'a'), "fcbd969a5a67e1cfde102ed511c96542"},
    {std::string(1000, 'a'), "b867829e0b155dc0b0d832b183f8bbdc"},
};

TEST(Md5HashTest, MatchesTheVariantVectors) {
  for (const DigestCase& c : kDigestCases) {
    SCOPED_TRACE(c.input.size());
    EXPECT_EQ(c.digest, Md5Hash::GetMD5(c.input, false));
  }
}

TEST(Md5HashTest, RawFormIsTheBytesOfTheHexForm) {
  const std::string raw = Md5Hash::GetMD5("abc", true);
  ASSERT_EQ(16u, raw.size());
  std::string hex;
  char two[3];
  // Unsigned matters: the second byte, 0x99, would be sign-extended as a signed char and print as
  // ffffff99, cut to "ff" by the buffer.
  for (unsigned char byte : raw) {
    std::snprintf(two, sizeof(two), "%02x", byte);
    hex += two;
  }
  EXPECT_EQ("7999dc75e8da648c6727e137c5b77803", hex);
}

TEST(Md5HashTest, PiecewiseUpdateEqualsOneUpdate) {
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += static_cast<char>(i * 7);
  const std::string whole = Md5Hash::GetMD5(text, false);
  // Piece sizes that straddle the 64-byte block edge in different ways.
  for (size_t piece : {1u, 3u, 63u, 64u, 65u, 200u}) {
    Md5Hash hash;
    for (size_t at = 0; at < text.size(); at += piece) {
      // The last piece may be short: with pieces of 200, the 300 bytes go in as 200 and then 100.
      const size_t n = std::min(piece, text.size() - at);
      hash.Update(reinterpret_cast<const unsigned char*>(text.data() + at), n);
    }
    EXPECT_EQ(whole, hash.Final(false)) << "piece " << piece;
  }
}

// Returns the 32 hex digits that md5sum prints first, or an empty string when it gives no output,
// which the caller's length check catches.
std::string SystemMd5(const std::string& text) {
  // A writable array, because mkstemp replaces the X's in place.
  char path[] = "/tmp/md5_variant_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0)
    return std::string();
  FILE* file = fdopen(fd, "wb");
  fwrite(text.data(), 1, text.size(), file);
  // Flushes the bytes to disk before md5sum opens the file, and closes fd too.
  fclose(file);
  std::string out;
  FILE* pipe = popen((std::string("md5sum ") + path).c_str(), "r");
  if (pipe) {
    char buffer[64] = {0};
    if (fgets(buffer, sizeof(buffer), pipe))
      out.assign(buffer, 32);
    // Waits for md5sum to exit, so the file is removed only afterwards.
    pclose(pipe);
  }
  unlink(path);
  return out;
}

TEST(Md5HashTest, DiffersFromStandardMd5) {
  for (const std::string& text :
       {std::string(), std::string("abc"), std::string(1000, 'a'), std::string("user-10086"), std::string(64, '\0')}) {
    const std::string standard = SystemMd5(text);
    ASSERT_EQ(32u, standard.size()) << "md5sum is needed for this check";
    EXPECT_NE(standard, Md5Hash::GetMD5(text, false)) << text.size();
  }
  // The well-known MD5 of empty input confirms that the helper really yields standard digests.
  EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", SystemMd5(""));
}

}  // namespace
}  // namespace utility
