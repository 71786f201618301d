// The meeting calls the client is told of (conference invitations, incoming voice and video calls, their
// cancellations), handed to the callbacks the conference screens register, and where the user stands: the
// meeting being prepared and the meeting the user is in. A cancellation that no prepare dialog shows is
// remembered for a while (bounded in number and age), so that an invitation arriving after its own cancellation
// is dropped while a later invitation to the same meeting still arrives.
#ifndef BIZ_CONFERENCE_CONFERENCE_MANAGER_H_
#define BIZ_CONFERENCE_CONFERENCE_MANAGER_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>

#include "utility/singleton.h"

namespace biz {

// type "video_conf" or "voip_calling"; subtype "video" or "audio" for a call, else empty.
using NotifyVideoConferenceCB =
    std::function<void(const std::string& type, const std::string& subtype, const std::string& meeting_code,
                       int64_t inviter_id, const std::string& remind_msg)>;
using CancelideoConferenceCB =
    std::function<void(const std::string& type, const std::string& subtype, const std::string& meeting_code)>;

// Every operation holds the one recursive mutex until it returns, also while a callback runs: a callback may
// call back into the manager on its thread, and must only copy its arguments and post onward.
class ConferenceManager : public utility::Singleton<ConferenceManager> {
 public:
  void setInMeetingCode(const std::string& meeting_code);
  std::string getInMeetingCode();

  // The meeting the prepare dialog shows, and whether it is up; set together.
  void setPrepareMeetingCode(const std::string& meeting_code, bool is_prepare);
  bool isPrepareMeeting();
  std::string getPrepareMeetingCode();

  // True when `meeting_code` was cancelled unseen and not too long ago; consumes that one cancellation.
  bool isMeetingCanceled(const std::string& meeting_code);

  // How long, and how many, unseen cancellations are remembered.
  static constexpr std::chrono::seconds kCancellationLife{120};
  static constexpr size_t kMaxCancellations = 64;
  // Tests set the clock the ages are read from; an empty one restores the steady clock.
  void setClockForTesting(std::function<std::chrono::steady_clock::time_point()> now);

  // One slot each: the last registration wins.
  void registerNotifyCallBack(NotifyVideoConferenceCB callback);
  void registerCancelCallBack(CancelideoConferenceCB callback);

  // Pushes, on the business thread.
  void onNotifyVideoConference(const std::string& meeting_code, int64_t inviter_id);
  void onNotifyVoipCalling(const std::string& meeting_code, int64_t inviter_id, bool is_video,
                           const std::string& remind_msg);
  void onCancelVideoConference(const std::string& meeting_code);
  void onCancelVoipCalling(const std::string& meeting_code);

 private:
  friend class utility::Singleton<ConferenceManager>;
  ConferenceManager();
  ~ConferenceManager();

  void Notify(const std::string& type, const std::string& subtype, const std::string& meeting_code, int64_t inviter_id,
              const std::string& remind_msg);
  void Cancel(const std::string& type, const std::string& meeting_code);
  // Holding mutex_: forgets the cancellations older than their life.
  void ForgetOldCancellations();
  std::chrono::steady_clock::time_point Now() const;

  struct Cancellation {
    std::string meeting_code;
    std::chrono::steady_clock::time_point at;
  };

  std::string in_meeting_code_;
  bool is_prepare_meeting_ = false;
  std::string prepare_meeting_code_;
  std::list<Cancellation> cancel_meetings_;  // in arrival order; a code may stand more than once
  std::function<std::chrono::steady_clock::time_point()> clock_;
  std::recursive_mutex mutex_;  // guards everything here
  NotifyVideoConferenceCB notify_call_back_;
  CancelideoConferenceCB cancel_call_back_;
};

}  // namespace biz

#endif  // BIZ_CONFERENCE_CONFERENCE_MANAGER_H_
