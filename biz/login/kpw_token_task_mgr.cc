/*
 * Joins the task list to the token store. Both store signals lead to the same full pass over the
 * waiting tasks. Replies about bad tokens go the other way, as a refresh or a give-up.
 */
#include "biz/login/kpw_token_task_mgr.h"

#include "biz/login/kpw_auth_manager.h"
#include "biz/login/kpw_task_mgr.h"

namespace biz {

CKPWTokenTaskMgr::CKPWTokenTaskMgr() : taskManager_(std::make_shared<CKPWTaskMgr>(TID_FILE_BACKGROUND)) {}

CKPWTokenTaskMgr::~CKPWTokenTaskMgr() = default;

uint32_t CKPWTokenTaskMgr::AddTask(const std::shared_ptr<CKPWTaskBase>& task) {
  return taskManager_->AddTask(task);
}

void CKPWTokenTaskMgr::OnTokenCompleted() {
  taskManager_->RunAllTask();
}

void CKPWTokenTaskMgr::OnTokenStatusChanged() {
  taskManager_->RunAllTask();
}

bool CKPWTokenTaskMgr::OnTokenInvalid(uint32_t id, const std::string& old_token) {
  KPWAuthManager& store = KPWAuthManager::Instance();
  // False is no error: a late reply naming token A after the store moved on to B gets false, and B
  // stays in use.
  return store.NeedRefreshToken(token_type_, old_token) && store.RefreshToken(token_type_);
}

void CKPWTokenTaskMgr::OnRefreshInvalid(uint32_t id, const std::string& old_token) {
  KPWAuthManager::Instance().NeedRelogin(token_type_, old_token);
}

void CKPWTokenTaskMgr::StopTask(uint32_t id) {
  taskManager_->StopTask(id);
}

void CKPWTokenTaskMgr::RemoveTask(uint32_t id) {
  taskManager_->RemoveTask(id);
}

}  // namespace biz
