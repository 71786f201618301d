// Who the local gateway lets in: every request below is refused to nobody (no token) and to a second signed-in
// user with the server's own error, and served to the user who may make it. Sessions end at sign-out and at a
// password reset, and a reset code is ended by a few wrong guesses.
#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/gateway/account_service.h"
#include "tools/gateway/directory_service.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/tests/unsigned_gateway_post.h"
#include "tools/gateway/token_service.h"

namespace gateway {
namespace {

// Who sends a request: nobody, or the signed-in user of that account.
enum Who { kNobody, kDemo, kColleague, kThird };

class GatewayAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/gateway_access_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    GatewayServer::Options options;
    options.secret = "";
    server_ = std::make_unique<GatewayServer>(options);
    tokens_ = std::make_unique<TokenService>(*server_);
    tokens_->set_revoke_im_tokens([this](const std::vector<std::string>& bases, bool end_connections) {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const std::string& base : bases)
        revoked_.push_back(base + (end_connections ? " ended" : " refused"));
    });
    accounts_ = std::make_unique<AccountService>(*server_, *tokens_);
    directory_ = std::make_unique<DirectoryService>(*server_, *tokens_);
    directory_->SetPerson(DirectoryService::PersonOf(ThirdColleague()));
    // Someone of another unit: the directory shows their card, never their full numbers.
    DirectoryPerson outsider;
    outsider.account_id = 10009;
    outsider.employee_code = "E10009";
    outsider.account = "outsider";
    outsider.name = "外单位 人员";
    outsider.phone = "13700000009";
    outsider.organization_code = "ORG-2";
    outsider.organization_name = "外 单位";
    directory_->SetPerson(outsider);
    ASSERT_TRUE(server_->Start(dir_ + "/ca.pem"));
    for (const auto& account :
         {std::make_pair(kDemo, "demo"), std::make_pair(kColleague, "colleague"), std::make_pair(kThird, "colleague3")})
      ASSERT_TRUE(SignIn(account.first, account.second));
  }
  void TearDown() override {
    server_->Stop();
    directory_.reset();
    accounts_.reset();
    tokens_.reset();
    server_.reset();
    std::filesystem::remove_all(dir_);
  }

  // A password sign-in as the client makes it; keeps the account's pair.
  bool SignIn(Who who, const std::string& account) {
    httplib::SSLClient client("127.0.0.1", server_->port());
    client.set_ca_cert_path((dir_ + "/ca.pem").c_str());
    client.enable_server_certificate_verification(true);
    const std::string body = "username=" + gateway_testing::FormEncoded(account) + "&password=" +
                             gateway_testing::FormEncoded(AccountService::Sm3Base64(accounts_->password(account))) +
                             "&passwordHashType=SM3&grant_type=password";
    auto result = client.Post("/rpc/oauth2/access_token.json", body, "application/x-www-form-urlencoded");
    if (!result)
      return false;
    rapidjson::Document reply;
    reply.Parse(result->body.c_str());
    if (!reply.IsObject() || !reply.HasMember("access_token"))
      return false;
    access_[who] = reply["access_token"].GetString();
    refresh_[who] = reply["refresh_token"].GetString();
    return true;
  }

  // The answer to `who`'s request: "ok <data as JSON>", "gateway <errorCode>" or "service <responseCode>".
  std::string Call(Who who, const std::string& path, std::map<std::string, std::string> form = {}) {
    if (who != kNobody)
      form["access_token"] = access_[who];
    rapidjson::Document reply = gateway_testing::UnsignedGatewayPost(
        server_->port(), dir_ + "/ca.pem", server_->options().api_key, path, form, "zh-CN", ++nonce_);
    if (!reply.IsObject() || !reply.HasMember("success"))
      return "no answer";
    if (!reply["success"].GetBool())
      return "gateway " + std::to_string(reply["errorCode"].GetInt());
    const rapidjson::Value& content = reply["content"];
    if (!content["success"].GetBool())
      return "service " + std::to_string(content["responseCode"].GetInt());
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    content["data"].Accept(writer);
    return std::string("ok ") + text.GetString();
  }

  std::vector<std::string> Revoked() {
    std::lock_guard<std::mutex> lock(mutex_);
    return revoked_;
  }

  std::string dir_;
  std::unique_ptr<GatewayServer> server_;
  std::unique_ptr<TokenService> tokens_;
  std::unique_ptr<AccountService> accounts_;
  std::unique_ptr<DirectoryService> directory_;
  std::map<Who, std::string> access_;
  std::map<Who, std::string> refresh_;
  int nonce_ = 0;
  std::mutex mutex_;
  std::vector<std::string> revoked_;
};

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The routes that need a signed-in user: nobody is refused with 1207, as is a token never granted.
TEST_F(GatewayAccessTest, NobodyIsRefusedWhereASignedInUserIsServed) {
  const char* const paths[] = {"/rpc/oauth2/vonmir_token.json", "/rpc/oauth2/validate_token.json",
                               "/rpc/oauth2/disable_token.json", "/rpc/fusion/listGovEmployeePropertyValues",
                               "/rpc/contact/contactMemo"};
  for (const char* path : paths) {
    EXPECT_EQ("gateway 1207", Call(kNobody, path)) << path;
    EXPECT_EQ("gateway 1207", Call(kNobody, path, {{"access_token", "access-" + std::string(32, '0')}})) << path;
  }
  EXPECT_EQ("ok {}", Call(kDemo, "/rpc/oauth2/validate_token.json"));
  EXPECT_TRUE(StartsWith(Call(kDemo, "/rpc/oauth2/vonmir_token.json"), "ok {\"xv_access_token\":")) << "demo";
}

// Signing out ends that session's tokens, and only that session's: the IM server is told to refuse its IM tokens.
TEST_F(GatewayAccessTest, SigningOutEndsTheSessionsTokens) {
  ASSERT_EQ("ok true", Call(kDemo, "/rpc/oauth2/disable_token.json"));
  struct Case {
    Who who;
    const char* path;
    std::string answer;
  } cases[] = {
      {kDemo, "/rpc/oauth2/validate_token.json", "gateway 1207"},
      {kDemo, "/rpc/oauth2/vonmir_token.json", "gateway 1207"},
      {kDemo, "/rpc/oauth2/disable_token.json", "gateway 1207"},
      {kColleague, "/rpc/oauth2/validate_token.json", "ok {}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.answer, Call(c.who, c.path)) << c.path << " as " << c.who;
  rapidjson::Document refreshed;
  refreshed.Parse(tokens_->RefreshJson(refresh_[kDemo]).c_str());
  EXPECT_FALSE(refreshed.HasMember("access_token")) << "the refresh token ended with the session";
  const std::vector<std::string> revoked = Revoked();
  ASSERT_EQ(1u, revoked.size());
  EXPECT_TRUE(StartsWith(revoked[0], "xv-access-")) << revoked[0];
  EXPECT_NE(std::string::npos, revoked[0].find(" refused")) << "the client ends its own IM connection";
}

// A remark name is its owner's: another user neither sees it nor changes it, even naming the owner as the operator
// (that remark is the sender's own); nobody sets one.
TEST_F(GatewayAccessTest, ARemarkNameIsSeenByItsOwnerAlone) {
  EXPECT_EQ("ok true", Call(kDemo, "/rpc/contact/contactMemo",
                            {{"operateUserId", "10001"}, {"contactUserId", "10002"}, {"memoName", "老同事"}}));
  EXPECT_EQ("gateway 1207", Call(kNobody, "/rpc/contact/contactMemo",
                                 {{"operateUserId", "10001"}, {"contactUserId", "10002"}, {"memoName", "无名"}}));
  EXPECT_EQ("ok true", Call(kThird, "/rpc/contact/contactMemo",
                            {{"operateUserId", "10001"}, {"contactUserId", "10002"}, {"memoName", "冒名"}}));
  auto memo_seen_by = [this](Who who) {
    const std::string card = Call(who, "/rpc/fusion/client/getGovUserById", {{"vieweeAccountId", "10002"}});
    rapidjson::Document doc;
    doc.Parse(card.substr(3).c_str());
    return doc.IsObject() ? std::string(doc["memo"]["value"].GetString()) : "no card: " + card;
  };
  EXPECT_EQ("老同事", memo_seen_by(kDemo));
  EXPECT_EQ("冒名", memo_seen_by(kThird));
  EXPECT_EQ("", memo_seen_by(kColleague));
  EXPECT_EQ("ok true", Call(kThird, "/rpc/contact/contactMemo",
                            {{"operateUserId", "10003"}, {"contactUserId", "10002"}, {"memoName", "二"}}));
  EXPECT_EQ("二", memo_seen_by(kThird));
  EXPECT_EQ("老同事", memo_seen_by(kDemo));
}

// Full numbers go to their owner and to the people of the owner's own unit, who see the owner's card in full;
// nobody else gets them.
TEST_F(GatewayAccessTest, FullNumbersGoToTheirOwnerAndTheOwnersUnit) {
  struct Case {
    Who who;
    const char* employee_code;
    bool served;
  } cases[] = {
      {kDemo, "E10001", true},  {kColleague, "E10002", true}, {kColleague, "E10001", true},
      {kDemo, "E10009", false}, {kThird, "E10009", false},
  };
  for (const Case& c : cases) {
    const std::string answer = Call(c.who, "/rpc/fusion/listGovEmployeePropertyValues",
                                    {{"employeeCode", c.employee_code}, {"propertyCodes", "govEmpCellPhoneNo"}});
    EXPECT_EQ(c.served, StartsWith(answer, "ok [{\"propertyCode\":\"govEmpCellPhoneNo\""))
        << c.employee_code << " as " << c.who << ": " << answer;
    if (!c.served) {
      EXPECT_EQ("service 40301", answer) << c.employee_code << " as " << c.who;
    }
  }
  EXPECT_EQ("service 40301", Call(kDemo, "/rpc/fusion/listGovEmployeePositionPropertyValues",
                                  {{"employeeCode", "E10009"}, {"organizationCode", "ORG-2"}}));
}

// A reset code is counted: a few wrong ones end it, and only a new code sent to the phone resets the password. A
// reset ends every session of the account, on the gateway and on the IM server; other accounts stay signed in.
TEST_F(GatewayAccessTest, AResetCodeEndsAfterAFewWrongGuessesAndAResetEndsTheSessions) {
  const std::string code = DemoAccount().sms_code;
  auto reset = [&](const std::string& guess) {
    return Call(kNobody, "/rpc/account/setAccountPassword",
                {{"account", "demo"}, {"phoneCode", guess}, {"newPassWord", "taken-over"}});
  };
  ASSERT_EQ("ok {}", Call(kNobody, "/rpc/account/sendPhoneCode", {{"account", "demo"}}));
  for (int i = 0; i < AccountService::kMaxCodeAttempts; ++i)
    EXPECT_EQ("service 10005", reset(std::to_string(100000 + i))) << i;
  EXPECT_EQ("service 10005", reset(code)) << "the code ended with the wrong guesses";
  EXPECT_EQ("demo-pass-1", accounts_->password("demo"));
  EXPECT_EQ("ok {}", Call(kDemo, "/rpc/oauth2/validate_token.json"));
  EXPECT_TRUE(Revoked().empty());

  ASSERT_EQ("ok {}", Call(kNobody, "/rpc/account/sendPhoneCode", {{"account", "demo"}}));
  EXPECT_EQ("ok {}", reset(code));
  EXPECT_EQ("taken-over", accounts_->password("demo"));
  EXPECT_EQ("gateway 1207", Call(kDemo, "/rpc/oauth2/validate_token.json"));
  EXPECT_EQ("ok {}", Call(kColleague, "/rpc/oauth2/validate_token.json"));
  const std::vector<std::string> revoked = Revoked();
  ASSERT_EQ(1u, revoked.size());
  EXPECT_NE(std::string::npos, revoked[0].find(" ended")) << "its IM connections end too";
  EXPECT_EQ("service 10005", reset(code)) << "a code resets once";
}

}  // namespace
}  // namespace gateway
