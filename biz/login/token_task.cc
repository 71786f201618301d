/*
 * Carries one queued gateway call from token lookup to its result. Run asks the auth manager for a
 * token, then goes back to waiting, ends the task, or hands two callbacks to the subclass's
 * InterfaceCall. A reply is posted to the file-background thread, where OnReply either finishes
 * the task or puts it back in the queue for another token. Finish and the failure callback both
 * take the task off the queue.
 */
#include "biz/login/token_task.h"

#include "base/logging.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/kpw_token_task_mgr.h"
#include "biz/pvnet/gateway_protocol.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"

namespace biz {

CKPWTaskBase::~CKPWTaskBase() = default;

CTokenTask::CTokenTask(ResultFunc_t onResult, FailureFunc_t onFailure, ResultFuncV2_t onResultV2)
    : onResult_(std::move(onResult)), onResultV2_(std::move(onResultV2)), onFailure_(std::move(onFailure)) {}

CTokenTask::~CTokenTask() = default;

void CTokenTask::Run() {
  CEF_REQUIRE_FILE_BACKGROUND_THREAD();
  const int32_t status = KPWAuthManager::Instance().GetToken(kTokenTypeOrvo, token_);
  if (status == KPWAuthManager::kTokenStatusPadding) {
    CKPWTokenTaskMgr::Instance().StopTask(id_);
    return;
  }
  if (status != KPWAuthManager::kTokenStatusNormal) {
    Finish(kTaskResultRefreshFailed, 0, std::string());
    return;
  }
  // Both callbacks hold this shared pointer, so the task stays alive while its request is out,
  // even if the queue drops it.
  auto self = std::static_pointer_cast<CTokenTask>(shared_from_this());
  ResponseFunc_t onResponse = [self](HttpResponse& response) {
    const uint32_t http_status = response.code;
    // Status and body are copied because the posted closure runs later, when the response
    // reference may no longer be valid.
    const std::string body = response.body;
    CefPostTask(TID_FILE_BACKGROUND, [self, http_status, body] { self->OnReply(http_status, body); });
  };
  FailureFunc_t onFailure = [self](const ErrorResult& error) {
    if (self->onFailure_)
      self->onFailure_(error);
    // Nothing else would ever run or release a task whose request never got an answer.
    CKPWTokenTaskMgr::Instance().RemoveTask(self->id());
  };
  InterfaceCall(std::move(onResponse), std::move(onFailure));
}

void CTokenTask::OnReply(uint32_t http_status, const std::string& raw_body) {
  CEF_REQUIRE_FILE_BACKGROUND_THREAD();
  // Going through c_str() cuts the body at its first NUL byte, and the result callbacks receive
  // the cut text too.
  const std::string body(raw_body.c_str());
  GatewayProtocol envelope;
  envelope.Parse(body);
  CKPWTokenTaskMgr& queue = CKPWTokenTaskMgr::Instance();
  if (envelope.IsRefreshTokenInvalid()) {
    queue.OnRefreshInvalid(id_, token_);
    Finish(kTaskResultRefreshFailed, static_cast<int>(http_status), body);
    return;
  }
  if (!envelope.IsAccessTokenInvalid()) {
    Finish(kTaskResultOk, static_cast<int>(http_status), body);
    return;
  }
  // The count lasts as long as the task and is never reset: with a limit of 3, refusals one and
  // two requeue it and the third ends it.
  if (++access_token_refusals_ >= kMaxAccessTokenRefusals) {
    LOG(ERROR) << "token task " << id_ << " ends: access token refused " << access_token_refusals_ << " times";
    Finish(kTaskResultRetryCount, static_cast<int>(http_status), body);
    return;
  }
  // Back to waiting before anything can wake the queue, so that the wake-up finds this task waiting.
  queue.StopTask(id_);
  const bool refreshing = queue.OnTokenInvalid(id_, token_);
  // A refresh that finished before this reply came will wake nobody again: run with what the store has now.
  if (!refreshing && !KPWAuthManager::Instance().IsPadding(kTokenTypeOrvo))
    queue.OnTokenStatusChanged();
}

// If both result forms are set, only onResult_ is called, and it gets no HTTP status. The task is
// removed after the callback returns, so it is still queued while the callback runs.
void CTokenTask::Finish(int code, int http_status, const std::string& body) {
  if (onResult_)
    onResult_(code, body);
  else if (onResultV2_)
    onResultV2_(code, http_status, body);
  CKPWTokenTaskMgr::Instance().RemoveTask(id_);
}

}  // namespace biz
