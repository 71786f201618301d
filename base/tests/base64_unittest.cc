#include "base/base64.h"

#include <string>

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Base64Test, Rfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& v : vectors) {
    EXPECT_EQ(v.second, Base64Encode(v.first));
    std::string decoded = "junk";
    EXPECT_TRUE(Base64Decode(v.second, &decoded));
    EXPECT_EQ(v.first, decoded);
  }
  std::string binary("\x00\xff\xfe\x80", 4);
  std::string encoded;
  Base64Encode(binary, &encoded);
  EXPECT_EQ("AP/+gA==", encoded);
}

TEST(Base64Test, BadInputFailsAndLeavesOutputAlone) {
  const char* bad[] = {"Zg", "Zg=", "Z===", "Zm9v\n", "Zm 9v", "Zm9-", "Z=g=", "====", "Zm=v"};
  for (const char* input : bad) {
    std::string out = "unchanged";
    EXPECT_FALSE(Base64Decode(input, &out)) << input;
    EXPECT_EQ("unchanged", out) << input;
  }
}

}  // namespace
}  // namespace base
