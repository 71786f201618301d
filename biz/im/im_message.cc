// The facade's lifecycle, its eight registries with their dispatchers, the helpers of the send paths and the
// common frame of the operations.
#include "biz/im/im_message.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>

#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/error_result.h"
#include "biz/contact/current_user.h"
#include "biz/im/im_conversation_result.h"
#include "biz/im/im_encrypt.h"
#include "biz/im/im_message_listener.h"
#include "biz/im/im_service.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/os_shell.h"
#include "utility/thread_post.h"

namespace biz {

using ostrel::yorb::OVXError;
using ostrel::yorb::OVXMessage;
using ostrel::yorb::OVXMsgService;

namespace {

// Recalls of a session far above what comes while media is fetched.
constexpr size_t kRecallsRemembered = 4096;

// The files a message's media is in.
std::vector<std::string> MediaPathsOf(const OVXMessage& msg) {
  // Only the part of the content that matches content_type is read; a kind not listed here gives
  // an empty list.
  const ostrel::yorb::OVXMsgContent& content = msg.content;
  std::vector<std::string> paths;
  switch (content.content_type) {
    case ostrel::yorb::CONTENT_TYPE_IMAGE:
      paths = {content.image_content.local_path};
      break;
    case ostrel::yorb::CONTENT_TYPE_AUDIO:
      paths = {content.audio_content.local_path};
      break;
    case ostrel::yorb::CONTENT_TYPE_VIDEO:
      paths = {content.video_content.local_path, content.video_content.cover_local_path};
      break;
    default:
      break;
  }
  // Drops empty paths, so that the result names real entries only: a video with no clip path and
  // the cover "/m/c.jpg" gives just "/m/c.jpg".
  paths.erase(std::remove(paths.begin(), paths.end(), std::string()), paths.end());
  return paths;
}

}  // namespace

const char IMMessage::kXpnPushTemplateId[] = "szcdyiomzu780";

// Both listeners are made once and kept as members, because UnInitialize has to hand the engine
// the same pointers that Initialize registered.
IMMessage::IMMessage()
    : message_listener_(std::make_shared<IMMessageListener>()),
      message_change_listener_(std::make_shared<IMMessageChangeListener>()) {}

IMMessage::~IMMessage() = default;

void IMMessage::Initialize() {
  // The facade lives until exit.
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::Initialize, &IMMessage::Instance()))
    return;
  LOG(INFO) << "IMMessage::Initialize()";
  // The flag is read and written on the file-background thread only, so it needs no lock. It keeps
  // a repeated call from registering the listeners a second time.
  if (initialize_)
    return;
  std::shared_ptr<ostrel::yorb::OVXMediaService> media = IMService::Instance().GetOVXMediaService();
  std::shared_ptr<OVXMsgService> msg = IMService::Instance().GetOVXMsgService();
  {
    // The lock covers just the two assignments; the engine calls before and after it run unlocked.
    // Storing the services before the listeners are added means that code set off by a first event
    // already finds them.
    std::lock_guard<std::mutex> lock(services_lock_);
    media_service_ = media;
    msg_service_ = msg;
  }
  if (msg) {
    msg->AddMsgListener(message_listener_);
    msg->AddMsgChangeListener(message_change_listener_);
  }
  initialize_ = true;
}

void IMMessage::UnInitialize() {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::UnInitialize, &IMMessage::Instance()))
    return;
  // Takes its own reference through the accessor, which locks and unlocks services_lock_. The
  // mutex is not recursive, so this has to come before the lock taken further down.
  std::shared_ptr<OVXMsgService> msg = msg_service();
  if (msg) {
    msg->RemoveMsgListener(message_listener_);
    msg->RemoveMsgChangeListener(message_change_listener_);
  }
  // Lets the next Initialize fetch the services anew and register the listeners again, as after
  // another sign-in.
  initialize_ = false;
  // The services hold the user's engine session, which must not outlive the sign-out.
  std::lock_guard<std::mutex> lock(services_lock_);
  media_service_.reset();
  msg_service_.reset();
}

// One token files a caller in all eight registries, which is what lets RemoveMsgCallback clear it
// with that token alone. The eight additions are separate steps: an event dispatched between them
// can reach the callbacks added so far and miss the rest.
void IMMessage::AddMsgCallback(uint64_t token, IMMessageCallback msg_add_callback,
                               IMMessageCallback msg_update_callback, IMMessageCallback msg_send_status_callback,
                               IMMessageCallback msg_user_extention_change_callback,
                               IMMessageCallback msg_unread_count_callback, IMMessageCallback msg_read_status_callback,
                               IMMessageCallback msg_recall_callback, IMMessageDeleteCallback msg_delete_callback) {
  msg_add_callback_.Add(token, std::move(msg_add_callback));
  msg_update_callback_.Add(token, std::move(msg_update_callback));
  msg_send_status_callback_.Add(token, std::move(msg_send_status_callback));
  msg_user_extention_change_callback_.Add(token, std::move(msg_user_extention_change_callback));
  msg_unread_count_callback_.Add(token, std::move(msg_unread_count_callback));
  msg_read_status_callback_.Add(token, std::move(msg_read_status_callback));
  msg_recall_callback_.Add(token, std::move(msg_recall_callback));
  msg_delete_callback_.Add(token, std::move(msg_delete_callback));
}

void IMMessage::RemoveMsgCallback(uint64_t token) {
  msg_add_callback_.Remove(token);
  msg_update_callback_.Remove(token);
  msg_send_status_callback_.Remove(token);
  msg_user_extention_change_callback_.Remove(token);
  msg_unread_count_callback_.Remove(token);
  msg_read_status_callback_.Remove(token);
  msg_recall_callback_.Remove(token);
  msg_delete_callback_.Remove(token);
}

void IMMessage::OnMessageAdd(const OVXMessage& msg) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::OnMessageAdd, &IMMessage::Instance(), msg))
    return;
  msg_add_callback_.Dispatch(msg);
}

void IMMessage::OnMessageRefresh(const OVXMessage& msg) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::OnMessageRefresh, &IMMessage::Instance(), msg))
    return;
  msg_update_callback_.Dispatch(msg);
}

void IMMessage::OnMessageUnreadCountChanged(const OVXMessage& msg) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::OnMessageUnreadCountChanged, &IMMessage::Instance(), msg))
    return;
  std::cout << "IMMessage::OnMsgUnreadCountChanged " << std::endl;
  msg_unread_count_callback_.Dispatch(msg);
}

void IMMessage::OnMessageUserExtentionChanged(const OVXMessage& msg) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::OnMessageUserExtentionChanged, &IMMessage::Instance(),
                            msg))
    return;
  msg_user_extention_change_callback_.Dispatch(msg);
}

// Unlike the other dispatchers, this one changes what it passes on: it works on a copy, since msg
// is const and OpenSealedTexts edits its argument in place.
void IMMessage::OnMessageSendStatusChange(const OVXMessage& msg) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::OnMessageSendStatusChange, &IMMessage::Instance(), msg))
    return;
  // The engine reports the sender's own message as it left: sealed.
  OVXMessage shown = msg;
  OpenSealedTexts(shown);
  msg_send_status_callback_.Dispatch(shown);
}

void IMMessage::OnMessageReadStatusChange(const OVXMessage& msg) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::OnMessageReadStatusChange, &IMMessage::Instance(), msg))
    return;
  msg_read_status_callback_.Dispatch(msg);
}

void IMMessage::OnMessageRecall(const OVXMessage& msg) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::OnMessageRecall, &IMMessage::Instance(), msg))
    return;
  // The conversation is part of the key, so the same message id in two conversations counts as two
  // recalls: "c1/m7" and "c2/m7".
  const std::string key = msg.cid + "/" + msg.mid;
  // A repeated recall finds its key in the set and is not queued again, so the set and the deque
  // hold the same keys. It keeps its old place in the order, yet is still dispatched below.
  if (recalled_.insert(key).second) {
    recalled_order_.push_back(key);
    // With 4096 keys held, one more makes 4097 and the oldest leaves both containers, back to
    // 4096. The set is erased first, because front() is gone after the pop.
    if (recalled_order_.size() > kRecallsRemembered) {
      recalled_.erase(recalled_order_.front());
      recalled_order_.pop_front();
    }
  }
  msg_recall_callback_.Dispatch(msg);
}

void IMMessage::OnMediaFetched(const OVXMessage& before, const OVXMessage& fetched) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::OnMediaFetched, &IMMessage::Instance(), before, fetched))
    return;
  // Recalls are recorded on this same thread, so the two cannot interleave: either the recall came
  // first and the update is withheld, or the update goes out and the recall follows it.
  // OnMediaFetched must build the key exactly as OnMessageRecall does.
  if (!recalled_.count(fetched.cid + "/" + fetched.mid)) {
    msg_update_callback_.Dispatch(fetched);
    return;
  }
  // Its sender took it back while it came: nothing of it is shown or kept.
  const std::vector<std::string> had = MediaPathsOf(before);
  for (const std::string& path : MediaPathsOf(fetched)) {
    // Files the message already had before the fetch are left alone. With "/m/c.jpg" before and
    // "/m/v.mp4", "/m/c.jpg" after, only "/m/v.mp4" is removed.
    if (std::find(had.begin(), had.end(), path) == had.end())
      unlink(path.c_str());
  }
}

void IMMessage::OnMessageDelete(const std::string& cid, const std::string& uid, const std::string& mid) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::OnMessageDelete, &IMMessage::Instance(), cid, uid, mid))
    return;
  msg_delete_callback_.Dispatch(cid, uid, mid);
}

ostrel::yorb::OVXMsgXpnPush IMMessage::BuildXpnPushParam() {
  ostrel::yorb::OVXMsgXpnPush push;
  push.template_id = kXpnPushTemplateId;
  push.sender_nick = CurrentUser::GetNick();
  return push;
}

std::string IMMessage::TransImagePath(const std::string& path) {
  // The clock reading in nanoseconds becomes the file name, for example 1700000000123456789.jpg.
  // The extension is .jpg whatever the source's was.
  const int64_t now_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::string dest =
      AppContext::Instance().app_current_user_data_path().AsUTF8Unsafe() + "/" + std::to_string(now_ns) + ".jpg";
  utility::OsShell::ShellCopyFile(path, dest);
  return dest;
}

// Returns a reference of the caller's own, so a service in use stays alive even if UnInitialize
// resets the member meanwhile.
std::shared_ptr<OVXMsgService> IMMessage::msg_service() {
  std::lock_guard<std::mutex> lock(services_lock_);
  return msg_service_;
}

std::shared_ptr<ostrel::yorb::OVXMediaService> IMMessage::media_service() {
  std::lock_guard<std::mutex> lock(services_lock_);
  return media_service_;
}

// A null result means that the failure has already been answered: the caller just returns, and
// must not call onFailure again.
std::shared_ptr<OVXMsgService> IMMessage::MsgServiceOrFail(const FailureCallback& onFailure) {
  std::shared_ptr<OVXMsgService> service = msg_service();
  if (!service) {
    LOG(ERROR) << "msg service is nullptr";
    AnswerServiceMissing(onFailure);
  }
  return service;
}

ostrel::yorb::OVXFailureCallback IMMessage::FailureWrapper(const std::string& prefix,
                                                           const FailureCallback& onFailure) {
  // Prefix and callback are captured by value, because the engine runs this after the operation
  // that built it has returned.
  return [prefix, onFailure](const OVXError& error) {
    // The prefix governs the log line alone; the caller is answered with or without it.
    if (!prefix.empty())
      LOG(ERROR) << prefix << " code:" << error.code << " reason:" << error.reason;
    if (onFailure)
      onFailure(ErrorResult(error));
  };
}

ostrel::yorb::OVXMessageCallback IMMessage::SentSuccess(const MessageCallback& onSuccess) {
  return [onSuccess](const OVXMessage& sent) {
    // Without a callback nobody would see the text, so the copy and the opening of it are skipped.
    if (!onSuccess)
      return;
    OVXMessage shown = sent;
    OpenSealedTexts(shown);
    onSuccess(shown);
  };
}

}  // namespace biz
