/*
 * Runs tasks from a list on one CEF thread. The public calls only post; the Thread_ methods do the
 * list work there. Every posted closure holds a shared_ptr to the manager, so the manager must
 * already be owned by a shared_ptr when it is called. Adding a task starts a pass over the whole
 * list.
 */
#include "biz/login/kpw_task_mgr.h"

#include "biz/login/token_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace biz {

std::atomic<uint32_t> CKPWTaskMgr::currentId_{0};

CKPWTaskMgr::CKPWTaskMgr(CefThreadId thread_id) : threadId_(thread_id) {}

CKPWTaskMgr::~CKPWTaskMgr() = default;

uint32_t CKPWTaskMgr::AddTask(const std::shared_ptr<CKPWTaskBase>& task) {
  const uint32_t id = GetNewId();
  // Set before posting, so the task knows its id before its first Run().
  task->set_id(id);
  CefPostTask(threadId_, [self = shared_from_this(), task] { self->Thread_AddTask(task); });
  return id;
}

void CKPWTaskMgr::RunAllTask() {
  CefPostTask(threadId_, [self = shared_from_this()] { self->Thread_RunAllTask(); });
}

void CKPWTaskMgr::StopTask(uint32_t id) {
  CefPostTask(threadId_, [self = shared_from_this(), id] { self->Thread_StopTask(id); });
}

void CKPWTaskMgr::RemoveTask(uint32_t id) {
  CefPostTask(threadId_, [self = shared_from_this(), id] { self->Thread_RemoveTask(id); });
}

uint32_t CKPWTaskMgr::GetNewId() {
  return currentId_.fetch_add(1);
}

void CKPWTaskMgr::Thread_AddTask(const std::shared_ptr<CKPWTaskBase>& task) {
  taskStorage_.push_back(task);
  Thread_RunAllTask();
}

void CKPWTaskMgr::Thread_RunAllTask() {
  // A task's Run() only posts its requests of the list, so the walk never sees the list change.
  for (auto it = taskStorage_.begin(); it != taskStorage_.end();) {
    std::shared_ptr<CKPWTaskBase> task = *it;
    if (task->IsFailed()) {
      it = taskStorage_.erase(it);
      continue;
    }
    if (task->IsWaiting())
      RunTask(task);
    ++it;
  }
}

void CKPWTaskMgr::Thread_StopTask(uint32_t id) {
  for (const auto& task : taskStorage_) {
    if (task->id() != id)
      continue;
    // No pass starts here: the task waits for the next AddTask or RunAllTask.
    task->SetStatus(kWaiting);
    return;
  }
}

void CKPWTaskMgr::Thread_RemoveTask(uint32_t id) {
  for (auto it = taskStorage_.begin(); it != taskStorage_.end(); ++it) {
    if ((*it)->id() != id)
      continue;
    taskStorage_.erase(it);
    return;
  }
}

void CKPWTaskMgr::RunTask(const std::shared_ptr<CKPWTaskBase>& task) {
  // Marked before Run(), so a later pass does not start the task a second time while it is in
  // progress.
  task->SetStatus(kPadding);
  task->Run();
}

}  // namespace biz
