// The configuration centre's three requests as token tasks: each a signed gateway GET of one scope with the
// access token in its query.
#ifndef BIZ_SCHEME_OPEN_SERVICE_CONF_CENTER_TASK_H_
#define BIZ_SCHEME_OPEN_SERVICE_CONF_CENTER_TASK_H_

#include <string>

#include "biz/login/kpw_token_task_mgr.h"
#include "biz/login/token_task.h"
#include "biz/pvnet/http_request.h"

namespace biz {

class CConfCenterTask : public CTokenTask {
 public:
  using ArgsPtr_t = CKPWTokenTaskMgr::ArgsPtr_t;

  CConfCenterTask(ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure);

 protected:
  // The first value of the argument `name`, or `fallback` when it is missing.
  std::string Arg(const std::string& name, const std::string& fallback) const;
  // Sends the GET to `path` on the gateway with the given extra headers.
  void SendGet(const std::string& path, const HttpHeader& headers, ResponseFunc_t onResponse, FailureFunc_t onFailure);

  ArgsPtr_t args_;
};

// "/one-configuration/getAppConfig" with "cc-idx" and "cc-l".
class CGetAppConfigTask : public CConfCenterTask {
 public:
  using CConfCenterTask::CConfCenterTask;

 protected:
  void InterfaceCall(ResponseFunc_t onResponse, FailureFunc_t onFailure) override;
};

// "/one-configuration/getTenantConfig" with "cc-tid", "cc-idx" and "cc-l".
class CGetTenantConfigTask : public CConfCenterTask {
 public:
  using CConfCenterTask::CConfCenterTask;

 protected:
  void InterfaceCall(ResponseFunc_t onResponse, FailureFunc_t onFailure) override;
};

// "/configCenter/getUserConfig".
class CGetUserConfigTask : public CConfCenterTask {
 public:
  using CConfCenterTask::CConfCenterTask;

 protected:
  void InterfaceCall(ResponseFunc_t onResponse, FailureFunc_t onFailure) override;
};

}  // namespace biz

#endif  // BIZ_SCHEME_OPEN_SERVICE_CONF_CENTER_TASK_H_
