// The token service with more than one account signed in, and the IM tokens it signs.

#include <string>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "tools/gateway/gateway_server.h"
#include "tools/gateway/im_token.h"
#include "tools/gateway/token_service.h"

namespace gateway {
namespace {

struct Pair {
  std::string access;
  std::string refresh;
  std::string im_access;
};

Pair Parse(const std::string& json) {
  rapidjson::Document doc;
  doc.Parse(json.c_str());
  Pair pair;
  if (doc.IsObject() && doc.HasMember("access_token")) {
    pair.access = doc["access_token"].GetString();
    pair.refresh = doc["refresh_token"].GetString();
    pair.im_access = doc["xv_access_token"].GetString();
  }
  return pair;
}

ReceivedRequest WithAccessToken(const std::string& token) {
  ReceivedRequest request;
  request.form["access_token"] = {token};
  return request;
}

TEST(TokenServiceTest, EverySignInKeepsItsPairUntilItIsRenewed) {
  GatewayServer server;
  TokenService tokens(server);
  const Pair demo = Parse(tokens.GrantLoginJson(Grantee{10001, "E10001"}));
  const Pair colleague = Parse(tokens.GrantLoginJson(Grantee{10002, "E10002"}));
  // The same account on another device: the first device goes on working.
  const Pair demo_elsewhere = Parse(tokens.GrantLoginJson(Grantee{10001, "E10001"}));
  for (const Pair* pair : {&demo, &colleague, &demo_elsewhere})
    EXPECT_EQ("", tokens.Refusal(WithAccessToken(pair->access))) << pair->access;
  EXPECT_NE("", tokens.Refusal(WithAccessToken("access-never-granted")));

  // A refresh replaces the pair it renews, and only that one, for the account that pair was granted to.
  const Pair renewed = Parse(tokens.RefreshJson(demo.refresh));
  ASSERT_FALSE(renewed.access.empty());
  EXPECT_EQ(10001, tokens.account_id());
  EXPECT_NE("", tokens.Refusal(WithAccessToken(demo.access)));
  for (const Pair* pair : {&renewed, &colleague, &demo_elsewhere})
    EXPECT_EQ("", tokens.Refusal(WithAccessToken(pair->access))) << pair->access;
  EXPECT_TRUE(Parse(tokens.RefreshJson(demo.refresh)).access.empty());
}

TEST(TokenServiceTest, ImTokensAreSignedForTheAccountTheyWereGrantedTo) {
  GatewayServer server;
  TokenService tokens(server);
  tokens.SetImTokenKey("im-key");
  const Pair demo = Parse(tokens.GrantLoginJson(Grantee{10001, "E10001"}));
  const Pair colleague = Parse(tokens.GrantLoginJson(Grantee{10002, "E10002"}));
  struct Case {
    std::string token;
    std::string uid;
    std::string key;
    bool valid;
  };
  const Case cases[] = {
      {demo.im_access, "10001", "im-key", true},     {colleague.im_access, "10002", "im-key", true},
      {demo.im_access, "10002", "im-key", false},    {colleague.im_access, "10001", "im-key", false},
      {demo.im_access, "10001", "other-key", false}, {demo.im_access, "10001", "", false},
      {"xv-access-1", "10001", "im-key", false},     {demo.im_access + "x", "10001", "im-key", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token + " for " + c.uid + " with \"" + c.key + "\"");
    EXPECT_EQ(c.valid, ImTokenValid(c.key, c.uid, c.token));
  }
}

TEST(TokenServiceTest, WithoutAKeyImTokensStayPlain) {
  GatewayServer server;
  TokenService tokens(server);
  EXPECT_EQ("xv-access-1", Parse(tokens.GrantLoginJson(Grantee{10001, "E10001"})).im_access);
}

}  // namespace
}  // namespace gateway
