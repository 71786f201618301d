// The invitations of the meeting pushes: a conference invitation ("video") and an incoming call ("call").
#ifndef BIZ_IM_IM_SYNC_MEETING_H_
#define BIZ_IM_IM_SYNC_MEETING_H_

#include <string>

namespace biz {

struct VideoConferenceNorify {
  std::string meetingId;
  std::string remindMsg;
  std::string senderName;
  std::string senderOrg;
  std::string senderTitle;
  std::string senderUid;  // decimal text
  std::string windowId;
  std::string senderHeadMediaId;
};

struct VideoConferenceNotify : VideoConferenceNorify {
  std::string meetingType;  // "voiceCall" or "videoCall"
};

}  // namespace biz

#endif  // BIZ_IM_IM_SYNC_MEETING_H_
