// The configuration centre on a local GatewayServer: application, tenant and user settings as key-value
// pairs, each scope with an index id, served on the three GET routes the client calls. It checks the
// access token in the query and the "cc-" headers, and remembers what each request asked for.
#ifndef TOOLS_GATEWAY_CONFIG_CENTRE_SERVICE_H_
#define TOOLS_GATEWAY_CONFIG_CENTRE_SERVICE_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/gateway/gateway_server.h"

namespace gateway {

class ConfigCentreService {
 public:
  struct Item {
    std::string key;
    std::string val;
    std::string md5 = {};  // empty: the MD5 hex of val
    std::string name_space = "default";
  };
  struct Scope {
    int64_t index_id = 0;
    std::vector<Item> items;
  };

  static constexpr char kAppPath[] = "/one-configuration/getAppConfig";
  static constexpr char kTenantPath[] = "/one-configuration/getTenantConfig";
  static constexpr char kUserPath[] = "/configCenter/getUserConfig";

  // Installs the three routes on `server`, which must outlive this object's use. Stop the server before this
  // object goes: a request it is still serving calls in here.
  explicit ConfigCentreService(GatewayServer& server);
  ConfigCentreService(const ConfigCentreService&) = delete;
  ConfigCentreService& operator=(const ConfigCentreService&) = delete;

  // Requests with another access token are refused with 1207, as the gateway refuses an expired one.
  void set_access_token(const std::string& token);
  // Instead of the one token above, `refusal` judges each request's token (an empty text lets it pass), as
  // TokenService::Refusal does for the tokens a sign-in granted.
  void set_token_check(std::function<std::string(const ReceivedRequest&)> refusal);
  // Replies wait for the server's ReleaseAll, so that a test sees what the client does before the answer.
  void set_hold(bool hold);
  void SetApp(Scope scope);
  void SetTenant(const std::string& tenant_id, Scope scope);
  void SetUser(Scope scope);

  // The scope's "data" object: {"indexId":...,"namespaceList":[{"namespace":...,"items":[...]}]}; also the
  // form a push hands over.
  static std::string DataJson(const Scope& scope);
  // The digest the service gives a value without one.
  static std::string Md5Hex(const std::string& text);

 private:
  Reply OnApp(const ReceivedRequest& request);
  Reply OnTenant(const ReceivedRequest& request);
  Reply OnUser(const ReceivedRequest& request);
  // The refusal of a request without the right token or headers; an empty body when it may pass.
  std::string RefusalLocked(const ReceivedRequest& request, bool cc_headers) const;

  mutable std::mutex mutex_;
  std::string access_token_;
  std::function<std::string(const ReceivedRequest&)> token_check_;
  Scope app_;
  std::map<std::string, Scope> tenants_;
  Scope user_;
  std::atomic<bool> hold_{false};
};

}  // namespace gateway

#endif  // TOOLS_GATEWAY_CONFIG_CENTRE_SERVICE_H_
