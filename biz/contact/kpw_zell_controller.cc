/*
 * Turns each urgent-notice call into a token task and hands it to the shared task manager. A
 * public method names its task type, Queue builds that task from the caller's map and callbacks,
 * and CKPWTokenTaskMgr takes it over. When the task is sent, InterfaceCall writes the token into
 * the map and calls the Pvzell endpoint fixed as the template argument. The task types differ in
 * that endpoint alone, so another call needs one alias and one forwarding method.
 */
#include "biz/contact/kpw_zell_controller.h"

#include <memory>
#include <utility>

#include "biz/pvnet/pvzell.h"

namespace biz {

CZellTask::CZellTask(CKPWTokenTaskMgr::ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure)
    : CTokenTask(std::move(onResult), std::move(onFailure)), args_(std::move(args)) {}

CZellTask::~CZellTask() = default;

namespace {

using Endpoint = void (Pvzell::*)(const QueryParams&, CallbackHttpResponse, CallbackFailure);

// One call's task: whatever token the caller's map held, the current one is sent to the call's endpoint.
template <Endpoint kEndpoint>
class ZellEndpointTask : public CZellTask {
 public:
  using CZellTask::CZellTask;

 protected:
  // A task can be sent more than once, so the token is written here, at sending time, and not when
  // the task is built. The assignment replaces the value of an earlier attempt. `args_` must not
  // be null.
  void InterfaceCall(ResponseFunc_t onResponse, FailureFunc_t onFailure) override {
    (*args_)["access_token"] = {token_};
    (Pvzell().*kEndpoint)(*args_, CallbackHttpResponse(std::move(onResponse)), CallbackFailure(std::move(onFailure)));
  }
};

using CGetZellListTask = ZellEndpointTask<&Pvzell::GetZellList>;
using CZellReadStatusTask = ZellEndpointTask<&Pvzell::GetMyZellReadStatus>;
using CZellSendMessageTask = ZellEndpointTask<&Pvzell::SendZellMessage>;
using CZellMsgReadListTask = ZellEndpointTask<&Pvzell::GetMyZellReadList>;
using CZellMsgMarkReadTask = ZellEndpointTask<&Pvzell::MarkZellAsRead>;

// `Task` has to take the three arguments in this order. No pointer to the task is kept here once
// the manager has it.
template <class Task>
void Queue(CKPWZellController::ArgsPtr_t args, CKPWZellController::ResultFunc_t onResult,
           CKPWZellController::FailureFunc_t onFailure) {
  CKPWTokenTaskMgr::Instance().AddTask(
      std::make_shared<Task>(std::move(args), std::move(onResult), std::move(onFailure)));
}

}  // namespace

void CKPWZellController::GetZellList(ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure) {
  Queue<CGetZellListTask>(std::move(args), std::move(onResult), std::move(onFailure));
}

void CKPWZellController::GetMyZellReadStatus(ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure) {
  Queue<CZellReadStatusTask>(std::move(args), std::move(onResult), std::move(onFailure));
}

void CKPWZellController::SendZellMessage(ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure) {
  Queue<CZellSendMessageTask>(std::move(args), std::move(onResult), std::move(onFailure));
}

void CKPWZellController::GetMyZellReadList(ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure) {
  Queue<CZellMsgReadListTask>(std::move(args), std::move(onResult), std::move(onFailure));
}

void CKPWZellController::MarkZellAsRead(ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure) {
  Queue<CZellMsgMarkReadTask>(std::move(args), std::move(onResult), std::move(onFailure));
}

}  // namespace biz
