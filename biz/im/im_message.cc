#include "biz/im/im_message.h"

#include "base/logging.h"
#include "biz/im/im_message_listener.h"
#include "biz/im/im_service.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace biz {

IMMessage::IMMessage()
    : message_listener_(std::make_shared<IMMessageListener>()),
      message_change_listener_(std::make_shared<IMMessageChangeListener>()) {}

IMMessage::~IMMessage() = default;

void IMMessage::Initialize() {
  if (!CefCurrentlyOn(TID_FILE_BACKGROUND)) {
    // The facade lives until exit.
    CefPostTask(TID_FILE_BACKGROUND, [] { IMMessage::Instance().Initialize(); });
    return;
  }
  LOG(INFO) << "IMMessage::Initialize()";
  if (initialize_)
    return;
  media_service_ = IMService::Instance().GetOVXMediaService();
  msg_service_ = IMService::Instance().GetOVXMsgService();
  if (msg_service_) {
    msg_service_->AddMsgListener(message_listener_);
    msg_service_->AddMsgChangeListener(message_change_listener_);
  }
  initialize_ = true;
}

void IMMessage::UnInitialize() {
  if (!CefCurrentlyOn(TID_FILE_BACKGROUND)) {
    CefPostTask(TID_FILE_BACKGROUND, [] { IMMessage::Instance().UnInitialize(); });
    return;
  }
  if (msg_service_) {
    msg_service_->RemoveMsgListener(message_listener_);
    msg_service_->RemoveMsgChangeListener(message_change_listener_);
  }
  initialize_ = false;
}

}  // namespace biz
