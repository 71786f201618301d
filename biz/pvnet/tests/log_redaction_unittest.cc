/*
 * Pins the exact text the log redaction gives for URLs and single header lines, each table row
 * pairing an input with its expected output.
 */
#include "biz/pvnet/log_redaction.h"

#include <gtest/gtest.h>

namespace biz {
namespace {

// Only query values are masked: names and a bare "flag" stay, the fragment is dropped, and "@"
// marks user info only before the path.
TEST(LogRedactionTest, UrlsKeepHostAndPathButNoSecrets) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"https://h:1/p?access_token=abc&x=1#frag", "https://h:1/p?access_token=***&x=***"},
      {"https://user:pw@h/p", "https://***@h/p"},
      {"https://h/p", "https://h/p"},
      {"https://h/p?flag", "https://h/p?flag"},
      {"https://h/a@b?token=t", "https://h/a@b?token=***"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.out, RedactUrl(c.in)) << c.in;
}

// The request line goes through the same function, so a token in its target is masked too.
TEST(LogRedactionTest, HeaderLinesHideCredentials) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"apiKey: abc\r\n", "apiKey: ***\r\n"},
      {"x-hmac-auth-signature: sig=\r\n", "x-hmac-auth-signature: ***\r\n"},
      {"Cookie: s=1\r\n", "Cookie: ***\r\n"},
      {"GET /p?access_token=abc HTTP/1.1\r\n", "GET /p?access_token=*** HTTP/1.1\r\n"},
      {"Content-Type: text/plain\r\n", "Content-Type: text/plain\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.out, RedactHeaderLine(c.in)) << c.in;
}

}  // namespace
}  // namespace biz
