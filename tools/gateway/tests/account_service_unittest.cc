// The demo account's password check recomputes the client's digest on its own: SM3 through OpenSSL, in
// standard Base64. Its refusals reach a person, in the language the request asks for.
#include "tools/gateway/account_service.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tools/gateway/gateway_server.h"
#include "tools/gateway/reason_texts.h"
#include "tools/gateway/token_service.h"

namespace gateway {
namespace {

TEST(AccountServiceTest, PasswordDigestIsBase64OfSm3) {
  struct Case {
    std::string text;
    std::string digest;  // from `openssl dgst -sm3 -binary | base64`
  };
  // The second digest contains '+' and '/', so it also tells standard Base64 from the URL-safe
  // alphabet, and it covers empty input.
  const Case cases[] = {
      {"abc", "Zsfw9GLu7dnR8tRr3BDk4kFnxIdc8veiKX2gK49LqOA="},
      {"", "GrIdg1XPoX+OYRlIMegajyK+yMco/vt0ftA161CCqis="},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.digest, AccountService::Sm3Base64(c.text)) << c.text;
}

// Every case sends the same wrong password, so the reason stays the same and only its language
// varies.
TEST(AccountServiceTest, RefusalsSpeakTheRequestsLanguage) {
  // mkdtemp replaces the X's in place, which needs a writable array rather than a string literal.
  char dir[] = "/tmp/gateway_reason_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  const std::string ca_file = std::string(dir) + "/ca.pem";
  // Locals are destroyed in reverse order, so the server outlives the two services constructed
  // with it.
  GatewayServer server;
  TokenService tokens(server);
  AccountService accounts(server, tokens, DemoAccount());
  ASSERT_TRUE(server.Start(ca_file));

  struct Case {
    const char* accept_language;  // nullptr: no header
    std::string reason;
    bool chinese_by_default = false;  // as the gateway program sets it
  };
  // The rows cover letter case, '_' as a separator, Chinese in second place and a longer tag that
  // merely begins with "zh". The last two set the default to Chinese: it decides when the header
  // is absent, but "en" overrides it.
  const Case cases[] = {
      {"zh-CN,zh", "账号或密码错误"},         {"zh", "账号或密码错误"},
      {"ZH_cn;q=0.9, en", "账号或密码错误"},  {"en-US,zh-CN", "invalid account or password"},
      {"zhx", "invalid account or password"}, {nullptr, "invalid account or password"},
      {nullptr, "账号或密码错误", true},      {"en", "invalid account or password", true},
  };
  for (const Case& c : cases) {
    // Set for each case because the flag is process-wide and would otherwise carry over from the
    // case before.
    SetChineseByDefault(c.chinese_by_default);
    httplib::SSLClient client("127.0.0.1", server.port());
    client.set_ca_cert_path(ca_file.c_str());
    client.enable_server_certificate_verification(true);
    httplib::Headers headers;
    if (c.accept_language)
      headers.emplace("Accept-Language", c.accept_language);
    auto result = client.Post("/rpc/oauth2/access_token.json", headers,
                              "username=demo&password=wrong&passwordHashType=SM3", "application/x-www-form-urlencoded");
    ASSERT_TRUE(result) << (c.accept_language ? c.accept_language : "none");
    // The closing quote in the pattern makes the whole reason match, not just its beginning.
    EXPECT_NE(std::string::npos, result->body.find("\"error_description\":\"" + c.reason + "\""))
        << (c.accept_language ? c.accept_language : "none") << ": " << result->body;
  }
  // Restores the initial value for tests that run later in the same process.
  SetChineseByDefault(false);
  server.Stop();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace gateway
