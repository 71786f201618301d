/*
 * Turns the three configuration requests into gateway GETs. Each InterfaceCall picks its path and
 * builds its headers, from the stored arguments where it needs them. SendGet then adds the gateway
 * address, API key and access token and starts the transfer with the caller's callbacks.
 */
#include "biz/scheme/open_service/conf_center_task.h"

#include <utility>

#include "biz/application/app_context.h"
#include "biz/pvnet/http_manager.h"

namespace biz {

CConfCenterTask::CConfCenterTask(ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure)
    : CTokenTask(std::move(onResult), std::move(onFailure)), args_(std::move(args)) {}

// A null argument map, an unknown name and an empty value list all give the fallback. A value that
// is present but empty is returned as it is.
std::string CConfCenterTask::Arg(const std::string& name, const std::string& fallback) const {
  if (!args_)
    return fallback;
  auto it = args_->find(name);
  return it == args_->end() || it->second.empty() ? fallback : it->second.front();
}

void CConfCenterTask::SendGet(const std::string& path, const HttpHeader& headers, ResponseFunc_t onResponse,
                              FailureFunc_t onFailure) {
  const ServerInformation& info = AppContext::Instance().server_information();
  // The token travels in the query; a failed transfer's reason masks query values.
  HttpRequest* request = new HttpRequest(kHttpMethodGet, info.GetGatewayUrl(), info.GetGatewayApikey(), path,
                                         HttpForm{{"access_token", {token_}}}, headers, true);
  // The wrapper lets callers pass an empty failure callback, which is tested before it is called.
  PerformHttpRequest(request, std::move(onResponse), [onFailure](ErrorResult& error) {
    if (onFailure)
      onFailure(error);
  });
}

void CGetAppConfigTask::InterfaceCall(ResponseFunc_t onResponse, FailureFunc_t onFailure) {
  SendGet("/one-configuration/getAppConfig",
          {{"cc-req", "1"}, {"cc-code", "1004"}, {"cc-idx", Arg("ccIdx", "0")}, {"cc-l", Arg("ccL", "0")}},
          std::move(onResponse), std::move(onFailure));
}

void CGetTenantConfigTask::InterfaceCall(ResponseFunc_t onResponse, FailureFunc_t onFailure) {
  SendGet("/one-configuration/getTenantConfig",
          {{"cc-req", "1"},
           {"cc-code", "1004"},
           {"cc-tid", Arg("tenantId", "")},
           {"cc-idx", Arg("ccIdx", "0")},
           {"cc-l", Arg("ccL", "0")}},
          std::move(onResponse), std::move(onFailure));
}

// Reads no arguments, so a null argument pointer is fine for this task.
void CGetUserConfigTask::InterfaceCall(ResponseFunc_t onResponse, FailureFunc_t onFailure) {
  SendGet("/configCenter/getUserConfig", {}, std::move(onResponse), std::move(onFailure));
}

}  // namespace biz
