#include "biz/im/im_message_hook.h"

#include <atomic>
#include <string>
#include <utility>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/crypto/crypto_service.h"
#include "biz/im/im_encrypt.h"
#include "biz/im/im_message.h"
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

// The end-to-end encryption of `msg` by its content type; true when it may leave as it now is. Kinds that are
// not encrypted pass unchanged.
bool EncryptByType(OVXMessage& msg) {
  switch (msg.content.content_type) {
    case ostrel::yorb::CONTENT_TYPE_TEXT:
      return EncryptTextMessage(msg);
    case ostrel::yorb::CONTENT_TYPE_IMAGE:
      return EncryptImageMessage(msg);
    case ostrel::yorb::CONTENT_TYPE_AUDIO:
      return EncryptAudioMessage(msg);
    case ostrel::yorb::CONTENT_TYPE_VIDEO:
      return EncryptVideoMessage(msg);
    case ostrel::yorb::CONTENT_TYPE_STRUCT:
      return EncryptStructMessage(msg);
    default:
      return true;
  }
}

bool DecryptByType(OVXMessage& msg) {
  switch (msg.content.content_type) {
    case ostrel::yorb::CONTENT_TYPE_TEXT:
      return DecryptTextMessage(msg);
    case ostrel::yorb::CONTENT_TYPE_IMAGE:
      return DecryptImageMessage(msg);
    case ostrel::yorb::CONTENT_TYPE_AUDIO:
      return DecryptAudioMessage(msg);
    case ostrel::yorb::CONTENT_TYPE_VIDEO:
      return DecryptVideoMessage(msg);
    case ostrel::yorb::CONTENT_TYPE_GEO:
      return DecryptGeoMessage(msg);
    case ostrel::yorb::CONTENT_TYPE_STRUCT:
      return DecryptStructMessage(msg);
    case ostrel::yorb::CONTENT_TYPE_CUSTOM:
      return DecryptCustomMessage(msg);
    default:
      return false;
  }
}

// Encrypts a copy of `prepared` and answers the engine. A message that did not encrypt leaves as prepared
// (a bound handler's work included), unless encryption is in force for the user and the message is one that
// must not travel in the clear: then the send fails.
void EncryptAndFinish(const std::shared_ptr<OVXMsgHookPreSendMsgListener>& listener, const OVXMessage& prepared) {
  OVXMsgHookPreSendMsgResult result;
  OVXMessage working = prepared;
  if (EncryptByType(working)) {
    TrackEncryptedUpload(working);
    result.msg = working;
  } else if (is_crypto_activated() && EncryptionRequired(prepared)) {
    LOG(ERROR) << "PreSendMessage encryption failed, the message is not sent";
    listener->OnFailure(ostrel::yorb::MakeOVXError(ostrel::yorb::OVX_ERR_DOMAIN_CLIENT, -1, "encrypt message failed"));
    return;
  } else {
    result.msg = prepared;
  }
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
      OVXMessage for_handler = msg;
      // The handler may finish later, on a thread of its own.
      handler(for_handler, [listener](OVXMessage& finished) { EncryptAndFinish(listener, finished); });
    });
    return;
  }
  CefPostTask(TID_FILE_BACKGROUND, [msg, listener] {
    listener->OnStart();
    listener->OnProgress(0.0);
    EncryptAndFinish(listener, msg);
  });
}

std::vector<OVXMessage> IMMessageHook::PreReceiveMessage(const std::vector<OVXMessage>& sur_msg) {
  std::vector<OVXMessage> msgs;
  for (const OVXMessage& received : sur_msg) {
    OVXMessage copy = received;
    // The engine's thread serves every IM call of the user: it never waits for a file server. The engine keeps
    // the message as it is until its media has come; then it is announced as refreshed, unless it was recalled.
    if (!MediaAtHand(copy)) {
      DecryptMediaMessageLater(copy, [copy](const OVXMessage& ready, bool ok) {
        if (ok)
          IMMessage::Instance().OnMediaFetched(copy, ready);
      });
      continue;
    }
    if (DecryptByType(copy))
      msgs.push_back(copy);
  }
  return msgs;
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
