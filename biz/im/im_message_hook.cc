#include "biz/im/im_message_hook.h"

#include <atomic>
#include <string>
#include <utility>

#include "base/strings/string_number_conversions.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace biz {

using ostrel::yorb::OVXMessage;
using ostrel::yorb::OVXMsgHookPreSendMsgListener;
using ostrel::yorb::OVXMsgHookPreSendMsgResult;

const char kProccessHandlerTokenKey[] = "proccess_handler_token";

namespace {

// One table lock for every hook object: tokens are process-wide.
std::mutex proccess_handlers_lock_;

void FinishPreSend(const std::shared_ptr<OVXMsgHookPreSendMsgListener>& listener, const OVXMessage& msg) {
  OVXMsgHookPreSendMsgResult result;
  result.msg = msg;
  listener->OnProgress(1.0);
  listener->OnSuccess(result, false);
}

}  // namespace

IMMessageHook::IMMessageHook() = default;
IMMessageHook::~IMMessageHook() = default;

void IMMessageHook::BindProccessHandler(ostrel::yorb::OVXMsgSendMessage& msg, ProccessHandler handler) {
  static std::atomic<uint64_t> token_{0};
  uint64_t token = token_.fetch_add(1);
  msg.local_extension[kProccessHandlerTokenKey] = base::NumberToString(token);
  std::lock_guard<std::mutex> lock(proccess_handlers_lock_);
  proccess_handlers_.emplace(token, std::move(handler));
}

void IMMessageHook::PreSendMessage(const OVXMessage& msg,
                                   const std::shared_ptr<OVXMsgHookPreSendMsgListener>& listener) {
  PreSendMessageProccess(msg, listener);
}

void IMMessageHook::PreSendMessageProccess(const OVXMessage& msg,
                                           const std::shared_ptr<OVXMsgHookPreSendMsgListener>& listener) {
  if (!listener)
    return;
  ProccessHandler handler = TakeHandler(msg);
  if (handler) {
    CefPostTask(TID_FILE_BACKGROUND, [msg, listener, handler] {
      listener->OnStart();
      listener->OnProgress(0.0);
      OVXMessage working = msg;
      handler(working, [listener](OVXMessage& finished) { FinishPreSend(listener, finished); });
    });
    return;
  }
  CefPostTask(TID_FILE_BACKGROUND, [msg, listener] {
    listener->OnStart();
    listener->OnProgress(0.0);
    FinishPreSend(listener, msg);
  });
}

std::vector<OVXMessage> IMMessageHook::PreReceiveMessage(const std::vector<OVXMessage>& sur_msg) {
  // Only messages whose content this client decoded come back; so far none needs it.
  return std::vector<OVXMessage>();
}

std::vector<OVXMessage> IMMessageHook::PreQueryMessage(const std::vector<OVXMessage>& sur_msg) {
  return PreReceiveMessage(sur_msg);
}

ProccessHandler IMMessageHook::TakeHandler(const OVXMessage& msg) {
  auto key = msg.local_extension.find(kProccessHandlerTokenKey);
  uint64_t token = 0;
  if (key == msg.local_extension.end() || !base::StringToUint64(key->second, &token))
    return ProccessHandler();
  std::lock_guard<std::mutex> lock(proccess_handlers_lock_);
  auto entry = proccess_handlers_.find(token);
  if (entry == proccess_handlers_.end())
    return ProccessHandler();
  ProccessHandler handler = std::move(entry->second);
  proccess_handlers_.erase(entry);
  return handler;
}

}  // namespace biz
