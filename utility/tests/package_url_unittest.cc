/*
 * Runs the two package checks over tables of good and bad input: addresses paired with the verdict
 * expected, and digests that differ by length or by one character. A failing case prints its own
 * input, so a new row needs no message.
 */
#include "utility/package_url.h"

#include <gtest/gtest.h>

namespace {

TEST(PackageUrlTest, OnlyHttpsWithAHostAndAPlainFileName) {
  const struct {
    const char* url;
    bool accepted;
  } kCases[] = {
      {"https://h/p.deb", true},    {"https://h:8443/dir/Vonmir_2.0-1.amd64.deb", true},
      {"http://h/p.deb", false},    {"HTTPS://h/p.deb", false},
      {"ftp://h/p.deb", false},     {"https://", false},
      {"https://h", false},         {"https://h/", false},
      {"https:///p.deb", false},    {"https://h/.profile", false},
      {"https://h/a b.deb", false}, {"https://h/p.deb?x=1", false},
      {"https://h/p.deb\n", false}, {"https://h/$(touch x).deb", false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.accepted, utility::IsPackageUrl(c.url)) << c.url;
}

TEST(PackageUrlTest, Md5IsThirtyTwoHexadecimalDigits) {
  EXPECT_TRUE(utility::IsPackageMd5("0123456789abcdefABCDEF0123456789"));
  // Empty, 31 digits, 33 digits, then 32 characters of which the last, g, is not hexadecimal.
  for (const char* md5 :
       {"", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0", "0123456789abcdef0123456789abcdeg"})
    EXPECT_FALSE(utility::IsPackageMd5(md5)) << md5;
}

}  // namespace
