// A list of tasks bound to one thread of the web runtime: every operation posts itself there, so all list
// work and every task run happen on that thread and the list needs no lock.
#ifndef BIZ_LOGIN_KPW_TASK_MGR_H_
#define BIZ_LOGIN_KPW_TASK_MGR_H_

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>

#include "include/cef_task.h"

namespace biz {

class CKPWTaskBase;

class CKPWTaskMgr : public std::enable_shared_from_this<CKPWTaskMgr> {
 public:
  explicit CKPWTaskMgr(CefThreadId thread_id);
  ~CKPWTaskMgr();

  // Gives the task its id and appends it; every waiting task then runs. Any thread.
  uint32_t AddTask(const std::shared_ptr<CKPWTaskBase>& task);
  // Runs every waiting task and drops the failed ones, in list order. Any thread.
  void RunAllTask();
  // Puts the task back to waiting; it runs at the next pass. An unknown id is ignored. Any thread.
  void StopTask(uint32_t id);
  // Takes the task off the list. An unknown id is ignored. Any thread.
  void RemoveTask(uint32_t id);

  // Unique across every list of the process; wraps after 2^32 - 1.
  static uint32_t GetNewId();

  // The list's tasks, for tests that look at the list on its thread.
  size_t size() const { return taskStorage_.size(); }

 private:
  void Thread_AddTask(const std::shared_ptr<CKPWTaskBase>& task);
  void Thread_RunAllTask();
  void Thread_StopTask(uint32_t id);
  void Thread_RemoveTask(uint32_t id);
  void RunTask(const std::shared_ptr<CKPWTaskBase>& task);

  std::list<std::shared_ptr<CKPWTaskBase>> taskStorage_;
  const CefThreadId threadId_;
  static std::atomic<uint32_t> currentId_;
};

}  // namespace biz

#endif  // BIZ_LOGIN_KPW_TASK_MGR_H_
