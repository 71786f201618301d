// The process's queue of token-bearing gateway calls: one list on the file-background thread, joined to the token
// store for token type 0.
#ifndef BIZ_LOGIN_KPW_TOKEN_TASK_MGR_H_
#define BIZ_LOGIN_KPW_TOKEN_TASK_MGR_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "biz/login/token_task.h"
#include "utility/singleton.h"

namespace biz {

class CKPWTaskMgr;

class CKPWTokenTaskMgr : public utility::Singleton<CKPWTokenTaskMgr> {
 public:
  // Shared by the token task subclasses: their request parameters and callbacks.
  using ArgsPtr_t = std::shared_ptr<std::map<std::string, std::vector<std::string>>>;
  using ResultFunc_t = CTokenTask::ResultFunc_t;
  using FailureFunc_t = CTokenTask::FailureFunc_t;

  // Returns the task's id at once; the task runs later on the file-background thread. Any thread.
  uint32_t AddTask(const std::shared_ptr<CKPWTaskBase>& task);
  // The token store stored a type-0 pair: every waiting task runs with it.
  void OnTokenCompleted();
  // The status of type 0 changed so that waiting tasks can end: let them run and see it.
  void OnTokenStatusChanged();
  // A reply said the access token `old_token` is no longer valid; true when this started a refresh.
  bool OnTokenInvalid(uint32_t id, const std::string& old_token);
  // A reply said the refresh token is no longer valid: type 0 is given up.
  void OnRefreshInvalid(uint32_t id, const std::string& old_token);
  void StopTask(uint32_t id);
  void RemoveTask(uint32_t id);

 private:
  friend class utility::Singleton<CKPWTokenTaskMgr>;
  CKPWTokenTaskMgr();
  ~CKPWTokenTaskMgr();

  std::shared_ptr<CKPWTaskMgr> taskManager_;
  const int32_t token_type_ = 0;
};

}  // namespace biz

#endif  // BIZ_LOGIN_KPW_TOKEN_TASK_MGR_H_
