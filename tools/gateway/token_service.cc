/*
 * Grants, renews, checks and ends sign-in sessions, held in one map from a random session id to an
 * access and refresh token, all under mutex_. Login and refresh both go through GrantLocked, which
 * writes the pair and makes that session the current one, and PairJsonLocked then reports the
 * current session. Protected routes ask RefusalLocked first. IM tokens are not stored but signed
 * from the session id, so ended sessions are announced through a callback. Methods named Locked
 * need mutex_ held; Revoke takes it itself and must be called without it.
 */
#include "tools/gateway/token_service.h"

#include <algorithm>
#include <utility>

#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_signature.h"
#include "tools/gateway/im_token.h"
#include "tools/gateway/reason_texts.h"

namespace gateway {

namespace {

// 1207 answers an access token that matches no live session, 1206 answers gateway calls once
// RevokeRefreshToken was called, and 40001 answers a refused refresh.
const int kAccessTokenInvalid = 1207;
const int kRefreshTokenInvalid = 1206;
const int kInvalidGrant = 40001;
const char kImDomain[] = "im.local";
// 128 bits: a token can be neither guessed nor walked from another.
const size_t kTokenBytes = 16;

// The prefix and 32 hex digits, two for each random byte.
std::string NewToken(const std::string& prefix) {
  return prefix + RandomHex(kTokenBytes);
}

}  // namespace

// Depends on the session id alone, so all IM tokens of a session share it, also across refreshes,
// and one base is enough to revoke them.
std::string ImTokenBase(const std::string& session_id) {
  return "xv-access-" + session_id;
}

// The handlers keep `this`, so the service has to live as long as the server may still call them.
// Login is checked as a login server request, the other routes as gateway requests.
TokenService::TokenService(GatewayServer& server) : server_(server) {
  server_.Route("/rpc/oauth2/access_token.json", Check::kLoginServer,
                [this](const ReceivedRequest& request) { return OnLogin(request); });
  server_.Route("/rpc/oauth2/refresh_token.json", Check::kGateway,
                [this](const ReceivedRequest& request) { return OnRefresh(request); });
  server_.Route("/rpc/oauth2/vonmir_token.json", Check::kGateway,
                [this](const ReceivedRequest& request) { return OnImToken(request); });
  server_.Route("/rpc/oauth2/disable_token.json", Check::kGateway,
                [this](const ReceivedRequest& request) { return OnSignOut(request); });
  Protect("/rpc/oauth2/validate_token.json");
}

// The handler runs long after this call returns, so it captures its own copy of data_json.
void TokenService::Protect(const std::string& path, const std::string& data_json) {
  server_.Route(path, Check::kGateway,
                [this, data_json](const ReceivedRequest& request) { return OnProtected(request, data_json); });
}

// Counts for tokens signed from now on; those already handed out keep the signature they have.
void TokenService::SetImTokenKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  im_token_key_ = key;
}

void TokenService::set_revoke_im_tokens(RevokeImTokens revoke) {
  std::lock_guard<std::mutex> lock(mutex_);
  revoke_im_tokens_ = std::move(revoke);
}

// The one clock that session ends are both set and compared with, so PassTime can age every
// session without waiting.
int64_t TokenService::NowLocked() const {
  return NowSeconds() + clock_offset_;
}

std::string TokenService::ImAccessTokenLocked(const std::string& id, const Session& session) const {
  // Never beyond the session's own end: a signed-out session's IM tokens end with it at the latest.
  const int64_t ends = std::min(NowLocked() + kImTokenLifetimeSeconds, session.refresh_ends);
  // The account goes in as decimal text, 10001 as "10001", which is the form a checker has to pass
  // to ImTokenValid.
  return SignedImToken(im_token_key_, ImTokenBase(id), std::to_string(session.grantee.account_id), ends);
}

// Grants a session to the default Grantee without a request. The token is copied out while
// current_ is known to name the new session.
std::string TokenService::Grant() {
  std::vector<std::string> dropped;
  std::string access;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    GrantLocked(Grantee());
    access = sessions_[current_].access_token;
    dropped = PruneLocked();
  }
  // Called after the block has released the lock: Revoke locks mutex_ again, and a std::mutex
  // locked twice by one thread deadlocks.
  Revoke(dropped, true);
  return access;
}

// An end of 0 lies before any present time, so the next check fails. The refresh token is left
// alone and can still renew the session.
void TokenService::ExpireAccessToken() {
  std::lock_guard<std::mutex> lock(mutex_);
  auto current = sessions_.find(current_);
  if (current != sessions_.end())
    current->second.access_ends = 0;
}

// Applies to the whole service and not to one session: gateway calls get 1206 and refreshes are
// refused, while the sessions stay in the map.
void TokenService::RevokeRefreshToken() {
  std::lock_guard<std::mutex> lock(mutex_);
  refresh_revoked_ = true;
}

// Affects OnLogin; GrantLoginJson grants its pair whatever this says.
void TokenService::RequireSecondFactor(bool required) {
  std::lock_guard<std::mutex> lock(mutex_);
  second_factor_ = required;
}

// Milder than RevokeRefreshToken: access tokens already granted go on working until they end.
void TokenService::RefuseRefresh(bool refused) {
  std::lock_guard<std::mutex> lock(mutex_);
  refresh_refused_ = refused;
}

// Calls add up: two of 100 seconds put the clock 200 ahead.
void TokenService::PassTime(int64_t seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_offset_ += seconds;
}

std::string TokenService::GrantLoginJson(const Grantee& grantee) {
  std::vector<std::string> dropped;
  std::string json;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    GrantLocked(grantee);
    json = PairJsonLocked();
    dropped = PruneLocked();
  }
  Revoke(dropped, true);
  return json;
}

std::string TokenService::Refusal(const ReceivedRequest& request) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return RefusalLocked(request);
}

// current_ may still name a session that was signed out or dropped, so it is looked up with find,
// and a missing one gives an empty string.
std::string TokenService::access_token() const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto current = sessions_.find(current_);
  return current == sessions_.end() ? std::string() : current->second.access_token;
}

std::string TokenService::refresh_token() const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto current = sessions_.find(current_);
  return current == sessions_.end() ? std::string() : current->second.refresh_token;
}

int TokenService::refresh_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refresh_count_;
}

int64_t TokenService::account_id() const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto current = sessions_.find(current_);
  return current == sessions_.end() ? Grantee().account_id : current->second.grantee.account_id;
}

// 0 stands for no live session, so it cannot serve as an account's id.
int64_t TokenService::AccountOf(const ReceivedRequest& request) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Session* session = ValidSessionLocked(request);
  return session ? session->grantee.account_id : 0;
}

// Sessions past their end are counted until a sign-in prunes them.
size_t TokenService::session_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessions_.size();
}

// Wraps the token in a request so that the same check applies as for real ones. account_id may be
// null, and is left untouched when the token is refused.
std::string TokenService::SessionOf(const std::string& access_token, int64_t* account_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  ReceivedRequest request;
  request.form["access_token"] = {access_token};
  std::string id;
  const Session* session = ValidSessionLocked(request, &id);
  if (session && account_id)
    *account_id = session->grantee.account_id;
  return session ? id : std::string();
}

// Asks for the refresh end and not the access end: a session whose access token has run out still
// lasts, since it can be renewed.
bool TokenService::SessionLasts(const std::string& session_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto session = sessions_.find(session_id);
  return session != sessions_.end() && NowLocked() < session->second.refresh_ends;
}

// Scans all sessions, because the map is keyed by id and not by token. The pointer leads into the
// map, so it holds while mutex_ is held and the session is not erased. `id` is written on a match
// alone. Both ends must lie ahead: a token that ends at 1000 is good at 999 and refused at 1000.
const TokenService::Session* TokenService::ValidSessionLocked(const ReceivedRequest& request, std::string* id) const {
  const std::string presented = request.field("access_token");
  if (presented.empty())
    return nullptr;
  for (const auto& entry : sessions_) {
    const Session& session = entry.second;
    if (SignaturesEqual(session.access_token, presented) && NowLocked() < session.access_ends &&
        NowLocked() < session.refresh_ends) {
      if (id)
        *id = entry.first;
      return &session;
    }
  }
  return nullptr;
}

Reply TokenService::OnLogin(const ReceivedRequest&) {
  std::vector<std::string> dropped;
  Reply reply;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // With a second factor required no session is granted. The two tokens in this reply are not
    // stored, so neither is accepted as an access token.
    if (second_factor_) {
      return Reply::Json(TokenReply({{"access_token", JsonString(NewToken("mfa-access-"))},
                                     {"mfa_ticket", JsonString(NewToken("mfa-ticket-"))}}));
    }
    GrantLocked(Grantee());
    reply = Reply::Json(PairJsonLocked());
    dropped = PruneLocked();
  }
  Revoke(dropped, true);
  return reply;
}

Reply TokenService::OnRefresh(const ReceivedRequest& request) {
  return Reply::Json(RefreshJson(request.field("refresh_token"), Reason(request, "invalid refresh token")));
}

// Renews in place: the session keeps its id and its account, and both lifetimes start again. As
// the number of sessions doesn't grow, nothing is pruned, and as the base stays the same, no IM
// token is revoked. A refused call changes nothing and isn't counted.
std::string TokenService::RefreshJson(const std::string& presented, const std::string& refused_reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string renewed;
  for (const auto& entry : sessions_) {
    if (!presented.empty() && SignaturesEqual(entry.second.refresh_token, presented) &&
        NowLocked() < entry.second.refresh_ends)
      renewed = entry.first;
  }
  if (refresh_revoked_ || refresh_refused_ || renewed.empty())
    return TokenError(kInvalidGrant, refused_reason);
  ++refresh_count_;
  // The grantee passed is a reference into the very session being rewritten. That works because
  // the map entry stays in place and GrantLocked assigns the grantee to itself.
  GrantLocked(sessions_[renewed].grantee, renewed);
  return PairJsonLocked();
}

void TokenService::EndSessionsOf(int64_t account_id) {
  std::vector<std::string> ended;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // erase returns the next entry, so the iterator is advanced by hand in the other branch alone.
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      if (it->second.grantee.account_id == account_id) {
        ended.push_back(ImTokenBase(it->first));
        it = sessions_.erase(it);
      } else {
        ++it;
      }
    }
  }
  Revoke(ended, true);
}

Reply TokenService::OnImToken(const ReceivedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string refusal = RefusalLocked(request);
  if (!refusal.empty())
    return Reply::Json(refusal);
  // The IM pair of the session whose access token came with the request.
  std::string id;
  // Cannot be null here: the refusal was empty and the lock has been held since. This second
  // lookup is for the id, which the IM token is built from.
  const Session* session = ValidSessionLocked(request, &id);
  return Reply::Json(GatewayOk("{\"xv_access_token\":" + JsonString(ImAccessTokenLocked(id, *session)) +
                               ",\"xv_refresh_token\":" + JsonString(NewToken("xv-refresh-")) +
                               ",\"xv_domain\":" + JsonString(kImDomain) +
                               ",\"expires_in\":" + std::to_string(kImTokenLifetimeSeconds) + "}"));
}

Reply TokenService::OnSignOut(const ReceivedRequest& request) {
  std::string base;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string refusal = RefusalLocked(request);
    if (!refusal.empty())
      return Reply::Json(refusal);
    std::string id;
    ValidSessionLocked(request, &id);
    // Takes the access and the refresh token away together; other sessions of the account stay.
    sessions_.erase(id);
    base = ImTokenBase(id);
  }
  // The client signing out ends its own IM connection.
  Revoke({base}, false);
  return Reply::Json(GatewayOk("true"));
}

// The lock covers the check and the reply, and a refused request gets the error in place of
// data_json.
Reply TokenService::OnProtected(const ReceivedRequest& request, const std::string& data_json) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string refusal = RefusalLocked(request);
  return Reply::Json(refusal.empty() ? GatewayOk(data_json) : refusal);
}

// An empty string means accepted. Revocation is tested first, so a request with a good access
// token gets 1206 too.
std::string TokenService::RefusalLocked(const ReceivedRequest& request) const {
  if (refresh_revoked_)
    return GatewayError(kRefreshTokenInvalid, "refresh token invalid");
  if (!ValidSessionLocked(request))
    return GatewayError(kAccessTokenInvalid, "access token invalid");
  return std::string();
}

// An empty id asks for a new session, any other id names the one to renew. Returns the id used,
// which is also the current one from here on.
std::string TokenService::GrantLocked(const Grantee& grantee, std::string id) {
  // Every sign-in is a session of its own (one account may sign in on several devices); a refresh replaces
  // only the pair of the session it renews.
  if (id.empty()) {
    do {
      id = RandomHex(kTokenBytes);
    } while (sessions_.count(id));
  }
  // Creates the entry or finds the old one. Overwriting its tokens is what makes the previous pair
  // stop matching.
  Session& session = sessions_[id];
  session.grantee = grantee;
  session.access_token = NewToken("access-");
  session.refresh_token = NewToken("refresh-");
  session.access_ends = NowLocked() + kAccessLifetimeSeconds;
  session.refresh_ends = NowLocked() + kRefreshLifetimeSeconds;
  // A refresh draws a new number as well, so a session renewed lately counts as young when
  // PruneLocked picks the oldest.
  session.granted = ++grants_;
  current_ = id;
  return id;
}

// Clears out ended sessions, then the oldest of each account above kSessionsPerAccount, and
// returns the IM bases to revoke. The caller passes them to Revoke once the lock is gone.
std::vector<std::string> TokenService::PruneLocked() {
  std::vector<std::string> dropped;
  std::map<int64_t, std::vector<std::pair<uint64_t, std::string>>> by_account;
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    // Not added to `dropped`: IM tokens are signed to end no later than refresh_ends, so none of
    // this session's is left to revoke.
    if (NowLocked() >= it->second.refresh_ends) {
      it = sessions_.erase(it);
      continue;
    }
    by_account[it->second.grantee.account_id].emplace_back(it->second.granted, it->first);
    ++it;
  }
  for (auto& account : by_account) {
    auto& held = account.second;
    if (held.size() <= kSessionsPerAccount)
      continue;
    // Pairs sort by grant number first, which puts the oldest in front; the numbers are unique, so
    // the id never decides.
    std::sort(held.begin(), held.end());
    // With 5 held and a limit of 3, i runs over 0 and 1, and the three newest stay.
    for (size_t i = 0; i + kSessionsPerAccount < held.size(); ++i) {
      sessions_.erase(held[i].second);
      dropped.push_back(ImTokenBase(held[i].second));
    }
  }
  return dropped;
}

// Copies the callback under the lock and runs it without, so it may call back into this service
// and does not hold up other requests. With no callback set or no bases, nothing happens.
void TokenService::Revoke(const std::vector<std::string>& bases, bool end_connections) {
  RevokeImTokens revoke;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    revoke = revoke_im_tokens_;
  }
  if (revoke && !bases.empty())
    revoke(bases, end_connections);
}

// at() throws when the current session is gone, so this has to follow GrantLocked under the same
// lock and come before PruneLocked.
std::string TokenService::PairJsonLocked() const {
  const Session& session = sessions_.at(current_);
  // The values are JSON text already: strings go through JsonString, numbers stand bare.
  return TokenReply({{"access_token", JsonString(session.access_token)},
                     {"refresh_token", JsonString(session.refresh_token)},
                     {"token_type", JsonString("bearer")},
                     {"expires_in", std::to_string(kAccessLifetimeSeconds)},
                     {"xv_access_token", JsonString(ImAccessTokenLocked(current_, session))},
                     {"xv_refresh_token", JsonString(NewToken("xv-refresh-"))},
                     {"account_id", std::to_string(session.grantee.account_id)},
                     {"xv_domain", JsonString(kImDomain)},
                     {"employee_code", JsonString(session.grantee.employee_code)},
                     {"namespace", JsonString("local")},
                     {"realm_id", "20001"}});
}

}  // namespace gateway
