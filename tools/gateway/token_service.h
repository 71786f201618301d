// The login server's token side on a local GatewayServer: it grants token pairs to a password login,
// renews them on refresh, exchanges the IM engine's pair, ends a session on sign-out, and guards gateway routes
// that carry "access_token" as the real gateway does (1207 for an access token no longer valid, 1206 once the
// refresh token is refused). Tokens are random (128 bits from the system's source) and end: an access token
// and an IM token after "expires_in" (7200 s), a refresh token after kRefreshLifetimeSeconds.
#ifndef TOOLS_GATEWAY_TOKEN_SERVICE_H_
#define TOOLS_GATEWAY_TOKEN_SERVICE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/gateway/gateway_server.h"

namespace gateway {

// The account a grant signs in: the demo account unless a sign-in names another.
struct Grantee {
  int64_t account_id = 10001;
  std::string employee_code = "E10001";
};

class TokenService {
 public:
  static constexpr int64_t kAccessLifetimeSeconds = 7200;
  static constexpr int64_t kRefreshLifetimeSeconds = 30 * 24 * 3600;
  // Sessions one account keeps (devices signed in at once); its oldest goes first.
  static constexpr size_t kSessionsPerAccount = 16;

  // Installs "/rpc/oauth2/access_token.json", "/rpc/oauth2/refresh_token.json",
  // "/rpc/oauth2/vonmir_token.json", "/rpc/oauth2/validate_token.json" and "/rpc/oauth2/disable_token.json"
  // on `server`, which must outlive this object's use.
  explicit TokenService(GatewayServer& server);
  TokenService(const TokenService&) = delete;
  TokenService& operator=(const TokenService&) = delete;

  // IM access tokens are signed with `key` for the account they are granted to (im_token.h); without a key
  // they are plain.
  void SetImTokenKey(const std::string& key);
  // Told the bases of the IM tokens of sessions that ended (sign-out, a password reset), so that the IM server
  // refuses them too; `end_connections`: the IM server also ends the connections signed in with them.
  using RevokeImTokens = std::function<void(const std::vector<std::string>& bases, bool end_connections)>;
  void set_revoke_im_tokens(RevokeImTokens revoke);

  // A gateway route that serves `data_json` only to a valid access token.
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
  // The service's clock moves `seconds` ahead of the system's, so that tokens end without a test waiting.
  void PassTime(int64_t seconds);

  // Grants a new pair to `grantee` now and returns the whole login reply object, as the other sign-in routes
  // (second factor, QR code) hand it out inside their envelopes. Refreshes keep the grantee.
  std::string GrantLoginJson(const Grantee& grantee = Grantee());
  // Renews the pair `refresh_token` belongs to, as the refresh route does, and returns the reply object (a
  // token error, saying `refused_reason`, for a refresh token not granted or no longer valid).
  std::string RefreshJson(const std::string& refresh_token,
                          const std::string& refused_reason = "invalid refresh token");
  // Ends every session of the account (its tokens, IM tokens included, and its IM connections), as a password
  // reset does.
  void EndSessionsOf(int64_t account_id);

  // The gateway's refusal (1207 or 1206) of a guarded call with the request's "access_token", or an empty
  // text when it may pass.
  std::string Refusal(const ReceivedRequest& request) const;

  std::string access_token() const;
  std::string refresh_token() const;
  int refresh_count() const;
  // The account the current pair was granted to.
  int64_t account_id() const;
  // The account the request's valid "access_token" was granted to, of whichever session; 0 for none.
  int64_t AccountOf(const ReceivedRequest& request) const;
  // The sessions kept now.
  size_t session_count() const;
  // The session whose valid access token `access_token` is, with its account; "" for none.
  std::string SessionOf(const std::string& access_token, int64_t* account_id) const;
  // Whether the session still lasts (neither signed out, ended by a reset nor run out).
  bool SessionLasts(const std::string& session_id) const;

 private:
  // One sign-in: the pair it holds now (a refresh replaces it) and the id its IM tokens are named by.
  struct Session {
    Grantee grantee;
    std::string access_token;
    std::string refresh_token;
    int64_t access_ends = 0;
    int64_t refresh_ends = 0;
    uint64_t granted = 0;  // grant order
  };

  Reply OnLogin(const ReceivedRequest& request);
  Reply OnRefresh(const ReceivedRequest& request);
  Reply OnImToken(const ReceivedRequest& request);
  Reply OnSignOut(const ReceivedRequest& request);
  Reply OnProtected(const ReceivedRequest& request, const std::string& data_json);
  int64_t NowLocked() const;
  // Holding mutex_: the session whose access token the request carries and that is still valid, or null.
  const Session* ValidSessionLocked(const ReceivedRequest& request, std::string* id = nullptr) const;
  std::string RefusalLocked(const ReceivedRequest& request) const;
  // A new pair for session `id` (a new session when empty); the session's id.
  std::string GrantLocked(const Grantee& grantee, std::string id = std::string());
  std::string PairJsonLocked() const;
  std::string ImAccessTokenLocked(const std::string& id, const Session& session) const;
  // Holding mutex_: drops ended sessions and an account's oldest beyond kSessionsPerAccount; the IM token
  // bases of the sessions it dropped before their end.
  std::vector<std::string> PruneLocked();
  void Revoke(const std::vector<std::string>& bases, bool end_connections);

  GatewayServer& server_;
  mutable std::mutex mutex_;
  std::map<std::string, Session> sessions_;  // by id
  std::string current_;                      // the session granted or renewed last
  uint64_t grants_ = 0;
  bool refresh_revoked_ = false;
  bool second_factor_ = false;
  bool refresh_refused_ = false;
  int refresh_count_ = 0;
  int64_t clock_offset_ = 0;
  std::string im_token_key_;
  RevokeImTokens revoke_im_tokens_;
};

// "xv-access-<session id>": the base of a session's IM tokens.
std::string ImTokenBase(const std::string& session_id);

}  // namespace gateway

#endif  // TOOLS_GATEWAY_TOKEN_SERVICE_H_
