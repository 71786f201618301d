/*
 * Checks the derived database keys against values worked out independently: the processor
 * identification the kernel reports, and an MD5 digest from the utility library. The global key is
 * built from the processor alone, and the user key puts a digest of the user id in front of it.
 * Both must come out the same on every call, since a file written under one key can't be opened
 * with another.
 */
#include "biz/db/security_key.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "gtest/gtest.h"
#include "utility/md5_hash.h"

namespace {

// Empty text passes as well, so the callers check the length separately.
bool AllOf(const std::string& text, const char* alphabet) {
  return text.find_first_not_of(alphabet) == std::string::npos;
}

// Copies four characters in the machine's own byte order, which gives the number the register
// held.
uint32_t VendorWord(const std::string& vendor, size_t at) {
  uint32_t word = 0;
  memcpy(&word, vendor.data() + at, 4);
  return word;
}

// What the kernel read from the same instruction: the highest function and the vendor text.
TEST(SecurityKeyTest, GlobalKeyIsTheProcessorIdentificationInDecimal) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line, vendor, level;
  // Stops once both fields are found, so only the first processor listed counts.
  while (std::getline(cpuinfo, line) && (vendor.empty() || level.empty())) {
    auto value = line.substr(line.find(':') == std::string::npos ? line.size() : line.find(':') + 1);
    if (!value.empty() && value[0] == ' ')
      value.erase(0, 1);
    if (line.rfind("vendor_id", 0) == 0)
      vendor = value;
    if (line.rfind("cpuid level", 0) == 0)
      level = value;
  }
  ASSERT_EQ(12u, vendor.size()) << "no vendor_id in /proc/cpuinfo";
  // The vendor text is EBX, EDX, ECX; the key writes EAX, EBX, ECX, EDX.
  const std::string expected = level + std::to_string(VendorWord(vendor, 0)) + std::to_string(VendorWord(vendor, 8)) +
                               std::to_string(VendorWord(vendor, 4));
  EXPECT_EQ(expected, security_key::GlobalDBKey());
  EXPECT_EQ(generatePassword(), security_key::GlobalDBKey());
}

TEST(SecurityKeyTest, GlobalKeyIsStableDigits) {
  const std::string key = security_key::GlobalDBKey();
  // Four numbers of 32 bits have 1 to 10 digits each, so the key has 4 to 40.
  EXPECT_GE(key.size(), 4u);
  EXPECT_LE(key.size(), 40u);
  EXPECT_TRUE(AllOf(key, "0123456789")) << key;
  EXPECT_EQ(key, security_key::GlobalDBKey());
}

TEST(SecurityKeyTest, UserKeyIsTheClientDigestOfTheIdThenTheGlobalKey) {
  const std::string global = security_key::GlobalDBKey();
  // Without an id no digest is put in front.
  EXPECT_EQ(global, security_key::UserDBKey(""));

  const std::string key = security_key::UserDBKey("10086");
  ASSERT_EQ(global.size() + 32, key.size());
  EXPECT_TRUE(AllOf(key.substr(0, 32), "0123456789abcdef"));
  EXPECT_EQ(utility::Md5Hash::GetMD5("10086", false) + global, key);
  EXPECT_EQ(key, security_key::UserDBKey("10086"));
  EXPECT_NE(key, security_key::UserDBKey("10087"));
}

TEST(SecurityKeyTest, TimeStampIsMillisecondsSinceTheEpoch) {
  const int64_t before =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const int64_t stamp = security_key::GetTimeStamp();
  const int64_t after =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  EXPECT_LE(before, stamp);
  EXPECT_LE(stamp, after);
}

}  // namespace
