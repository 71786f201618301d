/*
 * Hands the log parameters and both callbacks to PostToGateway with the path of the upload
 * endpoint.
 */
#include "biz/pvnet/open_platform.h"

namespace biz {

void OpenPlatform::UploadLog(const QueryParams& query_params, CallbackHttpResponse onResponse,
                             CallbackFailure onFailure) {
  PostToGateway("/gov-zell-ops/log/content/upload", query_params, std::move(onResponse), std::move(onFailure));
}

}  // namespace biz
