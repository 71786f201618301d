/*
 * Both overloads build the same POST and differ only in the form of the failure callback.
 */
#include "biz/pvnet/gateway_call.h"

#include "biz/application/app_context.h"
#include "biz/pvnet/http_manager.h"

namespace biz {

namespace {

HttpRequest* NewGatewayPost(const std::string& path, const QueryParams& query_params) {
  ServerInformation& info = AppContext::Instance().server_information();
  return new HttpRequest(kHttpMethodPost, info.GetGatewayUrl(), info.GetGatewayApikey(), path, query_params, true);
}

}  // namespace

void PostToGateway(const std::string& path, const QueryParams& query_params, CallbackHttpResponse onResponse,
                   CallbackFailure onFailure) {
  // The wrapper turns the caller's const-reference callback into the mutable-reference form used
  // here, and its check lets an empty onFailure be ignored instead of throwing
  // std::bad_function_call.
  PerformHttpRequest(NewGatewayPost(path, query_params), std::move(onResponse), [onFailure](ErrorResult& error) {
    if (onFailure)
      onFailure(error);
  });
}

void PostToGateway(const std::string& path, const QueryParams& query_params, CallbackHttpResponse onResponse,
                   CallbackCodeFailure onFailure) {
  PerformHttpRequest(NewGatewayPost(path, query_params), std::move(onResponse), std::move(onFailure));
}

}  // namespace biz
