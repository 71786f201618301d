/*
 * Answers GET requests for three scopes of key-value settings (application, per tenant, user) with
 * JSON built afresh from what the setters stored last. The constructor ties each path to its
 * handler through one wrapper. A handler takes mutex_, asks RefusalLocked first, and returns
 * either that refusal or the scope's DataJson wrapped by GatewayOk. The setters of scopes and
 * token rules take the same mutex, so a reply shows a scope wholly before or wholly after a
 * change.
 */
#include "tools/gateway/config_centre_service.h"

#include <openssl/evp.h>

#include <cstdio>
#include <utility>

#include "tools/gateway/gateway_envelope.h"

namespace gateway {

std::string ConfigCentreService::Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
  std::string hex;
  // Two hex digits and the terminating NUL that snprintf writes.
  char byte[3];
  for (unsigned int i = 0; i < size; ++i) {
    snprintf(byte, sizeof(byte), "%02x", digest[i]);
    hex += byte;
  }
  return hex;
}

namespace {

// A missing field and an empty one both come back as an empty string; of a repeated field the
// first value counts.
std::string FormValue(const ReceivedRequest& request, const std::string& name) {
  auto it = request.form.find(name);
  return it == request.form.end() || it->second.empty() ? std::string() : it->second[0];
}

}  // namespace

ConfigCentreService::ConfigCentreService(GatewayServer& server) {
  const auto route = [this, &server](const char* path, Reply (ConfigCentreService::*serve)(const ReceivedRequest&)) {
    // The stored handler outlives this constructor, so it captures `this` and the member pointer
    // by value and nothing local.
    server.Route(path, Check::kGateway, [this, serve](const ReceivedRequest& request) {
      Reply reply = (this->*serve)(request);
      // Read after the handler has released mutex_, which is why hold_ is atomic.
      reply.hold = hold_;
      return reply;
    });
  };
  route(kAppPath, &ConfigCentreService::OnApp);
  route(kTenantPath, &ConfigCentreService::OnTenant);
  route(kUserPath, &ConfigCentreService::OnUser);
}

void ConfigCentreService::set_hold(bool hold) {
  hold_ = hold;
}

void ConfigCentreService::set_access_token(const std::string& token) {
  std::lock_guard<std::mutex> lock(mutex_);
  access_token_ = token;
}

// Setting an empty function brings back the comparison with access_token_.
void ConfigCentreService::set_token_check(std::function<std::string(const ReceivedRequest&)> refusal) {
  std::lock_guard<std::mutex> lock(mutex_);
  token_check_ = std::move(refusal);
}

void ConfigCentreService::SetApp(Scope scope) {
  std::lock_guard<std::mutex> lock(mutex_);
  app_ = std::move(scope);
}

void ConfigCentreService::SetTenant(const std::string& tenant_id, Scope scope) {
  std::lock_guard<std::mutex> lock(mutex_);
  tenants_[tenant_id] = std::move(scope);
}

void ConfigCentreService::SetUser(Scope scope) {
  std::lock_guard<std::mutex> lock(mutex_);
  user_ = std::move(scope);
}

// Items a (default), b (x), c (default) give the namespace default with a and c, then x with b. A
// scope without items gives an empty namespaceList.
std::string ConfigCentreService::DataJson(const Scope& scope) {
  // Namespaces in the order their first item appears.
  std::vector<std::pair<std::string, std::string>> namespaces;
  for (const Item& item : scope.items) {
    std::string entry = "{\"key\":" + JsonString(item.key) + ",\"val\":" + JsonString(item.val) +
                        ",\"md5\":" + JsonString(item.md5.empty() ? Md5Hex(item.val) : item.md5) + "}";
    auto it = namespaces.begin();
    while (it != namespaces.end() && it->first != item.name_space)
      ++it;
    if (it == namespaces.end())
      namespaces.emplace_back(item.name_space, entry);
    else
      it->second += "," + entry;
  }
  std::string json = "{\"indexId\":" + std::to_string(scope.index_id) + ",\"namespaceList\":[";
  for (size_t i = 0; i < namespaces.size(); ++i) {
    if (i)
      json += ",";
    json += "{\"namespace\":" + JsonString(namespaces[i].first) + ",\"items\":[" + namespaces[i].second + "]}";
  }
  return json + "]}";
}

std::string ConfigCentreService::RefusalLocked(const ReceivedRequest& request, bool cc_headers) const {
  if (request.method != "GET")
    return ServiceError(405, "GET only");
  if (token_check_) {
    // Runs with mutex_ held, and the mutex is not recursive: a check that calls a setter of this
    // service would deadlock.
    const std::string refusal = token_check_(request);
    if (!refusal.empty())
      return refusal;
  } else if (FormValue(request, "access_token") != access_token_ || access_token_.empty()) {
    // An unset access_token_ refuses everyone; otherwise a request without a token would equal it
    // and pass.
    return GatewayError(1207, "access token invalid");
  }
  // Judged last, so a request with both a bad token and bad headers gets the token's refusal.
  if (cc_headers && (request.header("cc-req") != "1" || request.header("cc-code") != "1004"))
    return ServiceError(400, "cc headers missing");
  return std::string();
}

Reply ConfigCentreService::OnApp(const ReceivedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string refusal = RefusalLocked(request, true);
  return Reply::Json(refusal.empty() ? GatewayOk(DataJson(app_)) : refusal);
}

Reply ConfigCentreService::OnTenant(const ReceivedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string refusal = RefusalLocked(request, true);
  if (!refusal.empty())
    return Reply::Json(refusal);
  // A tenant nobody configured, or a missing header, is no error: the reply is a success with
  // indexId 0 and no namespaces.
  auto it = tenants_.find(request.header("cc-tid"));
  return Reply::Json(GatewayOk(DataJson(it == tenants_.end() ? Scope() : it->second)));
}

Reply ConfigCentreService::OnUser(const ReceivedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  // This route alone does without the cc headers.
  const std::string refusal = RefusalLocked(request, false);
  return Reply::Json(refusal.empty() ? GatewayOk(DataJson(user_)) : refusal);
}

}  // namespace gateway
