#include "tools/gateway/token_service.h"

#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/im_token.h"

namespace gateway {

namespace {

const int kAccessTokenInvalid = 1207;
const int kRefreshTokenInvalid = 1206;
const int kInvalidGrant = 40001;
const char kImDomain[] = "im.local";
// Sessions kept beside the current one; the oldest go first.
const size_t kKeptSessions = 64;

}  // namespace

TokenService::TokenService(GatewayServer& server) : server_(server) {
  server_.Route("/rpc/oauth2/access_token.json", Check::kLoginServer,
                [this](const ReceivedRequest& request) { return OnLogin(request); });
  server_.Route("/rpc/oauth2/refresh_token.json", Check::kGateway,
                [this](const ReceivedRequest& request) { return OnRefresh(request); });
  server_.Route("/rpc/oauth2/vonmir_token.json", Check::kGateway,
                [this](const ReceivedRequest& request) { return OnImToken(request); });
}

void TokenService::Protect(const std::string& path, const std::string& data_json) {
  server_.Route(path, Check::kGateway,
                [this, data_json](const ReceivedRequest& request) { return OnProtected(request, data_json); });
}

void TokenService::SetImTokenKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  im_token_key_ = key;
}

std::string TokenService::ImAccessTokenLocked(int generation, const Grantee& grantee) const {
  return SignedImToken(im_token_key_, "xv-access-" + std::to_string(generation), std::to_string(grantee.account_id));
}

std::string TokenService::Grant() {
  std::lock_guard<std::mutex> lock(mutex_);
  return GrantLocked(Grantee());
}

void TokenService::ExpireAccessToken() {
  std::lock_guard<std::mutex> lock(mutex_);
  access_expired_ = true;
}

void TokenService::RevokeRefreshToken() {
  std::lock_guard<std::mutex> lock(mutex_);
  refresh_revoked_ = true;
}

void TokenService::RequireSecondFactor(bool required) {
  std::lock_guard<std::mutex> lock(mutex_);
  second_factor_ = required;
}

void TokenService::RefuseRefresh(bool refused) {
  std::lock_guard<std::mutex> lock(mutex_);
  refresh_refused_ = refused;
}

std::string TokenService::GrantLoginJson(const Grantee& grantee) {
  std::lock_guard<std::mutex> lock(mutex_);
  GrantLocked(grantee);
  return PairJsonLocked();
}

std::string TokenService::Refusal(const ReceivedRequest& request) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return RefusalLocked(request);
}

std::string TokenService::access_token() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return access_token_;
}

std::string TokenService::refresh_token() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refresh_token_;
}

int TokenService::refresh_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refresh_count_;
}

int64_t TokenService::account_id() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return grantee_.account_id;
}

int64_t TokenService::AccountOf(const ReceivedRequest& request) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string presented = request.field("access_token");
  if (presented.empty())
    return 0;
  if (presented == access_token_)
    return grantee_.account_id;
  for (const auto& other : others_) {
    if (other.second.access_token == presented)
      return other.second.grantee.account_id;
  }
  return 0;
}

Reply TokenService::OnLogin(const ReceivedRequest&) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (second_factor_) {
    ++generation_;
    return Reply::Json(TokenReply({{"access_token", JsonString("mfa-access-" + std::to_string(generation_))},
                                   {"mfa_ticket", JsonString("mfa-ticket-" + std::to_string(generation_))}}));
  }
  GrantLocked(Grantee());
  return Reply::Json(PairJsonLocked());
}

Reply TokenService::OnRefresh(const ReceivedRequest& request) {
  return Reply::Json(RefreshJson(request.field("refresh_token")));
}

std::string TokenService::RefreshJson(const std::string& presented) {
  std::lock_guard<std::mutex> lock(mutex_);
  Grantee grantee = grantee_;
  int renewed = 0;
  if (!refresh_token_.empty() && presented == refresh_token_) {
    renewed = generation_;
  } else {
    for (const auto& other : others_) {
      if (other.second.refresh_token == presented) {
        grantee = other.second.grantee;
        renewed = other.first;
      }
    }
  }
  if (refresh_revoked_ || refresh_refused_ || renewed == 0)
    return TokenError(kInvalidGrant, "invalid refresh token");
  ++refresh_count_;
  GrantLocked(grantee, renewed);
  return PairJsonLocked();
}

Reply TokenService::OnImToken(const ReceivedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string refusal = RefusalLocked(request);
  if (!refusal.empty())
    return Reply::Json(refusal);
  // The IM pair of the account whose access token came with the request.
  int generation = generation_;
  Grantee grantee = grantee_;
  for (const auto& other : others_) {
    if (other.second.access_token == request.field("access_token")) {
      generation = other.first;
      grantee = other.second.grantee;
    }
  }
  const std::string suffix = std::to_string(generation);
  return Reply::Json(GatewayOk("{\"xv_access_token\":" + JsonString(ImAccessTokenLocked(generation, grantee)) +
                               ",\"xv_refresh_token\":" + JsonString("xv-refresh-" + suffix) +
                               ",\"xv_domain\":" + JsonString(kImDomain) + ",\"expires_in\":7200}"));
}

Reply TokenService::OnProtected(const ReceivedRequest& request, const std::string& data_json) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string refusal = RefusalLocked(request);
  return Reply::Json(refusal.empty() ? GatewayOk(data_json) : refusal);
}

std::string TokenService::RefusalLocked(const ReceivedRequest& request) const {
  if (refresh_revoked_)
    return GatewayError(kRefreshTokenInvalid, "refresh token invalid");
  const std::string presented = request.field("access_token");
  for (const auto& other : others_) {
    if (other.second.access_token == presented)
      return std::string();
  }
  if (access_expired_ || access_token_.empty() || presented != access_token_)
    return GatewayError(kAccessTokenInvalid, "access token invalid");
  return std::string();
}

std::string TokenService::GrantLocked(const Grantee& grantee, int renewed) {
  // Every sign-in is a session of its own (one account may sign in on several devices); a refresh replaces
  // only the pair it renews.
  if (!access_token_.empty() && generation_ != renewed)
    others_[generation_] = OtherPair{access_token_, refresh_token_, grantee_};
  others_.erase(renewed);
  while (others_.size() > kKeptSessions)
    others_.erase(others_.begin());
  ++generation_;
  grantee_ = grantee;
  access_token_ = "access-" + std::to_string(generation_);
  refresh_token_ = "refresh-" + std::to_string(generation_);
  access_expired_ = false;
  return access_token_;
}

std::string TokenService::PairJsonLocked() const {
  const std::string suffix = std::to_string(generation_);
  return TokenReply({{"access_token", JsonString(access_token_)},
                     {"refresh_token", JsonString(refresh_token_)},
                     {"token_type", JsonString("bearer")},
                     {"expires_in", "7200"},
                     {"xv_access_token", JsonString(ImAccessTokenLocked(generation_, grantee_))},
                     {"xv_refresh_token", JsonString("xv-refresh-" + suffix)},
                     {"account_id", std::to_string(grantee_.account_id)},
                     {"xv_domain", JsonString(kImDomain)},
                     {"employee_code", JsonString(grantee_.employee_code)},
                     {"namespace", JsonString("local")},
                     {"realm_id", "20001"}});
}

}  // namespace gateway
