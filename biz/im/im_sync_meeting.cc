#include "biz/im/im_sync_meeting.h"

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/conference/conference_manager.h"
#include "biz/im/im_sync_service.h"
#include "rapidjson/document.h"
#include "utility/json_members.h"
#include "utility/json_parse.h"

namespace biz {

namespace {

// Each field takes its key's value only when that is a text; a payload that is no object leaves all empty.
void ReadInvitation(const rapidjson::Value& doc, VideoConferenceNorify& to) {
  if (!doc.IsObject())
    return;
  utility::CopyJsonString(doc, "meetingId", to.meetingId);
  utility::CopyJsonString(doc, "remindMsg", to.remindMsg);
  utility::CopyJsonString(doc, "senderName", to.senderName);
  utility::CopyJsonString(doc, "senderOrg", to.senderOrg);
  utility::CopyJsonString(doc, "senderTitle", to.senderTitle);
  utility::CopyJsonString(doc, "senderUid", to.senderUid);
  utility::CopyJsonString(doc, "windowId", to.windowId);
  utility::CopyJsonString(doc, "senderHeadMediaId", to.senderHeadMediaId);
}

// The leading decimal number of the inviter's id; 0 when there is none.
int64_t InviterId(const std::string& uid) {
  int64_t id = 0;
  base::StringToInt64(uid, &id);
  return id;
}

bool Parse(const std::string& payload, rapidjson::Document& doc) {
  return utility::ParseJson(payload, doc) == utility::JsonParseResult::kOk;
}

// The member's text, when the document is an object holding one under `key`.
bool TextMember(const rapidjson::Document& doc, const char* key, std::string& text) {
  return doc.IsObject() && utility::CopyJsonString(doc, key, text);
}

}  // namespace

void IMSyncPackageDataHandler::OnReceiveNotifyVideo(const std::string& payload) {
  LOG(INFO) << "OnReceiveNotifyVideo: " << payload.size() << " bytes";
  rapidjson::Document doc;
  if (!Parse(payload, doc))
    return;
  VideoConferenceNorify invitation;
  ReadInvitation(doc, invitation);
  ConferenceManager::Instance().onNotifyVideoConference(invitation.meetingId, InviterId(invitation.senderUid));
}

void IMSyncPackageDataHandler::OnReceiveNotifyVoipCalling(const std::string& payload) {
  LOG(INFO) << "OnReceiveNotifyVoipCalling: " << payload.size() << " bytes";
  rapidjson::Document doc;
  if (!Parse(payload, doc))
    return;
  VideoConferenceNotify call;
  ReadInvitation(doc, call);
  TextMember(doc, "meetingType", call.meetingType);
  if (call.meetingType != "voiceCall" && call.meetingType != "videoCall")
    return;
  ConferenceManager::Instance().onNotifyVoipCalling(call.meetingId, InviterId(call.senderUid),
                                                    call.meetingType == "videoCall", call.remindMsg);
}

void IMSyncPackageDataHandler::OnReceiveNotifyCancelVideo(std::string& payload) {
  LOG(INFO) << "OnReceiveNotifyCancelVideo: " << payload.size() << " bytes";
  rapidjson::Document doc;
  std::string meeting_id;
  if (!Parse(payload, doc) || !TextMember(doc, "meetingId", meeting_id))
    return;
  ConferenceManager::Instance().onCancelVideoConference(meeting_id);
}

void IMSyncPackageDataHandler::OnReceiveNotifyBannerMeetingList(const std::string& payload) {
  LOG(INFO) << "OnReceiveNotifyBannerMeetingList: " << payload.size() << " bytes";
  rapidjson::Document doc;
  std::string status;
  if (!Parse(payload, doc) || !TextMember(doc, "meetingStatus", status))
    return;
  std::string meeting_code;
  if (status == "end" && TextMember(doc, "meetingCode", meeting_code))
    ConferenceManager::Instance().onCancelVoipCalling(meeting_code);
}

}  // namespace biz
