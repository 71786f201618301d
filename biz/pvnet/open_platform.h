// The client log upload endpoint of the gateway.
#ifndef BIZ_PVNET_OPEN_PLATFORM_H_
#define BIZ_PVNET_OPEN_PLATFORM_H_

#include <string>

#include "biz/pvnet/gateway_call.h"

namespace biz {

class OpenPlatform {
 public:
  void UploadLog(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
};

}  // namespace biz

#endif  // BIZ_PVNET_OPEN_PLATFORM_H_
