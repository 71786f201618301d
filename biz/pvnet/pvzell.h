// Urgent-notice endpoints of the gateway; the caller builds the whole form.
#ifndef BIZ_PVNET_PVZELL_H_
#define BIZ_PVNET_PVZELL_H_

#include <string>

#include "biz/pvnet/gateway_call.h"

namespace biz {

// Stateless, so a temporary per call will do. The form is a const reference and stays as the
// caller built it. Values of a repeated key may be given in any order, since they are sorted for
// sending: ids 9 and 10 go out as ids=10&ids=9.
class Pvzell {
 public:
  void SendZellMessage(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void GetZellList(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void GetMyZellReadList(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void GetMyZellReadStatus(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void MarkZellAsRead(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
};

}  // namespace biz

#endif  // BIZ_PVNET_PVZELL_H_
