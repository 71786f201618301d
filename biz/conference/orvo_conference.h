// The conference calls of the gateway. Each call becomes a token task on the token queue, which supplies the
// access token and refreshes it when needed; replies and reply-level failures arrive on the file-background
// thread, transfer failures on the HTTP worker thread. Callers that touch views post onward themselves.
#ifndef BIZ_CONFERENCE_ORVO_CONFERENCE_H_
#define BIZ_CONFERENCE_ORVO_CONFERENCE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "biz/biz_others/error_result.h"
#include "utility/singleton.h"

namespace biz {

class OrvoConference : public utility::Singleton<OrvoConference> {
 public:
  enum Language : uint32_t { EN_US = 0, ZH_CN = 1 };

  // The meeting window's settings; of the reply only the meeting code.
  struct KELUSDKGuiConfig {
    std::string app_logo;
    std::string app_window_text;
    std::string logo_banner;
    std::string meeting_topic;
    std::string meeting_time;
    std::string meeting_code;
    std::string meeting_url;
    std::string config_path;
    Language language = EN_US;  // ZH_CN once a reply's data object was read
    bool hasQApplication = false;
    bool invite_member = false;
    bool chat_enable = true;
  };

  struct KELUSDKMeetingConfig {
    std::string client_appid;
    std::string sls_info;
    std::string meeting_uuid;
    std::string member_uuid;
    std::string meeting_token;
    std::string meeting_domain;
    std::string user_id;
    bool audio_only = false;
    bool mute_audio = false;
    bool speaker_enabled = true;
    bool mute_video = false;
  };

  struct VideoConfMeetingInfo {
    int64_t meeting_id = 0;
    std::string meeting_uuid;
    std::string meeting_code;
    std::string meeting_status;
  };

  struct VideoConfMeetingListNode {
    int64_t meeting_id = 0;
    std::string meeting_uuid;
    std::string meeting_code;
    std::string avatar;
    std::string user_name;
    std::string title;
    std::string join_type;
    int64_t create_time = 0;
    std::string meeting_status;
    int32_t online_member_num = 0;
    bool has_joined = false;
  };

  struct VideoConfMeetingList {
    std::vector<VideoConfMeetingListNode> list;
    int32_t page_size = 0;
    int32_t current_page = 0;
    int32_t total_count = 0;
  };

  struct VideoConfMemberListNode {
    int64_t member_id = 0;
    int64_t user_id = 0;
    std::string avatar;
    std::string user_name;
    std::string org_info;
    std::string accept_status;
    int64_t start_call_time = 0;   // seconds, on the local clock
    int64_t call_expire_time = 0;  // seconds, on the local clock
    std::string member_uuid;
  };

  struct VideoConfMemberList {
    std::vector<VideoConfMemberListNode> members;
  };

  using FailureCallback = std::function<void(const ErrorResult&)>;
  using MeetingConfigCallback = std::function<void(KELUSDKGuiConfig&, KELUSDKMeetingConfig&)>;
  using TicketCallback = std::function<void(const std::string& ticket)>;
  using AuthCodeCallback = std::function<void(const std::string& auth_code, int expires_in)>;
  using DoneCallback = std::function<void()>;
  using MeetingListCallback = std::function<void(const VideoConfMeetingList&)>;
  using MeetingInfoCallback = std::function<void(const VideoConfMeetingInfo&)>;
  using MemberListCallback = std::function<void(const VideoConfMemberList&)>;

  // Any thread. The failure callback must be callable, and so must the success callback but InviteMeeting's.
  void CreateMeeting(const std::string& meeting_name, const std::string& members, MeetingConfigCallback onSuccess,
                     FailureCallback onFailure);
  void JoinMeeting(const std::string& meeting_code, const std::string& force, MeetingConfigCallback onSuccess,
                   FailureCallback onFailure);
  // The first argument of these two is not sent; GetAuthCode sends an empty "corpid" and no device fields.
  void GetMeetingTicket(const std::string& meeting_code, TicketCallback onSuccess, FailureCallback onFailure);
  void GetAuthCode(const std::string& meeting_code, AuthCodeCallback onSuccess, FailureCallback onFailure);
  void InviteMeeting(const std::string& meeting_code, const std::string& members, DoneCallback onSuccess,
                     FailureCallback onFailure);
  // Posts to "/gov/meeting/departMeeting", beside the other meeting endpoints.
  void DepartMeeting(const std::string& meeting_uuid, DoneCallback onSuccess, FailureCallback onFailure);
  void FinishMeeting(const std::string& meeting_uuid, DoneCallback onSuccess, FailureCallback onFailure);
  void MeetingList(const std::string& current_page, const std::string& page_size, MeetingListCallback onSuccess,
                   FailureCallback onFailure);
  void MeetingInfo(const std::string& meeting_code, MeetingInfoCallback onSuccess, FailureCallback onFailure);
  void MemberList(const std::string& meeting_code, MemberListCallback onSuccess, FailureCallback onFailure);
  void JoinSuccess(const std::string& meeting_code, DoneCallback onSuccess, FailureCallback onFailure);
  void RemoveMember(const std::string& meeting_code, int64_t user_id, DoneCallback onSuccess,
                    FailureCallback onFailure);
  void RefuseMeeting(const std::string& meeting_code, DoneCallback onSuccess, FailureCallback onFailure);

 private:
  friend class utility::Singleton<OrvoConference>;
  OrvoConference() = default;
  ~OrvoConference() = default;
};

}  // namespace biz

#endif  // BIZ_CONFERENCE_ORVO_CONFERENCE_H_
