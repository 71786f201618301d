// The login server client against the local gateway: which replies pass each endpoint's rule, what the
// records receive, and what the failure callback hears.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <limits>
#include <string>
#include <vector>

#include "base/logging.h"
#include "biz/login/orvo_login.h"
#include "biz/login/tests/login_test_support.h"
#include "biz/pvnet/tests/local_gateway_fixture.h"
#include "biz/testing/log_file.h"
#include "tools/gateway/gateway_envelope.h"

namespace biz {
namespace {

using login_test::Answer;
using login_test::Done;

// Serve compares its path with this one: a reply for the password login goes up under the login
// server's check, and one for any other path under the gateway's.
const char kTokenPath[] = "/rpc/oauth2/access_token.json";

// A gateway reply whose content is `content_json`.
std::string WithContent(const std::string& content_json) {
  // The text is pasted in unescaped, so it has to be JSON already: "[]" gives
  // {"success":true,"errorCode":0,"content":[]}. The outer envelope is thus accepted, and a case
  // built here is decided by what its content holds.
  return "{\"success\":true,\"errorCode\":0,\"content\":" + content_json + "}";
}

// The tests share one pattern: put up a reply with Serve, start the call with the two callbacks of
// an Answer, Wait for it, then read the value or the error. The callbacks fill the Answer while
// the call runs, so nothing in it is read before Wait has returned true.
class OrvoLoginTest : public pvnet_test::LocalGatewayTest {
 protected:
  // The table tests call this again with the same path in each round and count on the newest body
  // being the one that is served.
  void Serve(const std::string& path, const std::string& body) {
    const bool login_server = path == kTokenPath;
    server_->Route(path, login_server ? gateway::Check::kLoginServer : gateway::Check::kGateway,
                   gateway::Reply::Json(body));
  }

  // Searches the requests the server has recorded and returns the first match in that list. After
  // several calls to one path it therefore does not single out the latest, which matters as soon
  // as the calls send different values.
  std::string FormValue(const std::string& path, const std::string& name) {
    for (const auto& request : server_->requests()) {
      auto it = request.form.find(name);
      // A form field holds a list of values. A field sent twice, or with an empty list, does not
      // match, so the search goes on instead of picking one of the values.
      if (request.path == path && it != request.form.end() && it->second.size() == 1)
        return it->second[0];
    }
    // Differs from the empty string, so a field that was never sent cannot pass for one sent
    // empty.
    return "<absent>";
  }
};

// The three parts of an ErrorResult the tables compare. Cases that succeed leave it as {} and it
// is not read for them.
struct Failure {
  int code;
  int type;
  std::string reason;  // narrow
};

// Uses EXPECT rather than ASSERT, so one wrong reply reports code, type and reason together; the
// label tells which table row it came from.
void ExpectFailure(const Failure& expected, const ErrorResult& error, const std::string& label) {
  EXPECT_EQ(expected.code, error.code()) << label;
  EXPECT_EQ(expected.type, error.type()) << label;
  EXPECT_EQ(expected.reason, error.reasonA()) << label;
}

// This endpoint's fields stand at the top level of the reply, with no content or data around them.
// A body that parses as JSON and reports no error counts as a grant, however little it holds;
// missing or mistyped fields leave the record's defaults.
TEST_F(OrvoLoginTest, PasswordLoginReadsTheFlatTokenReply) {
  struct Case {
    const char* label;
    std::string body;
    bool ok;
    stLoginResult expected;
    Failure failure;
  };
  // The reply names two fields differently from the record: realm_id lands in tenant_id, and
  // namespace in strNamespace.
  stLoginResult full;
  full.accessToken = "a1";
  full.refreshToken = "r1";
  full.xvAccessToken = "xa1";
  full.xvRefreshToken = "xr1";
  full.expiresIn = 7200;
  full.tokenType = "bearer";
  full.accountId = 42;
  full.xvDomain = "im.local";
  full.employeeCode = "E1";
  full.strNamespace = "local";
  full.tenant_id = 7;
  // A reply that asks for a second factor still arrives through the success callback. The caller
  // has to look at mfaTicket to tell it from a finished login.
  stLoginResult mfa;
  mfa.accessToken = "a2";
  mfa.mfaTicket = "t2";
  // The lifetime is signed here, so -5 is kept as it came. The account id given as the text "42"
  // and the realm id 1.5 are not integers and leave their fields at the defaults, which is why
  // this record sets nothing else.
  stLoginResult loose;
  loose.expiresIn = -5;
  // The array [1,2] is valid JSON without a single known field, so it yields a default record and
  // not a failure. The HTML page fails with code -1 and the reason "-1", while a refusal passes on
  // the server's own 17 and its text.
  const Case cases[] = {
      {"full grant",
       gateway::TokenReply({{"access_token", "\"a1\""},
                            {"refresh_token", "\"r1\""},
                            {"token_type", "\"bearer\""},
                            {"expires_in", "7200"},
                            {"xv_access_token", "\"xa1\""},
                            {"xv_refresh_token", "\"xr1\""},
                            {"account_id", "42"},
                            {"xv_domain", "\"im.local\""},
                            {"employee_code", "\"E1\""},
                            {"namespace", "\"local\""},
                            {"realm_id", "7"}}),
       true,
       full,
       {}},
      {"second factor owed", "{\"access_token\":\"a2\",\"mfa_ticket\":\"t2\"}", true, mfa, {}},
      {"ids only as integers", "{\"account_id\":\"42\",\"realm_id\":1.5,\"expires_in\":-5}", true, loose, {}},
      {"array", "[1,2]", true, stLoginResult(), {}},
      {"not json", "<html>bad gateway</html>", false, {}, {-1, kErrorTypeNone, "-1"}},
      {"refused", gateway::TokenError(17, "bad password"), false, {}, {17, kErrorTypeServer, "bad password"}},
  };
  for (const Case& c : cases) {
    Serve(kTokenPath, c.body);
    Answer<stLoginResult> answer;
    OrvoLogin().Login("acc", "", "", "pw", answer.OnSuccess(), answer.OnFailure());
    // An assertion that stops the test: without an answer there is neither a value nor an error to
    // compare.
    ASSERT_TRUE(answer.Wait()) << c.label;
    // Has to hold before the branch below, which trusts c.ok to decide whether the error or the
    // value may be read. The error's text is printed for a login that failed unexpectedly.
    ASSERT_EQ(c.ok, answer.succeeded()) << c.label << " " << answer.error().debugString();
    if (!c.ok) {
      ExpectFailure(c.failure, answer.error(), c.label);
      continue;
    }
    // The expected record starts from the same defaults as the one received, so these comparisons
    // also catch a field that was filled although the reply did not carry it.
    const stLoginResult& got = answer.value();
    EXPECT_EQ(c.expected.accessToken, got.accessToken) << c.label;
    EXPECT_EQ(c.expected.refreshToken, got.refreshToken) << c.label;
    EXPECT_EQ(c.expected.xvAccessToken, got.xvAccessToken) << c.label;
    EXPECT_EQ(c.expected.xvRefreshToken, got.xvRefreshToken) << c.label;
    EXPECT_EQ(c.expected.expiresIn, got.expiresIn) << c.label;
    EXPECT_EQ(c.expected.tokenType, got.tokenType) << c.label;
    EXPECT_EQ(c.expected.mfaTicket, got.mfaTicket) << c.label;
    EXPECT_EQ(c.expected.accountId, got.accountId) << c.label;
    EXPECT_EQ(c.expected.xvDomain, got.xvDomain) << c.label;
    EXPECT_EQ(c.expected.employeeCode, got.employeeCode) << c.label;
    EXPECT_EQ(c.expected.strNamespace, got.strNamespace) << c.label;
    EXPECT_EQ(c.expected.tenant_id, got.tenant_id) << c.label;
  }
}

// The reply is written to the log with its credentials replaced, while the caller still receives
// the real ones. The test sends the log to a file, runs one login and searches the file's text.
TEST_F(OrvoLoginTest, LoginReplyReachesTheLogWithItsCredentialsMasked) {
  const std::string log_file = Path("client.log");
  logging::LoggingSettings settings;
  settings.logging_dest = logging::LOG_TO_FILE;
  // The settings hold a bare pointer into log_file, so that string has to stay alive and unchanged
  // until InitLogging has been called.
  settings.log_file = log_file.c_str();
  ASSERT_TRUE(logging::InitLogging(settings));
  // All five credentials begin with "secret-", so a single search at the end covers them together.
  // The account id is no credential and serves as the marker that has to survive.
  Serve(kTokenPath, gateway::TokenReply({{"access_token", "\"secret-access\""},
                                         {"refresh_token", "\"secret-refresh\""},
                                         {"xv_access_token", "\"secret-xv-access\""},
                                         {"xv_refresh_token", "\"secret-xv-refresh\""},
                                         {"mfa_ticket", "\"secret-ticket\""},
                                         {"account_id", "4242"}}));
  Answer<stLoginResult> answer;
  OrvoLogin().Login("acc", "", "", "pw", answer.OnSuccess(), answer.OnFailure());
  ASSERT_TRUE(answer.Wait());
  // Masking must touch the logged copy alone: the record still gets the token as it was sent.
  EXPECT_EQ("secret-access", answer.value().accessToken);
  // Logging goes back to stderr before the file is read, so that the tests that follow do not go
  // on writing into this test's file.
  logging::LoggingSettings back;
  back.logging_dest = logging::LOG_TO_STDERR;
  logging::InitLogging(back);

  std::ifstream in(log_file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  // The reply stands at error level behind its line of dashes.
  EXPECT_EQ("ERROR", biz_testing::LevelOfLineWith(log, "] -------------------------------\n")) << log;
  // The field's name and quotes stay and the value alone becomes ***, so the log still shows which
  // tokens a reply contained.
  EXPECT_NE(std::string::npos, log.find("\"access_token\":\"***\"")) << log;
  // Shows that the reply itself was logged. Without this, the search below would also pass on a
  // log that never received the body.
  EXPECT_NE(std::string::npos, log.find("\"account_id\":4242")) << log;
  EXPECT_EQ(std::string::npos, log.find("secret-")) << log;
}

// Unlike the password login, which keeps -5, this endpoint takes the lifetime only if it fits
// uint32_t. The text "7200", -5 and 4294967296, one more than the type can hold, all leave 0, and
// the refresh still succeeds with its other fields filled.
TEST_F(OrvoLoginTest, RefreshTakesTheLifetimeOnlyAsAnUnsignedInteger) {
  const struct {
    const char* expires_in;
    uint32_t expected;
  } cases[] = {{"7200", 7200}, {"\"7200\"", 0}, {"-5", 0}, {"4294967296", 0}};
  for (const auto& c : cases) {
    // The body has the flat token form, but the path is not kTokenPath, so Serve registers it
    // under the gateway's check.
    Serve("/rpc/oauth2/refresh_token.json", gateway::TokenReply({{"access_token", "\"a\""},
                                                                 {"refresh_token", "\"r\""},
                                                                 {"token_type", "\"bearer\""},
                                                                 {"expires_in", c.expires_in}}));
    Answer<stRefreshTokenResult> answer;
    OrvoLogin().RefreshOrvoToken("old-refresh", answer.OnSuccess(), answer.OnFailure());
    ASSERT_TRUE(answer.Wait()) << c.expires_in;
    ASSERT_TRUE(answer.succeeded()) << c.expires_in;
    EXPECT_EQ(c.expected, answer.value().expiresIn) << c.expires_in;
    EXPECT_EQ("a", answer.value().accessToken);
    EXPECT_EQ("r", answer.value().refreshToken);
    EXPECT_EQ("bearer", answer.value().tokenType);
  }
  // Each round sent the same refresh token, so it does not matter that FormValue returns the first
  // match.
  EXPECT_EQ("old-refresh", FormValue("/rpc/oauth2/refresh_token.json", "refresh_token"));
}

// The verdict is the responseCode inside content: 0 succeeds even beside "success":false, and a
// missing code fails even beside "success":true. Data may be absent altogether, which gives a
// record of defaults.
TEST_F(OrvoLoginTest, CodeRuleJudgesTheServiceCodeNotTheServiceFlag) {
  struct Case {
    const char* label;
    std::string body;
    bool ok;
    stRefreshTokenResult expected;
    Failure failure;
  };
  // The pair comes from the xv_ fields and the domain lands in tokenType. The reply also has a
  // plain access_token "no", which must not end up in the record.
  stRefreshTokenResult im_pair;
  im_pair.accessToken = "xa";
  im_pair.refreshToken = "xr";
  im_pair.tokenType = "im.local";
  im_pair.expiresIn = 60;
  stRefreshTokenResult only_access;
  only_access.accessToken = "xa";
  // The failures differ by how far reading got. Text that is not JSON is kErrorTypeJsonParse; a
  // missing content, or one that is no object, is kErrorTypeServer with the reason "-1"; an object
  // without a responseCode is also code -1 but has an empty reason.
  const Case cases[] = {
      {"served",
       gateway::GatewayOk("{\"xv_access_token\":\"xa\",\"xv_refresh_token\":\"xr\","
                          "\"xv_domain\":\"im.local\",\"expires_in\":60,\"access_token\":\"no\"}"),
       true,
       im_pair,
       {}},
      {"no data", WithContent("{\"success\":true,\"responseCode\":0}"), true, stRefreshTokenResult(), {}},
      {"service flag false",
       WithContent("{\"success\":false,\"responseCode\":0,\"data\":{\"xv_access_token\":\"xa\"}}"),
       true,
       only_access,
       {}},
      {"no response code", WithContent("{\"success\":true,\"data\":{}}"), false, {}, {-1, kErrorTypeServer, ""}},
      {"service refused", gateway::ServiceError(300, "denied"), false, {}, {300, kErrorTypeServer, "denied"}},
      {"content not an object", WithContent("[]"), false, {}, {-1, kErrorTypeServer, "-1"}},
      {"no content", "{\"success\":true}", false, {}, {-1, kErrorTypeServer, "-1"}},
      {"not json", "<html></html>", false, {}, {-1, kErrorTypeJsonParse, "-1"}},
  };
  for (const Case& c : cases) {
    Serve("/rpc/oauth2/vonmir_token.json", c.body);
    Answer<stRefreshTokenResult> answer;
    OrvoLogin().GetVonmirToken("access", answer.OnSuccess(), answer.OnFailure());
    ASSERT_TRUE(answer.Wait()) << c.label;
    ASSERT_EQ(c.ok, answer.succeeded()) << c.label << " " << answer.error().debugString();
    // A failed case has no value to compare, so the loop moves on after checking the error.
    if (!c.ok) {
      ExpectFailure(c.failure, answer.error(), c.label);
      continue;
    }
    EXPECT_EQ(c.expected.accessToken, answer.value().accessToken) << c.label;
    EXPECT_EQ(c.expected.refreshToken, answer.value().refreshToken) << c.label;
    EXPECT_EQ(c.expected.tokenType, answer.value().tokenType) << c.label;
    EXPECT_EQ(c.expected.expiresIn, answer.value().expiresIn) << c.label;
  }
}

// Here the outer envelope refuses, before any service code counts. The code arrives with its sign
// unchanged, 1207, whereas Logout reports the same refusal as -1207.
TEST_F(OrvoLoginTest, GatewayRefusalCarriesItsCodeAndMessage) {
  Serve("/rpc/oauth2/get_mfa_auth_info.json", gateway::GatewayError(1207, "token expired"));
  Answer<stMfaInfoResult> answer;
  OrvoLogin().GetMfaAuthInfo("access", "ticket", answer.OnSuccess(), answer.OnFailure());
  ASSERT_TRUE(answer.Wait());
  ASSERT_FALSE(answer.succeeded());
  EXPECT_EQ(1207, answer.error().code());
  EXPECT_EQ(kErrorTypeGateway, answer.error().type());
  EXPECT_EQ(L"token expired", answer.error().reason());
}

// A missing result or missing data is an answer of false, not a failure. The JSON text "true" does
// not count either: the value has to be a boolean.
TEST_F(OrvoLoginTest, SecondFactorFlagsAreFalseUnlessTheServerSaysTrue) {
  const struct {
    const char* label;
    std::string body;
    bool expected;
  } cases[] = {
      {"true", gateway::GatewayOk("{\"result\":true}"), true},
      {"no result", gateway::GatewayOk("{}"), false},
      {"no data", WithContent("{\"responseCode\":0}"), false},
      {"result as text", gateway::GatewayOk("{\"result\":\"true\"}"), false},
  };
  for (const auto& c : cases) {
    // Both endpoints follow the same rule, so one body serves both, and both calls are started
    // before either is waited for. Each has its own Answer to keep the outcomes apart.
    Serve("/rpc/oauth2/send_mfa_sms_code.json", c.body);
    Serve("/rpc/oauth2/verify_mfa_sms_code.json", c.body);
    Answer<bool> sent, verified;
    OrvoLogin().SendMfaSmsCode("access", "ticket", sent.OnSuccess(), sent.OnFailure());
    OrvoLogin().VerifyMfaSmsCode("access", "ticket", "123456", verified.OnSuccess(), verified.OnFailure());
    for (Answer<bool>* answer : {&sent, &verified}) {
      ASSERT_TRUE(answer->Wait()) << c.label;
      ASSERT_TRUE(answer->succeeded()) << c.label;
      EXPECT_EQ(c.expected, answer->value()) << c.label;
    }
  }
}

// The reply does contain a ticket, and the record must still leave mfaTicket empty, since the
// second factor has just been passed. The grant after a QR login, tested below, does keep it.
TEST_F(OrvoLoginTest, SecondFactorGrantNeverCarriesATicket) {
  Serve("/rpc/oauth2/get_mfa_access_token.json",
        gateway::GatewayOk("{\"access_token\":\"a\",\"mfa_ticket\":\"t\",\"realm_id\":9}"));
  Answer<stLoginResult> answer;
  OrvoLogin().GetMfaAccessToken("access", "ticket", answer.OnSuccess(), answer.OnFailure());
  ASSERT_TRUE(answer.Wait());
  ASSERT_TRUE(answer.succeeded());
  EXPECT_EQ("a", answer.value().accessToken);
  EXPECT_EQ("", answer.value().mfaTicket);
  EXPECT_EQ(9, answer.value().tenant_id);
}

// These endpoints ignore the service code: a content object is enough, even an empty one or one
// with responseCode 500. A content that is an array is refused as a server error.
TEST_F(OrvoLoginTest, QrCallsNeedOnlyAContentObject) {
  Serve("/rpc/api/qrlogin/generate_qrcode.json", WithContent("{}"));
  Answer<GenerateQrcodeResult> empty;
  OrvoLogin().GenerateQrcode(empty.OnSuccess(), empty.OnFailure());
  ASSERT_TRUE(empty.Wait());
  ASSERT_TRUE(empty.succeeded());
  EXPECT_EQ("", empty.value().qrloginCode);
  EXPECT_EQ(0, empty.value().expiresIn);

  // Two leniencies at once: the code 500 does not stop the data from being read, and the lifetime
  // sent as the text "300" becomes the number 300, which the token refresh would not accept.
  Serve("/rpc/api/qrlogin/generate_qrcode.json",
        WithContent(
            "{\"responseCode\":500,\"data\":{\"qrloginCode\":\"c\",\"qrloginUrl\":\"u\",\"expiresIn\":\"300\"}}"));
  Answer<GenerateQrcodeResult> code;
  OrvoLogin().GenerateQrcode(code.OnSuccess(), code.OnFailure());
  ASSERT_TRUE(code.Wait());
  ASSERT_TRUE(code.succeeded());
  EXPECT_EQ("c", code.value().qrloginCode);
  EXPECT_EQ("u", code.value().qrloginUrl);
  EXPECT_EQ(300, code.value().expiresIn);

  Serve("/rpc/api/qrlogin/check_qrlogin_status.json",
        gateway::GatewayOk("{\"status\":\"SCANNED\",\"name\":\"Li\",\"avatar\":\"m1\"}"));
  Answer<CheckQrloginResult> status;
  OrvoLogin().CheckQrloginStatus("c", status.OnSuccess(), status.OnFailure());
  ASSERT_TRUE(status.Wait());
  ASSERT_TRUE(status.succeeded());
  EXPECT_EQ("SCANNED", status.value().status);
  EXPECT_EQ("Li", status.value().name);
  EXPECT_EQ("m1", status.value().avatar);

  // A QR login may still owe a second factor, so here the ticket has to come through to the
  // caller.
  Serve("/rpc/api/qrlogin/get_qrlogin_access_token.json",
        gateway::GatewayOk("{\"access_token\":\"a\",\"xv_access_token\":\"xa\",\"mfa_ticket\":\"t\"}"));
  Answer<stLoginResult> grant;
  OrvoLogin().GetQrloginAccessToken("c", grant.OnSuccess(), grant.OnFailure());
  ASSERT_TRUE(grant.Wait());
  ASSERT_TRUE(grant.succeeded());
  EXPECT_EQ("xa", grant.value().xvAccessToken);
  EXPECT_EQ("t", grant.value().mfaTicket);

  Serve("/rpc/api/qrlogin/generate_qrcode.json", WithContent("[]"));
  Answer<GenerateQrcodeResult> refused;
  OrvoLogin().GenerateQrcode(refused.OnSuccess(), refused.OnFailure());
  ASSERT_TRUE(refused.Wait());
  ASSERT_FALSE(refused.succeeded());
  EXPECT_EQ(kErrorTypeServer, refused.error().type());
}

// An element of the wrong kind is dropped and the rest keep their order, so ["sms",3,"email"]
// gives two entries. One odd element does not fail the call.
TEST_F(OrvoLoginTest, RecoveryListsKeepOnlyElementsOfTheirKind) {
  Serve("/rpc/account/listWaysToRetrievePassword", gateway::GatewayOk("[\"sms\",3,\"email\"]"));
  Answer<std::vector<std::wstring>> ways;
  OrvoLogin().ListRetrievePasswordWays("acc", L"张三", ways.OnSuccess(), ways.OnFailure());
  ASSERT_TRUE(ways.Wait());
  ASSERT_TRUE(ways.succeeded());
  EXPECT_EQ((std::vector<std::wstring>{L"sms", L"email"}), ways.value());
  // The name is passed in wide and sent narrow. Characters outside ASCII would expose a lossy
  // conversion.
  EXPECT_EQ("张三", FormValue("/rpc/account/listWaysToRetrievePassword", "name"));

  // Data of the wrong kind as a whole, an object where a list belongs, gives an empty list and
  // still a success.
  Serve("/rpc/account/listWaysToRetrievePassword", gateway::GatewayOk("{\"sms\":1}"));
  Answer<std::vector<std::wstring>> none;
  OrvoLogin().ListRetrievePasswordWays("acc", L"n", none.OnSuccess(), none.OnFailure());
  ASSERT_TRUE(none.Wait());
  ASSERT_TRUE(none.succeeded());
  EXPECT_TRUE(none.value().empty());

  // The number 5 is dropped, leaving two records. The first has no adminOrg, so its org stays
  // empty without costing it its place in the list.
  Serve("/rpc/account/getAccountAdmins",
        gateway::GatewayOk("[{\"name\":\"王\"},5,{\"name\":\"B\",\"adminOrg\":\"办公厅\"}]"));
  Answer<std::vector<stAdminContent>> admins;
  OrvoLogin().GetAccountAdmins("acc", L"n", admins.OnSuccess(), admins.OnFailure());
  ASSERT_TRUE(admins.Wait());
  ASSERT_TRUE(admins.succeeded());
  // Stops the test on a wrong count, because the lines below index into the vector.
  ASSERT_EQ(2u, admins.value().size());
  EXPECT_EQ(L"王", admins.value()[0].name);
  EXPECT_EQ(L"", admins.value()[0].org);
  EXPECT_EQ(L"办公厅", admins.value()[1].org);

  // The level comes as the text "2" and is read as a number, while the missing mobile stays empty.
  Serve("/rpc/account/getAccountSensitiveDataByAccount",
        gateway::GatewayOk("{\"areaCode\":\"86\",\"activeLevel\":\"2\"}"));
  Answer<stAccountData> data;
  OrvoLogin().GetAccountSensitiveData("acc", L"n", data.OnSuccess(), data.OnFailure());
  ASSERT_TRUE(data.Wait());
  ASSERT_TRUE(data.succeeded());
  EXPECT_EQ(L"86", data.value().areaCode);
  EXPECT_EQ(L"", data.value().mobile);
  EXPECT_EQ(2, data.value().activeLevel);
}

// These calls hand back no record, so OnDone takes the place of the Answer's own success callback.
// A reply without data is complete for them, and the service code alone decides.
TEST_F(OrvoLoginTest, CallsWithoutPayloadSucceedOnServiceCodeZero) {
  Serve("/rpc/account/setAccountPassword", gateway::GatewayOk());
  Answer<Done> set;
  OrvoLogin().SetAccountPassword(L"acc", L"新密码", L"123456", login_test::OnDone(set), set.OnFailure());
  ASSERT_TRUE(set.Wait());
  EXPECT_TRUE(set.succeeded()) << set.error().debugString();
  EXPECT_EQ("新密码", FormValue("/rpc/account/setAccountPassword", "newPassWord"));

  // A service refusal keeps its code, 12, and its message, so the caller can show why no SMS was
  // sent.
  Serve("/rpc/account/sendPhoneCode", gateway::ServiceError(12, "too often"));
  Answer<Done> sms;
  OrvoLogin().SendSmsValidCode("acc", "1", login_test::OnDone(sms), sms.OnFailure());
  ASSERT_TRUE(sms.Wait());
  ASSERT_FALSE(sms.succeeded());
  ExpectFailure({12, kErrorTypeServer, "too often"}, sms.error(), "sms");
}

// Logout has no content to judge, so success and errorCode at the top level decide together.
// Success with errorCode 0 passes; success with 5 fails as a server error with code 5. A refusal
// is a gateway error with its code negated, and Code wins over errorCode when both are there: 9
// gives -9, not -1207.
TEST_F(OrvoLoginTest, LogoutReadsItsOwnEnvelope) {
  // Without a success flag the code stays as sent, 3, with no error type. The code -2147483648 has
  // no positive counterpart in 32 bits, so it is reported unchanged instead of negated. The 200000
  // open brackets must end as an ordinary parse failure; a parser that recursed for each level
  // without a limit could run out of stack.
  const struct {
    const char* label;
    std::string body;
    bool ok;
    Failure failure;
  } cases[] = {
      {"accepted", "{\"success\":true,\"errorCode\":0}", true, {}},
      {"accepted with a code",
       "{\"success\":true,\"errorCode\":5,\"errorMsg\":\"m\"}",
       false,
       {5, kErrorTypeServer, "m"}},
      {"refused with Code",
       "{\"success\":false,\"errorCode\":1207,\"errorMsg\":\"m\",\"Code\":9}",
       false,
       {-9, kErrorTypeGateway, "m"}},
      {"refused", "{\"success\":false,\"errorCode\":1207}", false, {-1207, kErrorTypeGateway, ""}},
      {"no verdict", "{\"errorCode\":3,\"errorMsg\":\"x\"}", false, {3, kErrorTypeNone, "x"}},
      {"refused with the most negative Code",
       "{\"success\":false,\"errorCode\":1,\"errorMsg\":\"m\",\"Code\":-2147483648}",
       false,
       {std::numeric_limits<int32_t>::min(), kErrorTypeGateway, "m"}},
      {"not json", "oops", false, {-1, kErrorTypeNone, "-1"}},
      {"nested past the cap", std::string(200000, '['), false, {-1, kErrorTypeNone, "-1"}},
  };
  for (const auto& c : cases) {
    Serve("/rpc/oauth2/disable_token.json", c.body);
    Answer<Done> answer;
    OrvoLogin().Logout(L"token", login_test::OnDone(answer), answer.OnFailure());
    ASSERT_TRUE(answer.Wait()) << c.label;
    ASSERT_EQ(c.ok, answer.succeeded()) << c.label << " " << answer.error().debugString();
    if (!c.ok)
      ExpectFailure(c.failure, answer.error(), c.label);
  }
}

// The error comes from the transfer itself, with no reply to judge, so the test looks at
// inter_code, where libcurl's result is kept, and not at code.
TEST_F(OrvoLoginTest, TransferFailureReachesTheCallerOnceAsTheHttpLayerReportsIt) {
  // Nothing listens on the closed port, so the connection is refused at once and the test need not
  // wait for a timeout.
  Configure("127.0.0.1:" + std::to_string(pvnet_test::ClosedPort()), 443);
  Answer<stRefreshTokenResult> answer;
  OrvoLogin().GetVonmirToken("access", answer.OnSuccess(), answer.OnFailure());
  ASSERT_TRUE(answer.Wait());
  EXPECT_FALSE(answer.succeeded());
  EXPECT_EQ(CURLE_COULDNT_CONNECT, answer.error().inter_code());
  // Guards against a failure being reported once by the HTTP layer and again by the client's own
  // reply handling.
  EXPECT_EQ(1, answer.answers());
}

}  // namespace
}  // namespace biz
