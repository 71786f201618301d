// The demo account's password check recomputes the client's digest on its own: SM3 through OpenSSL, in
// standard Base64.
#include "tools/gateway/account_service.h"

#include <gtest/gtest.h>

#include <string>

namespace gateway {
namespace {

TEST(AccountServiceTest, PasswordDigestIsBase64OfSm3) {
  struct Case {
    std::string text;
    std::string digest;  // from `openssl dgst -sm3 -binary | base64`
  };
  const Case cases[] = {
      {"abc", "Zsfw9GLu7dnR8tRr3BDk4kFnxIdc8veiKX2gK49LqOA="},
      {"", "GrIdg1XPoX+OYRlIMegajyK+yMco/vt0ftA161CCqis="},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.digest, AccountService::Sm3Base64(c.text)) << c.text;
}

}  // namespace
}  // namespace gateway
