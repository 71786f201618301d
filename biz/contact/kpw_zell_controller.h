// The business layer's road to the gateway's urgent-notice endpoints: each call is a token task carrying the
// caller's parameters, with the current access token put in before it is sent. Replies are handed over raw.
#ifndef BIZ_CONTACT_KPW_ZELL_CONTROLLER_H_
#define BIZ_CONTACT_KPW_ZELL_CONTROLLER_H_

#include "biz/login/kpw_token_task_mgr.h"
#include "biz/login/token_task.h"
#include "utility/singleton.h"

namespace biz {

// The token task of one urgent-notice call: the caller's parameter map, shared, not copied. Each call's own
// task puts the current token into the map and sends it to its endpoint.
class CZellTask : public CTokenTask {
 public:
  CZellTask(CKPWTokenTaskMgr::ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure);
  ~CZellTask() override;

 protected:
  CKPWTokenTaskMgr::ArgsPtr_t args_;
};

class CKPWZellController : public utility::Singleton<CKPWZellController> {
 public:
  using ArgsPtr_t = CKPWTokenTaskMgr::ArgsPtr_t;
  using ResultFunc_t = CKPWTokenTaskMgr::ResultFunc_t;
  using FailureFunc_t = CKPWTokenTaskMgr::FailureFunc_t;

  // `onResult` runs on the file-background thread: code 0 with the body whenever the gateway answered, 2 when
  // no usable token could be had. `onFailure` (may be empty) runs on the request's thread for a transport
  // failure. The task writes "access_token" into `args`: callers leave the map alone once handed over.
  void GetZellList(ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure);
  void GetMyZellReadStatus(ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure);
  void SendZellMessage(ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure);
  void GetMyZellReadList(ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure);
  void MarkZellAsRead(ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure);
};

}  // namespace biz

#endif  // BIZ_CONTACT_KPW_ZELL_CONTROLLER_H_
