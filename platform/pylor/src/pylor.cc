/*
 * Forwards the SDK's public calls to the object that Core::Get() returns and hands its result
 * codes back unchanged. Calls that take a pointer with a length check each pair with BadInput
 * before Text turns it into a string, so a bad argument ends the call before Core is reached.
 */
#include "pylor/pylor.h"

#include "core.h"

namespace sorrin {

using internal::BadInput;
using internal::Core;
using internal::Text;

Pylor* Pylor::getInstance() {
  // Created on first use, which the language makes thread-safe, and not deleted, so it stays valid
  // while other static objects are destroyed at exit.
  static Pylor* instance = new Pylor();
  return instance;
}

int Pylor::Init(CallbackBlackBoxRead read, CallbackBlackBoxWrite write, CallbackCipherStateNotify notify,
                const char* dir, int dir_len) {
  if (BadInput(dir, dir_len))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  return Core::Get().Init(read, write, notify, Text(dir, dir_len));
}

int Pylor::SetHost(const char* host) {
  // A null host is passed on as an empty string, since building a std::string from null is
  // undefined.
  return Core::Get().SetHost(host ? std::string(host) : std::string());
}

int Pylor::EnableNewCipherProtocol(bool enable) {
  return Core::Get().EnableNewCipherProtocol(enable);
}

int Pylor::SetUserInfo(const char* tid, int tid_len, const char* uid, int uid_len, const char* ksid, int ksid_len,
                       const char* token, int token_len) {
  if (BadInput(tid, tid_len) || BadInput(uid, uid_len) || BadInput(ksid, ksid_len) || BadInput(token, token_len))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  internal::UserInfo user{Text(tid, tid_len), Text(uid, uid_len), Text(ksid, ksid_len), Text(token, token_len)};
  const int rc = Core::Get().SetUserInfo(user);
  // Clears this function's own copy of the token, whether or not Core accepted the user.
  internal::Wipe(&user.token);
  return rc;
}

int Pylor::Exit() {
  return Core::Get().Exit();
}

int Pylor::FlowRequest::GetStatus() {
  return Core::Get().GetStatus();
}

int Pylor::FlowRequest::ResourceActive(void* handle, CallbackFlowResult callback) {
  return Core::Get().ResourceActive(handle, callback);
}

int Pylor::FlowRequest::CheckNegotiationStatus() {
  return Core::Get().CheckNegotiationStatus();
}

int Pylor::FlowRequest::Negotiation(void* handle, CallbackFlowResult callback) {
  return Core::Get().Negotiation(handle, callback);
}

int Pylor::FlowRequest::GetGroupKey(void* handle, CallbackFlowResult callback, const char* cid, int cid_len) {
  // Rejected here, a bad `cid` is reported through the return value and the request does not reach
  // Core.
  if (BadInput(cid, cid_len))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  return Core::Get().GetGroupKey(handle, callback, Text(cid, cid_len));
}

}  // namespace sorrin
