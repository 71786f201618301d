// Group-announcement operations: no server serves them yet, so each answers at once, on the caller's thread,
// with an empty JSON object.
#ifndef BIZ_PVNET_ORVO_GROUP_ANNOUNCEMENT_H_
#define BIZ_PVNET_ORVO_GROUP_ANNOUNCEMENT_H_

#include "biz/pvnet/gateway_call.h"

namespace biz {

class OrvoGroupAnnouncement {
 public:
  void Publish(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void Get(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void List(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void Latest(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void Update(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void TempReturn(CallbackHttpResponse onResponse, CallbackFailure onFailure);
};

}  // namespace biz

#endif  // BIZ_PVNET_ORVO_GROUP_ANNOUNCEMENT_H_
