// The login server's token side on a local GatewayServer: it grants token pairs to a password login,
// renews them on refresh, exchanges the IM engine's pair, and guards gateway routes that carry
// "access_token" as the real gateway does (1207 for an access token no longer valid, 1206 once the refresh
// token is refused).
#ifndef TOOLS_GATEWAY_TOKEN_SERVICE_H_
#define TOOLS_GATEWAY_TOKEN_SERVICE_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "tools/gateway/gateway_server.h"

namespace gateway {

// The account a grant signs in: the demo account unless a sign-in names another.
struct Grantee {
  int64_t account_id = 10001;
  std::string employee_code = "E10001";
};

class TokenService {
 public:
  // Installs "/rpc/oauth2/access_token.json", "/rpc/oauth2/refresh_token.json" and
  // "/rpc/oauth2/vonmir_token.json" on `server`, which must outlive this object's use.
  explicit TokenService(GatewayServer& server);
  TokenService(const TokenService&) = delete;
  TokenService& operator=(const TokenService&) = delete;

  // IM access tokens are signed with `key` for the account they are granted to (im_token.h); without a key
  // they are plain.
  void SetImTokenKey(const std::string& key);

  // A gateway route that serves `data_json` only to the current, unexpired access token.
  void Protect(const std::string& path, const std::string& data_json = "{}");

  // Grants a new pair now, as a login would; returns the access token.
  std::string Grant();
  // The current access token stops being accepted; a refresh issues the next one.
  void ExpireAccessToken();
  // The refresh token is refused from now on, and guarded routes answer 1206.
  void RevokeRefreshToken();
  // Password logins answer with an MFA ticket (and a provisional access token) instead of a grant.
  void RequireSecondFactor(bool required);
  // The refresh route refuses every refresh token (a token error), while guarded routes go on answering
  // 1207 to a stale access token: a refresh that fails without the gateway giving the login up.
  void RefuseRefresh(bool refused);

  // Grants a new pair to `grantee` now and returns the whole login reply object, as the other sign-in routes
  // (second factor, QR code) hand it out inside their envelopes. Refreshes keep the grantee.
  std::string GrantLoginJson(const Grantee& grantee = Grantee());
  // Renews the pair `refresh_token` belongs to, as the refresh route does, and returns the reply object (a
  // token error for a refresh token not granted or no longer valid).
  std::string RefreshJson(const std::string& refresh_token);

  // The gateway's refusal (1207 or 1206) of a guarded call with the request's "access_token", or an empty
  // text when it may pass.
  std::string Refusal(const ReceivedRequest& request) const;

  std::string access_token() const;
  std::string refresh_token() const;
  int refresh_count() const;
  // The account the current pair was granted to.
  int64_t account_id() const;
  // The account the request's "access_token" was granted to, of whichever session; 0 for a token never granted.
  int64_t AccountOf(const ReceivedRequest& request) const;

 private:
  Reply OnLogin(const ReceivedRequest& request);
  Reply OnRefresh(const ReceivedRequest& request);
  Reply OnImToken(const ReceivedRequest& request);
  Reply OnProtected(const ReceivedRequest& request, const std::string& data_json);
  // Holding mutex_: the refusal of a guarded call with this token, or an empty text when it may pass.
  std::string RefusalLocked(const ReceivedRequest& request) const;
  // `renewed`: the generation of the pair a refresh replaces, 0 for a sign-in.
  std::string GrantLocked(const Grantee& grantee, int renewed = 0);
  std::string PairJsonLocked() const;
  std::string ImAccessTokenLocked(int generation, const Grantee& grantee) const;

  GatewayServer& server_;
  mutable std::mutex mutex_;
  int generation_ = 0;
  Grantee grantee_;
  std::string access_token_;
  std::string refresh_token_;
  bool access_expired_ = false;
  bool refresh_revoked_ = false;
  bool second_factor_ = false;
  bool refresh_refused_ = false;
  int refresh_count_ = 0;
  std::string im_token_key_;
  // The earlier sessions' pairs by generation, still accepted beside the current one: two clients, of one
  // account or of two, both go on working.
  struct OtherPair {
    std::string access_token;
    std::string refresh_token;
    Grantee grantee;
  };
  std::map<int, OtherPair> others_;
};

}  // namespace gateway

#endif  // TOOLS_GATEWAY_TOKEN_SERVICE_H_
