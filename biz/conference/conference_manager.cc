#include "biz/conference/conference_manager.h"

#include <utility>

#include "base/logging.h"

namespace biz {

namespace {

const char kTypeVideoConference[] = "video_conf";
const char kTypeVoipCalling[] = "voip_calling";

}  // namespace

ConferenceManager::ConferenceManager() = default;
ConferenceManager::~ConferenceManager() = default;

void ConferenceManager::SetNotifyCallback(NotifyCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  notify_callback_ = std::move(callback);
}

void ConferenceManager::SetCancelCallback(CancelCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  cancel_callback_ = std::move(callback);
}

void ConferenceManager::setPrepareMeetingCode(const std::string& meeting_code, bool is_prepare) {
  std::lock_guard<std::mutex> lock(mutex_);
  prepare_meeting_code_ = meeting_code;
  is_prepare_meeting_ = is_prepare;
}

bool ConferenceManager::isPrepareMeeting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return is_prepare_meeting_;
}

std::string ConferenceManager::getPrepareMeetingCode() {
  std::lock_guard<std::mutex> lock(mutex_);
  return prepare_meeting_code_;
}

void ConferenceManager::onNotifyVideoConference(const std::string& meeting_code, int64_t inviter_id) {
  LOG(INFO) << "onNotifyVideoConference, inviter: " << inviter_id;
  Notify(kTypeVideoConference, std::string(), meeting_code, inviter_id, std::string());
}

void ConferenceManager::onNotifyVoipCalling(const std::string& meeting_code, int64_t inviter_id, bool is_video,
                                            const std::string& text) {
  LOG(INFO) << "onNotifyVoipCalling, inviter: " << inviter_id << ", video: " << is_video;
  Notify(kTypeVoipCalling, is_video ? "video" : "audio", meeting_code, inviter_id, text);
}

void ConferenceManager::onCancelVideoConference(const std::string& meeting_code) {
  Cancel(kTypeVideoConference, meeting_code);
}

void ConferenceManager::onCancelVoipCalling(const std::string& meeting_code) {
  Cancel(kTypeVoipCalling, meeting_code);
}

void ConferenceManager::Notify(const std::string& type, const std::string& media, const std::string& meeting_code,
                               int64_t inviter_id, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (cancelled_meetings_.count(meeting_code) || !notify_callback_)
    return;
  notify_callback_(type, media, meeting_code, inviter_id, text);
}

void ConferenceManager::Cancel(const std::string& type, const std::string& meeting_code) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (cancel_callback_)
    cancel_callback_(type, meeting_code);
  else
    cancelled_meetings_.insert(meeting_code);
}

}  // namespace biz
