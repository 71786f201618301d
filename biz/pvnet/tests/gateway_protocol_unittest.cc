// The reply envelopes: which replies count as success and what a failure reports.
#include "biz/pvnet/gateway_protocol.h"

#include <gtest/gtest.h>

#include <string>

#include "utility/json_parse.h"

namespace biz {
namespace {

// No reply body below contains this number, so finding it in code() proves that the rule left the
// code alone.
constexpr int kUnchanged = 424242;

// An error result with recognisable earlier values, to see what each rule leaves alone.
ErrorResult Earlier() {
  // After setResult both the narrow and the wide reason read "earlier" until a rule replaces them;
  // 99 does the same job for the type.
  ErrorResult error;
  error.setResult(kUnchanged, "earlier", 99);
  return error;
}

TEST(GatewayProtocolTest, TopLevelReader) {
  // Parse returning true means the body is JSON, not that the call succeeded: [1,2] parses and is
  // no success. The string "true" does not count as success, while errorCode may be a number or a
  // numeric string. 1207 marks the access token invalid, 1206 the refresh token.
  struct Case {
    std::string body;
    bool parsed;
    bool success;
    int code;
    std::wstring message;
    bool access_invalid;
    bool refresh_invalid;
  } cases[] = {
      {"", false, false, 0, L"", false, false},
      {"<html>bad gateway</html>", false, false, 0, L"", false, false},
      {R"({"success":false,"errorCode":1207,"errorMsg":"令牌失效"})", true, false, 1207, L"令牌失效", true, false},
      {R"({"success":false,"errorCode":"1206"})", true, false, 1206, L"", false, true},
      {R"({"success":"true"})", true, false, 0, L"", false, false},
      {R"({"success":true,"errorCode":0})", true, true, 0, L"", false, false},
      {"[1,2]", true, false, 0, L"", false, false},
  };
  for (const Case& c : cases) {
    // A new object for each body, so no code or message carries over from the row before.
    GatewayProtocol protocol;
    EXPECT_EQ(c.parsed, protocol.Parse(c.body)) << c.body;
    EXPECT_EQ(c.success, protocol.isSuccess()) << c.body;
    EXPECT_EQ(c.code, protocol.errCode()) << c.body;
    EXPECT_EQ(c.message, protocol.errMsg()) << c.body;
    EXPECT_EQ(c.access_invalid, protocol.IsAccessTokenInvalid()) << c.body;
    EXPECT_EQ(c.refresh_invalid, protocol.IsRefreshTokenInvalid()) << c.body;
  }
}

TEST(GatewayProtocolTest, BothLevelsCheck) {
  // Type 2 means the top level refused, 3 that the content is missing, is no object or reports a
  // failure. Missing content changes the type alone, leaving 424242 and both reasons. Success sets
  // the code to 0 and clears the reasons but leaves the type at 99. Code 0 can also go with a
  // failure, when the content says success false, so callers must go by the return value.
  struct Case {
    std::string body;
    bool ok;
    int code;
    std::string reason;
    std::wstring wide_reason;
    int type;
  } cases[] = {
      // A gateway refusal: its message is the wide reason, the narrow one stays.
      {R"({"success":false,"errorCode":1207,"errorMsg":"expired"})", false, 1207, "earlier", L"expired", 2},
      {R"({"success":"true","content":{"success":true}})", false, 0, "earlier", L"", 2},
      {R"({"success":true})", false, kUnchanged, "earlier", L"earlier", 3},
      {R"({"success":true,"content":[1]})", false, kUnchanged, "earlier", L"earlier", 3},
      {R"({"success":true,"content":{"success":true}})", true, 0, "", L"", 99},
      {R"({"success":true,"content":{"success":false,"responseCode":0}})", false, 0, "", L"", 3},
      {R"({"success":true,"content":{"success":true,"responseCode":300,"responseMessage":"忙"}})", false, 300, "忙",
       L"忙", 3},
      {R"({"success":true,"content":{"success":true,"responseCode":null}})", false, -1, "", L"", 3},
  };
  for (const Case& c : cases) {
    rapidjson::Document doc;
    ASSERT_EQ(utility::JsonParseResult::kOk, utility::ParseJson(c.body, doc)) << c.body;
    ErrorResult error = Earlier();
    // An absent responseCode passes with code 0, but an explicit null fails with -1.
    EXPECT_EQ(c.ok, ContentErrorProtocol::Parse(doc, error)) << c.body;
    EXPECT_EQ(c.code, error.code()) << c.body;
    EXPECT_EQ(c.reason, error.reasonA()) << c.body;
    EXPECT_EQ(c.wide_reason, error.reason()) << c.body;
    EXPECT_EQ(c.type, error.type()) << c.body;
  }
}

TEST(GatewayProtocolTest, TokenStyleError) {
  // Token replies have no success or content level. A reply without error_code passes, even the
  // array [1], so true does not prove that a token came. The server type is set on success as
  // well, which is why it is checked for every row.
  struct Case {
    std::string body;
    bool ok;
    int code;
    std::string reason;
  } cases[] = {
      {R"({"access_token":"a","refresh_token":"r"})", true, 0, ""},
      {R"({"error_code":17,"error_description":"bad password"})", false, 17, "bad password"},
      {"[1]", true, 0, ""},
  };
  for (const Case& c : cases) {
    rapidjson::Document doc;
    ASSERT_EQ(utility::JsonParseResult::kOk, utility::ParseJson(c.body, doc)) << c.body;
    ErrorResult error = Earlier();
    EXPECT_EQ(c.ok, ParseLoginError(doc, error)) << c.body;
    EXPECT_EQ(c.code, error.code()) << c.body;
    EXPECT_EQ(c.reason, error.reasonA()) << c.body;
    EXPECT_EQ(kErrorTypeServer, error.type()) << c.body;
  }
}

TEST(GatewayProtocolTest, EachEndpointHasItsRule) {
  // The directory does not settle the rule: refresh_token.json and vonmir_token.json sit side by
  // side under /rpc/oauth2/, yet one is kToken and the other kCode.
  struct Case {
    const char* path;
    ReplyRule rule;
  } cases[] = {
      {"/rpc/oauth2/access_token.json", ReplyRule::kToken},
      {"/rpc/oauth2/refresh_token.json", ReplyRule::kToken},
      {"/rpc/oauth2/vonmir_token.json", ReplyRule::kCode},
      {"/rpc/oauth2/verify_mfa_sms_code.json", ReplyRule::kCode},
      {"/rpc/account/sendPhoneCode", ReplyRule::kCode},
      {"/rpc/api/qrlogin/generate_qrcode.json", ReplyRule::kContent},
      {"/rpc/fusion/client/getGovUserById", ReplyRule::kContentError},
      {"/gov/zell/send.json", ReplyRule::kContentError},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.rule, ReplyRuleForPath(c.path)) << c.path;
}

TEST(GatewayProtocolTest, ReadReplyUnderEachRule) {
  // These two bodies run under several rules to show where the rules part: kCode refuses the first
  // for want of a responseCode and accepts the second on its 0.
  const std::string no_code = R"({"success":true,"content":{"success":true,"data":{"k":1}}})";
  const std::string code_zero_unsuccessful = R"({"success":true,"content":{"success":false,"responseCode":0}})";
  struct Case {
    ReplyRule rule;
    std::string body;
    bool ok;
    // Under kMessageBox an errorCode of 20 comes back as -20. -2147483648 has no positive
    // counterpart in int and stays as it is. A responseCode given as the string "3001" is not read
    // as a code there, so that reply passes with 0.
    int code;
    int type;
    // Success does not promise a payload: code_zero_unsuccessful passes kCode with none, so
    // callers have to test the pointer as well. Nor does the code tell success from failure, since
    // kContent succeeds with -1.
    bool has_payload;
  } cases[] = {
      {ReplyRule::kCode, "not json", false, -1, kErrorTypeJsonParse, false},
      {ReplyRule::kToken, "not json", false, -1, -1, false},
      // A missing responseCode fails the code rule but passes the content rule and the both-level check.
      {ReplyRule::kCode, no_code, false, -1, 3, false},
      {ReplyRule::kContent, no_code, true, -1, -1, true},
      {ReplyRule::kContentError, no_code, true, 0, -1, true},
      // The code rule does not read the content's own verdict.
      {ReplyRule::kCode, code_zero_unsuccessful, true, 0, -1, false},
      {ReplyRule::kContentError, code_zero_unsuccessful, false, 0, 3, false},
      {ReplyRule::kContent, R"({"success":false,"errorCode":1207})", false, 1207, 2, false},
      {ReplyRule::kToken, R"({"access_token":"a"})", true, 0, 3, true},
      // The message box negates both levels' codes and accepts any "content".
      {ReplyRule::kMessageBox, "{}", false, 0, 2, false},
      {ReplyRule::kMessageBox, R"({"success":false,"errorCode":20})", false, -20, 2, false},
      {ReplyRule::kMessageBox, R"({"success":false,"errorCode":-2147483648})", false, INT32_MIN, 2, false},
      {ReplyRule::kMessageBox, R"({"success":true})", false, -1, 3, false},
      {ReplyRule::kMessageBox, R"({"success":true,"content":{"responseCode":3001}})", false, -3001, 3, false},
      {ReplyRule::kMessageBox, R"({"success":true,"content":{"responseCode":"3001"}})", true, 0, -1, false},
      {ReplyRule::kMessageBox, R"({"success":true,"content":7})", true, 0, -1, false},
      {ReplyRule::kMessageBox, no_code, true, 0, -1, true},
      // Urgent notices need the content's own "success" true and read no code.
      {ReplyRule::kSucceededContent, no_code, true, -1, -1, true},
      {ReplyRule::kSucceededContent, code_zero_unsuccessful, false, -1, 3, false},
      {ReplyRule::kSucceededContent, R"({"success":true,"content":{"success":"true"}})", false, -1, 3, false},
      {ReplyRule::kSucceededContent, R"({"success":1,"content":{"success":true}})", false, 0, 2, false},
  };
  for (const Case& c : cases) {
    rapidjson::Document document;
    // A bare pointer, while rapidjson values belong to their document; that is why the caller
    // declares the document and must keep it for as long as the payload is used.
    const rapidjson::Value* payload = nullptr;
    ErrorResult error;
    EXPECT_EQ(c.ok, ReadReply(c.body, c.rule, document, payload, error)) << c.body;
    EXPECT_EQ(c.code, error.code()) << c.body;
    EXPECT_EQ(c.type, error.type()) << c.body;
    EXPECT_EQ(c.has_payload, payload != nullptr) << c.body;
  }
}

TEST(GatewayProtocolTest, MessageBoxFailuresKeepTheEarlierReasons) {
  // Here a responseMessage replaces the reason, while an unreadable body or missing content keeps
  // the old one. A boolean message is turned into text, so false becomes "false".
  const struct {
    std::string body;
    std::string reason;
  } cases[] = {
      {"not json", "earlier"},
      {R"({"success":true})", "earlier"},
      {R"({"success":true,"content":{"responseCode":9,"responseMessage":"busy"}})", "busy"},
      {R"({"success":true,"content":{"responseCode":9,"responseMessage":false}})", "false"},
  };
  for (const auto& c : cases) {
    rapidjson::Document document;
    const rapidjson::Value* payload = nullptr;
    ErrorResult error = Earlier();
    EXPECT_FALSE(ReadReply(c.body, ReplyRule::kMessageBox, document, payload, error)) << c.body;
    EXPECT_EQ(c.reason, error.reasonA()) << c.body;
  }
}

// A few hundred kilobytes of "[" once exhausted the stack of the recursive parser.
TEST(GatewayProtocolTest, DeepNestingIsRefusedAsNotJson) {
  // 400000 characters with the brackets balanced: this is well-formed JSON, so depth alone is the
  // reason to refuse it.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  const ReplyRule rules[] = {ReplyRule::kToken,        ReplyRule::kCode,       ReplyRule::kContent,
                             ReplyRule::kContentError, ReplyRule::kMessageBox, ReplyRule::kSucceededContent};
  // The same refusal text is expected whichever rule is passed, so the depth limit must not depend
  // on the rule.
  for (ReplyRule rule : rules) {
    rapidjson::Document document;
    const rapidjson::Value* payload = nullptr;
    ErrorResult error;
    EXPECT_FALSE(ReadReply(deep, rule, document, payload, error));
    EXPECT_EQ("JSON nested too deep", error.inter_reason());
  }
  GatewayProtocol protocol;
  // The success field stands before the deep part, so this also checks that a refused parse leaves
  // no success behind.
  EXPECT_FALSE(protocol.Parse("{\"success\":true,\"x\":" + deep + "}"));
  EXPECT_FALSE(protocol.isSuccess());
}

}  // namespace
}  // namespace biz
