/*
 * Pairs cancellations with invitations by meeting code. The push handlers end in Notify or Cancel,
 * adding only the type, subtype and reminder texts. Cancel either runs the cancel callback or
 * appends to cancel_meetings_; Notify asks isMeetingCanceled, which drops expired entries and uses
 * up one match, before it runs the notify callback.
 */
#include "biz/conference/conference_manager.h"

#include <algorithm>
#include <utility>

#include "base/logging.h"

namespace biz {

namespace {

const char kTypeVideoConference[] = "video_conf";
const char kTypeVoipCalling[] = "voip_calling";

}  // namespace

ConferenceManager::ConferenceManager() = default;
ConferenceManager::~ConferenceManager() = default;

void ConferenceManager::setInMeetingCode(const std::string& meeting_code) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  in_meeting_code_ = meeting_code;
}

std::string ConferenceManager::getInMeetingCode() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The copy is made while the lock is held, so a later set cannot change the caller's string.
  return in_meeting_code_;
}

void ConferenceManager::setPrepareMeetingCode(const std::string& meeting_code, bool is_prepare) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Cancel compares against this code alone and does not read the flag, so a code left here keeps
  // claiming its cancellations even when is_prepare is false.
  prepare_meeting_code_ = meeting_code;
  is_prepare_meeting_ = is_prepare;
}

bool ConferenceManager::isPrepareMeeting() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return is_prepare_meeting_;
}

std::string ConferenceManager::getPrepareMeetingCode() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return prepare_meeting_code_;
}

bool ConferenceManager::isMeetingCanceled(const std::string& meeting_code) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Expired entries go before the search, so a stale cancellation cannot swallow a fresh
  // invitation.
  ForgetOldCancellations();
  // Finds the oldest match only. A code stored twice drops two invitations, and the third gets
  // through.
  auto it = std::find_if(cancel_meetings_.begin(), cancel_meetings_.end(),
                         [&meeting_code](const Cancellation& c) { return c.meeting_code == meeting_code; });
  if (it == cancel_meetings_.end()) {
    LOG(ERROR) << "isMeetingCanceled return false";
    return false;
  }
  cancel_meetings_.erase(it);
  return true;
}

void ConferenceManager::registerNotifyCallBack(NotifyVideoConferenceCB callback) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // An empty function switches notifications off, since Notify tests the slot before calling it.
  notify_call_back_ = std::move(callback);
}

void ConferenceManager::registerCancelCallBack(CancelideoConferenceCB callback) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  cancel_call_back_ = std::move(callback);
}

void ConferenceManager::onNotifyVideoConference(const std::string& meeting_code, int64_t inviter_id) {
  LOG(INFO) << "onNotifyVideoConference meeting_code " << meeting_code << ", inviter_id " << inviter_id;
  Notify(kTypeVideoConference, std::string(), meeting_code, inviter_id, std::string());
}

void ConferenceManager::onNotifyVoipCalling(const std::string& meeting_code, int64_t inviter_id, bool is_video,
                                            const std::string& remind_msg) {
  LOG(INFO) << "onNotifyVoipCalling meeting_code " << meeting_code << ", inviter_id " << inviter_id << ", is_video "
            << (is_video ? 1 : 0);
  Notify(kTypeVoipCalling, is_video ? "video" : "audio", meeting_code, inviter_id, remind_msg);
}

void ConferenceManager::onCancelVideoConference(const std::string& meeting_code) {
  LOG(INFO) << "onCancelVideoConference meeting_code " << meeting_code;
  Cancel(kTypeVideoConference, meeting_code);
}

void ConferenceManager::onCancelVoipCalling(const std::string& meeting_code) {
  LOG(INFO) << "onCancelVoipCalling meeting_code " << meeting_code;
  Cancel(kTypeVoipCalling, meeting_code);
}

void ConferenceManager::Notify(const std::string& type, const std::string& subtype, const std::string& meeting_code,
                               int64_t inviter_id, const std::string& remind_msg) {
  // isMeetingCanceled locks again on this thread, which needs the recursive mutex. Holding it
  // throughout keeps a cancellation on another thread from slipping in between the check and the
  // callback.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Checked first, so a remembered cancellation is consumed even with nobody listening.
  if (isMeetingCanceled(meeting_code) || !notify_call_back_)
    return;
  notify_call_back_(type, subtype, meeting_code, inviter_id, remind_msg);
}

void ConferenceManager::Cancel(const std::string& type, const std::string& meeting_code) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Only the dialog's own meeting is hidden; any other cancellation waits for its invitation.
  if (meeting_code == prepare_meeting_code_ && cancel_call_back_) {
    cancel_call_back_(type, std::string(), meeting_code);
    return;
  }
  ForgetOldCancellations();
  // Pushes decide how many arrive: the oldest goes first.
  if (cancel_meetings_.size() >= kMaxCancellations)
    cancel_meetings_.pop_front();
  // The age counts from arrival here. With 64 entries held, the 65th has just pushed out the
  // first.
  cancel_meetings_.push_back({meeting_code, Now()});
}

void ConferenceManager::setClockForTesting(std::function<std::chrono::steady_clock::time_point()> now) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  clock_ = std::move(now);
}

void ConferenceManager::ForgetOldCancellations() {
  const std::chrono::steady_clock::time_point now = Now();
  // The comparison is strict: an entry exactly 120 seconds old still counts, one of 121 seconds is
  // gone.
  cancel_meetings_.remove_if([now](const Cancellation& c) { return now - c.at > kCancellationLife; });
}

// Call with mutex_ held, because clock_ is replaced under it. Changes to the system's wall clock
// do not affect the steady clock's ages.
std::chrono::steady_clock::time_point ConferenceManager::Now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

}  // namespace biz
