// The numbers on the directory's cards, enciphered as the client expects them: checked against OpenSSL's own
// command line with the key the client's configuration file ships.
#include "tools/gateway/directory_service.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <string>

namespace gateway {
namespace {

std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return out;
  char buffer[256];
  size_t read = 0;
  while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    out.append(buffer, read);
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
    out.pop_back();
  return out;
}

// What `openssl enc -aes-128-ecb` makes of `plain`, in one line of base64.
std::string OpenSslSealed(const std::string& plain, const std::string& key) {
  return Run("printf '%s' '" + plain + "' | openssl enc -aes-128-ecb -K $(printf '%s' '" + key +
             "' | xxd -p) | base64 -w0");
}

TEST(DirectoryNumbersTest, TheShippedKeyIsTheClientsProfileKey) {
  std::ifstream ini(std::string(VONMIR_SOURCE_DIR) + "/resources/general.ini");
  std::string line;
  std::string configured;
  while (std::getline(ini, line)) {
    if (line.rfind("profilekey=", 0) == 0)
      configured = line.substr(11);
  }
  ASSERT_EQ(16u, configured.size());
  EXPECT_EQ(configured, DirectoryService::ShippedProfileKey());
}

TEST(DirectoryNumbersTest, NumbersAreAesEcbUnderTheKeyInBase64) {
  const std::string key = DirectoryService::ShippedProfileKey();
  ASSERT_EQ(16u, key.size());
  // A short number, a masked phone, one full block (padded by a second) and a longer text.
  for (const std::string plain : {"6002", "139****0002", "0123456789abcdef", "+86 139 0000 0002 ext. 17"}) {
    const std::string sealed = DirectoryService::EncipherNumber(plain, key);
    EXPECT_EQ(OpenSslSealed(plain, key), sealed) << plain;
    // At least 12 bytes: the client deciphers every one of them.
    EXPECT_GE(sealed.size(), 24u) << plain;
  }
  EXPECT_NE(DirectoryService::EncipherNumber("6002", key),
            DirectoryService::EncipherNumber("6002", "0123456789abcdef"));
}

TEST(DirectoryNumbersTest, WithoutAKeyOrANumberTheTextStays) {
  struct Case {
    std::string number;
    std::string key;
  };
  const Case cases[] = {{"6002", ""}, {"6002", "short"}, {"6002", "seventeen-chars!!"}, {"", "0123456789abcdef"}};
  for (const Case& c : cases)
    EXPECT_EQ(c.number, DirectoryService::EncipherNumber(c.number, c.key)) << c.key;
}

}  // namespace
}  // namespace gateway
