// One signed POST of a caller's form to a path of the API gateway: the step every endpoint wrapper shares.
#ifndef BIZ_PVNET_GATEWAY_CALL_H_
#define BIZ_PVNET_GATEWAY_CALL_H_

#include <functional>
#include <string>

#include "biz/biz_others/error_result.h"
#include "biz/pvnet/http_request.h"

namespace biz {

using QueryParams = HttpForm;
// The transfer completed, whatever the HTTP status; on the request's worker thread.
using CallbackHttpResponse = std::function<void(HttpResponse&)>;
using CallbackFailure = std::function<void(const ErrorResult&)>;
using CallbackCodeFailure = std::function<void(int, std::string&)>;

// Posts to the configured gateway host with the gateway headers, signed with the configured secret. The path
// must be a plain absolute path: anything that would leave the gateway host fails without being sent.
void PostToGateway(const std::string& path, const QueryParams& query_params, CallbackHttpResponse onResponse,
                   CallbackFailure onFailure);
void PostToGateway(const std::string& path, const QueryParams& query_params, CallbackHttpResponse onResponse,
                   CallbackCodeFailure onFailure);

}  // namespace biz

#endif  // BIZ_PVNET_GATEWAY_CALL_H_
