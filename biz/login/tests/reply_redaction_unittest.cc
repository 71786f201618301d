/*
 * Runs RedactTokenFields over a table of reply bodies, JSON or not, and compares the whole text
 * that comes back, so a change outside the masked values fails too.
 */
#include "biz/login/reply_redaction.h"

#include <gtest/gtest.h>

namespace biz {
namespace {

TEST(ReplyRedactionTest, MasksTokenAndTicketValuesAndNothingElse) {
  const struct {
    const char* body;
    const char* expected;
  } cases[] = {
      {R"({"access_token":"a","refresh_token":"r","token_type":"bearer","expires_in":7200})",
       R"({"access_token":"***","refresh_token":"***","token_type":"bearer","expires_in":7200})"},
      {R"({"xv_access_token" : "x\"y", "mfa_ticket":"t","account_id":5})",
       R"({"xv_access_token" : "***", "mfa_ticket":"***","account_id":5})"},
      {R"({"content":{"data":{"XV_REFRESH_TOKEN":"deep"}}})", R"({"content":{"data":{"XV_REFRESH_TOKEN":"***"}}})"},
      {R"({"access_token":12345,"b":1})", R"({"access_token":***,"b":1})"},
      {R"({"access_token":{"v":"kept"}})", R"({"access_token":{"v":"kept"}})"},
      {R"(["access_token","refresh_token"])", R"(["access_token","refresh_token"])"},
      {R"({"error_code":17,"error_description":"token expired"})",
       R"({"error_code":17,"error_description":"token expired"})"},
      {R"({"access_token":"cut sho)", R"({"access_token":"***")"},
      {R"({"access_toke\u006e":"a","refresh_\u0054OKEN":"r","mfa_tick\u0065t":"t"})",
       R"({"access_toke\u006e":"***","refresh_\u0054OKEN":"***","mfa_tick\u0065t":"***"})"},
      {R"({"access_toke\n":"kept","tok\u00e9n":"kept","token\u0":"kept"})",
       R"({"access_toke\n":"kept","tok\u00e9n":"kept","token\u0":"kept"})"},
      {"<html>502</html>", "<html>502</html>"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, RedactTokenFields(c.body)) << c.body;
}

}  // namespace
}  // namespace biz
