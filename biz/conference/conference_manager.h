// The meeting calls the client is told of (conference invitations, incoming voice and video calls, their
// cancellations), handed to the callbacks the conference screens register. A cancellation that arrives while
// no screen listens is remembered, so that a late invitation to that meeting is not shown.
#ifndef BIZ_CONFERENCE_CONFERENCE_MANAGER_H_
#define BIZ_CONFERENCE_CONFERENCE_MANAGER_H_

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "utility/singleton.h"

namespace biz {

class ConferenceManager : public utility::Singleton<ConferenceManager> {
 public:
  // type "video_conf" or "voip_calling"; media "video", "audio" or empty.
  using NotifyCallback =
      std::function<void(const std::string& type, const std::string& media, const std::string& meeting_code,
                         int64_t inviter_id, const std::string& text)>;
  using CancelCallback = std::function<void(const std::string& type, const std::string& meeting_code)>;

  // An empty callback stops the calls. Callbacks run under the manager's lock on the caller's thread and
  // post screen work onward themselves.
  void SetNotifyCallback(NotifyCallback callback);
  void SetCancelCallback(CancelCallback callback);

  // The meeting the prepare dialog shows, and whether it is up; set and read together.
  void setPrepareMeetingCode(const std::string& meeting_code, bool is_prepare);
  bool isPrepareMeeting();
  std::string getPrepareMeetingCode();

  void onNotifyVideoConference(const std::string& meeting_code, int64_t inviter_id);
  void onNotifyVoipCalling(const std::string& meeting_code, int64_t inviter_id, bool is_video, const std::string& text);
  void onCancelVideoConference(const std::string& meeting_code);
  void onCancelVoipCalling(const std::string& meeting_code);

 private:
  friend class utility::Singleton<ConferenceManager>;
  ConferenceManager();
  ~ConferenceManager();

  void Notify(const std::string& type, const std::string& media, const std::string& meeting_code, int64_t inviter_id,
              const std::string& text);
  void Cancel(const std::string& type, const std::string& meeting_code);

  std::mutex mutex_;  // guards everything below
  NotifyCallback notify_callback_;
  CancelCallback cancel_callback_;
  std::set<std::string> cancelled_meetings_;
  bool is_prepare_meeting_ = false;
  std::string prepare_meeting_code_;
};

}  // namespace biz

#endif  // BIZ_CONFERENCE_CONFERENCE_MANAGER_H_
