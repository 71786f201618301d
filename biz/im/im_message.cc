#include "biz/im/im_message.h"

#include "base/logging.h"
#include "biz/im/im_message_listener.h"
#include "biz/im/im_service.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/thread_post.h"

namespace biz {

IMMessage::IMMessage()
    : message_listener_(std::make_shared<IMMessageListener>()),
      message_change_listener_(std::make_shared<IMMessageChangeListener>()) {}

IMMessage::~IMMessage() = default;

void IMMessage::Initialize() {
  // The facade lives until exit.
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::Initialize, &IMMessage::Instance()))
    return;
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
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::UnInitialize, &IMMessage::Instance()))
    return;
  if (msg_service_) {
    msg_service_->RemoveMsgListener(message_listener_);
    msg_service_->RemoveMsgChangeListener(message_change_listener_);
  }
  initialize_ = false;
}

}  // namespace biz
