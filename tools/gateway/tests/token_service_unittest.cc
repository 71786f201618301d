// The token service with more than one account signed in, and the IM tokens it signs.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "tools/gateway/gateway_server.h"
#include "tools/gateway/im_token.h"
#include "tools/gateway/token_service.h"

namespace gateway {
namespace {

// The tokens of one login or refresh reply. An empty access means that the reply granted nothing.
struct Pair {
  std::string access;
  std::string refresh;
  std::string im_access;
};

// An error reply has no access_token and gives an empty Pair, which the tests read as a refusal. A
// reply that has one must carry the other two as well, since GetString needs a string to be there.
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

// Just enough of a request for Refusal and AccountOf, which look at this one field. The tests
// therefore call the service directly and do not start the server.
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
  // Two of the three sessions belong to 10001, so this also needs a limit per account of at least
  // two.
  for (const Pair* pair : {&demo, &colleague, &demo_elsewhere})
    EXPECT_EQ("", tokens.Refusal(WithAccessToken(pair->access))) << pair->access;
  EXPECT_NE("", tokens.Refusal(WithAccessToken("access-never-granted")));

  // A refresh replaces the pair it renews, and only that one, for the account that pair was granted to.
  const Pair renewed = Parse(tokens.RefreshJson(demo.refresh));
  ASSERT_FALSE(renewed.access.empty());
  // account_id() follows the session granted or renewed last, here the one just refreshed.
  EXPECT_EQ(10001, tokens.account_id());
  EXPECT_NE("", tokens.Refusal(WithAccessToken(demo.access)));
  for (const Pair* pair : {&renewed, &colleague, &demo_elsewhere})
    EXPECT_EQ("", tokens.Refusal(WithAccessToken(pair->access))) << pair->access;
  // A refresh token works once: the renewal overwrote it in the session, so the second try matches
  // nothing.
  EXPECT_TRUE(Parse(tokens.RefreshJson(demo.refresh)).access.empty());
}

TEST(TokenServiceTest, ImTokensAreSignedForTheAccountTheyWereGrantedTo) {
  GatewayServer server;
  TokenService tokens(server);
  // Set before the grants, because the IM token is signed while the login reply is built.
  tokens.SetImTokenKey("im-key");
  const Pair demo = Parse(tokens.GrantLoginJson(Grantee{10001, "E10001"}));
  const Pair colleague = Parse(tokens.GrantLoginJson(Grantee{10002, "E10002"}));
  struct Case {
    std::string token;
    std::string uid;
    std::string key;
    bool valid;
  };
  // Each refused row departs from a valid one in a single point: the account, the key or the
  // token. "xv-access-1" is a bare base without the part after the dot.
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
  const std::string im_access = Parse(tokens.GrantLoginJson(Grantee{10001, "E10001"})).im_access;
  // Position 0 means that the token starts with the prefix; the missing dot shows that nothing was
  // signed onto it.
  EXPECT_EQ(0u, im_access.find("xv-access-")) << im_access;
  EXPECT_EQ(std::string::npos, im_access.find('.')) << im_access;
}

// "<prefix><32 hex digits>": 128 bits of the system's random source.
bool RandomAfter(const std::string& token, const std::string& prefix) {
  // For "access-" that is 7 + 32 = 39 characters. The length is compared first, so a short token
  // cannot pass with fewer digits.
  return token.size() == prefix.size() + 32 && token.compare(0, prefix.size(), prefix) == 0 &&
         token.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos;
}

// No token says anything of another: a user who knows her own can neither guess nor walk to anybody else's.
TEST(TokenServiceTest, TokensAreRandomAndTellNothingOfEachOther) {
  GatewayServer server;
  TokenService tokens(server);
  tokens.SetImTokenKey("im-key");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    // Spreads the 50 sign-ins over accounts 10001 to 10003: i = 4 gives 10002 and "E10002".
    // Sessions dropped on the way don't matter, since the strings themselves are compared.
    const Pair pair = Parse(tokens.GrantLoginJson(Grantee{10001 + i % 3, "E1000" + std::to_string(1 + i % 3)}));
    EXPECT_TRUE(RandomAfter(pair.access, "access-")) << pair.access;
    EXPECT_TRUE(RandomAfter(pair.refresh, "refresh-")) << pair.refresh;
    // Cuts the signed part off at the dot, leaving the base that is made from the session's id.
    const std::string im_base = pair.im_access.substr(0, pair.im_access.find('.'));
    EXPECT_TRUE(RandomAfter(im_base, "xv-access-")) << pair.im_access;
    // The digits are compared without their prefix, so one random value used for two kinds of
    // token would count as a repeat.
    for (const std::string& token : {pair.access, pair.refresh, im_base})
      EXPECT_TRUE(seen.insert(token.substr(token.rfind('-') + 1)).second) << token;
  }
}

// Access tokens end after the "expires_in" they were granted with (a refresh then renews them), refresh tokens
// after kRefreshLifetimeSeconds; IM tokens carry the time they end, which the IM server checks.
TEST(TokenServiceTest, TokensEndAsTheySay) {
  GatewayServer server;
  TokenService tokens(server);
  tokens.SetImTokenKey("im-key");
  const std::string granted = tokens.GrantLoginJson(Grantee{10002, "E10002"});
  rapidjson::Document reply;
  reply.Parse(granted.c_str());
  EXPECT_EQ(7200, reply["expires_in"].GetInt());
  const Pair pair = Parse(granted);
  EXPECT_EQ("", tokens.Refusal(WithAccessToken(pair.access)));
  EXPECT_TRUE(ImTokenValid("im-key", "10002", pair.im_access));
  // The last argument is the time to check at. A minute on either side of the end leaves room for
  // the seconds the test itself takes.
  EXPECT_TRUE(ImTokenValid("im-key", "10002", pair.im_access, NowSeconds() + 7200 - 60));
  EXPECT_FALSE(ImTokenValid("im-key", "10002", pair.im_access, NowSeconds() + 7200 + 60));

  // One second past the access token's life, with the refresh token still good, which is the state
  // a client renews from.
  tokens.PassTime(7200 + 1);
  EXPECT_NE(std::string::npos, tokens.Refusal(WithAccessToken(pair.access)).find("1207"));
  EXPECT_EQ(0, tokens.AccountOf(WithAccessToken(pair.access)));
  const Pair renewed = Parse(tokens.RefreshJson(pair.refresh));
  ASSERT_FALSE(renewed.access.empty());
  EXPECT_EQ("", tokens.Refusal(WithAccessToken(renewed.access)));
  EXPECT_EQ(10002, tokens.AccountOf(WithAccessToken(renewed.access)));

  // Exactly one refresh lifetime after the renewal is enough, because a token must be used before
  // its end and not at it.
  tokens.PassTime(TokenService::kRefreshLifetimeSeconds);
  EXPECT_NE(std::string::npos, tokens.Refusal(WithAccessToken(renewed.access)).find("1207"));
  EXPECT_TRUE(Parse(tokens.RefreshJson(renewed.refresh)).access.empty());
}

// Each account keeps its own sessions: however often one signs in, the other accounts stay signed in.
TEST(TokenServiceTest, SessionsAreKeptPerAccount) {
  GatewayServer server;
  TokenService tokens(server);
  std::vector<std::string> ended;
  // Runs inside GrantLoginJson on the test's own thread, so `ended` needs no lock.
  tokens.set_revoke_im_tokens([&ended](const std::vector<std::string>& bases, bool end_connections) {
    EXPECT_TRUE(end_connections);
    ended.insert(ended.end(), bases.begin(), bases.end());
  });
  const Pair colleague = Parse(tokens.GrantLoginJson(Grantee{10002, "E10002"}));
  std::vector<Pair> demo;
  for (size_t i = 0; i < 4 * TokenService::kSessionsPerAccount; ++i)
    demo.push_back(Parse(tokens.GrantLoginJson(Grantee{10001, "E10001"})));
  EXPECT_EQ("", tokens.Refusal(WithAccessToken(colleague.access)));
  // The limit's worth of sessions for 10001, plus the colleague's one.
  EXPECT_EQ(TokenService::kSessionsPerAccount + 1, tokens.session_count());
  for (size_t i = 0; i < demo.size(); ++i) {
    // The newest sign-ins stay. With a limit of 5 there would be 20 of them, and those from i = 15
    // on would be kept.
    const bool kept = i + TokenService::kSessionsPerAccount >= demo.size();
    EXPECT_EQ(kept, tokens.Refusal(WithAccessToken(demo[i].access)).empty()) << i;
  }
  // Every dropped session is reported once, by its base.
  EXPECT_EQ(demo.size() - TokenService::kSessionsPerAccount, ended.size());
}

}  // namespace
}  // namespace gateway
