// A queued call that needs the user's access token. Subclasses supply the request; the task supplies the
// token, waits while a login or refresh is in progress, runs again after a refresh that a 1207 reply set
// off, and ends with code 2 when nobody is signed in or the refresh token was refused.
#ifndef BIZ_LOGIN_TOKEN_TASK_H_
#define BIZ_LOGIN_TOKEN_TASK_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "biz/biz_others/error_result.h"
#include "biz/pvnet/http_request.h"

namespace biz {

enum TaskStatus : int32_t {
  kWaiting = 0,  // runs at the next pass
  kPadding = 1,  // its request is out
  kFailed = 2,   // dropped at the next pass
};

// The first argument of the result callbacks.
enum : int32_t {
  kTaskResultOk = 0,             // a reply arrived: the body is the gateway's answer
  kTaskResultRetryCount = 1,     // the gateway kept refusing fresh tokens: given up
  kTaskResultRefreshFailed = 2,  // no usable token: nobody signed in, or the refresh token was refused
};

class CKPWTaskBase : public std::enable_shared_from_this<CKPWTaskBase> {
 public:
  virtual ~CKPWTaskBase();
  // The task's work; called by its list, on the list's thread.
  virtual void Run() = 0;

  bool IsWaiting() const { return status_ == kWaiting; }
  bool IsPadding() const { return status_ == kPadding; }
  bool IsFailed() const { return status_ == kFailed; }
  void SetStatus(TaskStatus status) { status_ = status; }
  uint32_t id() const { return id_; }
  void set_id(uint32_t id) { id_ = id; }

 protected:
  std::atomic<int32_t> status_{kWaiting};
  uint32_t id_ = 0;
};

class CTokenTask : public CKPWTaskBase {
 public:
  using ResultFunc_t = std::function<void(int code, const std::string& body)>;
  // `status` is the reply's HTTP status, 0 when there was no reply.
  using ResultFuncV2_t = std::function<void(int code, int status, const std::string& body)>;
  using FailureFunc_t = std::function<void(const ErrorResult&)>;
  using ResponseFunc_t = std::function<void(HttpResponse&)>;

  // A gateway that answers 1207 this many times running, fresh tokens notwithstanding, ends the task.
  static constexpr int kMaxAccessTokenRefusals = 3;

  // Any callback may be empty; subclasses pass one of the two result forms.
  CTokenTask(ResultFunc_t onResult, FailureFunc_t onFailure, ResultFuncV2_t onResultV2 = nullptr);
  ~CTokenTask() override;

  // On the file-background thread: supplies the access token and issues the request, or waits, or ends.
  void Run() override;

 protected:
  // Issues exactly one gateway request carrying `token_` as its access token, with `onResponse` and
  // `onFailure` as the request's callbacks, unchanged. Calls neither itself and leaves the queue alone.
  virtual void InterfaceCall(ResponseFunc_t onResponse, FailureFunc_t onFailure) = 0;

  std::string token_;
  ResultFunc_t onResult_;
  ResultFuncV2_t onResultV2_;
  FailureFunc_t onFailure_;

 private:
  // On the file-background thread, with the reply's status and body.
  void OnReply(uint32_t http_status, const std::string& body);
  // Delivers the result and leaves the queue.
  void Finish(int code, int http_status, const std::string& body);

  int access_token_refusals_ = 0;
};

}  // namespace biz

#endif  // BIZ_LOGIN_TOKEN_TASK_H_
