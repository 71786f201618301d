#include "biz/contact/kpw_zell_controller.h"

#include <memory>
#include <utility>

#include "biz/login/token_task.h"
#include "biz/pvnet/pvzell.h"

namespace biz {

namespace {

using Endpoint = void (Pvzell::*)(const QueryParams&, CallbackHttpResponse, CallbackFailure);

class CZellTask : public CTokenTask {
 public:
  CZellTask(Endpoint endpoint, CKPWZellController::ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure)
      : CTokenTask(std::move(onResult), std::move(onFailure)), endpoint_(endpoint), args_(std::move(args)) {}

 protected:
  void InterfaceCall(ResponseFunc_t onResponse, FailureFunc_t onFailure) override {
    // Whatever token the caller's map held, the current one is sent.
    (*args_)["access_token"] = {token_};
    (Pvzell().*endpoint_)(*args_, CallbackHttpResponse(std::move(onResponse)), CallbackFailure(std::move(onFailure)));
  }

 private:
  const Endpoint endpoint_;
  CKPWZellController::ArgsPtr_t args_;
};

void Queue(Endpoint endpoint, CKPWZellController::ArgsPtr_t args, CKPWZellController::ResultFunc_t onResult,
           CKPWZellController::FailureFunc_t onFailure) {
  CKPWTokenTaskMgr::Instance().AddTask(
      std::make_shared<CZellTask>(endpoint, std::move(args), std::move(onResult), std::move(onFailure)));
}

}  // namespace

void CKPWZellController::GetZellList(ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure) {
  Queue(&Pvzell::GetZellList, std::move(args), std::move(onResult), std::move(onFailure));
}

void CKPWZellController::GetMyZellReadStatus(ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure) {
  Queue(&Pvzell::GetMyZellReadStatus, std::move(args), std::move(onResult), std::move(onFailure));
}

void CKPWZellController::SendZellMessage(ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure) {
  Queue(&Pvzell::SendZellMessage, std::move(args), std::move(onResult), std::move(onFailure));
}

void CKPWZellController::GetMyZellReadList(ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure) {
  Queue(&Pvzell::GetMyZellReadList, std::move(args), std::move(onResult), std::move(onFailure));
}

void CKPWZellController::MarkZellAsRead(ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure) {
  Queue(&Pvzell::MarkZellAsRead, std::move(args), std::move(onResult), std::move(onFailure));
}

}  // namespace biz
