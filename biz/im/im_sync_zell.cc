#include "biz/im/im_sync_zell.h"

#include <algorithm>
#include <memory>

#include "base/base64.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/contact/zzell_status_store.h"
#include "biz/crypto/crypto_records.h"
#include "biz/crypto/crypto_service.h"
#include "biz/im/im_encrypt.h"
#include "biz/im/im_sync_records.h"
#include "biz/im/im_sync_service.h"
#include "biz/im/message_box/message_box_manager.h"
#include "rapidjson/document.h"
#include "utility/json_members.h"
#include "utility/json_parse.h"

namespace biz {

namespace {

using Value = rapidjson::Value;

std::string Localized(const char* key) {
  return I18NManager::Instance().GetLocalizedString(key);
}

void CopyInt64(const Value& object, const char* key, int64_t& to) {
  const Value* value = utility::JsonMember(object, key);
  if (value && value->IsInt64())
    to = value->GetInt64();
}

void CopyUint64(const Value& object, const char* key, uint64_t& to) {
  const Value* value = utility::JsonMember(object, key);
  if (value && value->IsUint64())
    to = value->GetUint64();
}

// "fileSize" of a video is sent as a 32-bit number.
void CopyInt32AsInt64(const Value& object, const char* key, int64_t& to) {
  int32_t value = 0;
  if (utility::CopyJsonInt(object, key, value))
    to = value;
}

// The preview text of the body, by the type it was read as.
std::string PreviewText(const CZellPayload& zell) {
  switch (zell.msgType) {
    case kZmtText:
      return zell.zmbText.text;
    case kZmtImage:
      return zell.zmbImage.text;
    case kZmtAudio:
      return zell.zmbAudio.text;
    case kZmtVideo:
      return zell.zmbVideo.text;
    case kZmtFile:
      return zell.zmbFile.text;
    default:
      return std::string();
  }
}

struct CryptoBuffer {
  ~CryptoBuffer() { crypto_buffer_free(buffer); }
  cs_buffer_* buffer = nullptr;
};

}  // namespace

CZellPayload::CZellPayload() {
  zmbAudio.text = Localized("vx_message_type_voice");
  zmbVideo.text = Localized("vx_message_type_video");
  zmbFile.text = Localized("vx_message_type_file");
  zmbImage.text = Localized("vx_message_type_picture");
}

bool CZellPayload::FromJson(std::string& json) {
  rapidjson::Document doc;
  if (utility::ParseJson(json, doc) != utility::JsonParseResult::kOk)
    return false;
  if (!doc.IsObject())
    return true;
  utility::CopyJsonString(doc, "zellId", zellId);
  CopyInt64(doc, "senderUid", senderUid);
  utility::CopyJsonString(doc, "senderName", senderName);
  if (const Value* source = utility::JsonObjectMember(doc, "source")) {
    utility::CopyJsonString(*source, "sourceId", sourceCId);
    utility::CopyJsonString(*source, "sourceName", sourceCName);
    std::string ext;
    if (utility::CopyJsonString(*source, "extJson", ext)) {
      rapidjson::Document extension;
      const Value* msg_id = utility::ParseJson(ext, extension) == utility::JsonParseResult::kOk
                                ? utility::JsonMember(extension, "msgId")
                                : nullptr;
      if (msg_id && msg_id->IsInt64())
        sourceCMid = base::NumberToString(static_cast<long long>(msg_id->GetInt64()));
      else if (msg_id && msg_id->IsString())
        sourceCMid.assign(msg_id->GetString(), msg_id->GetStringLength());
    }
  }
  if (!utility::CopyJsonString(doc, "bodyType", bodyType))
    return true;
  std::string body;
  if (!utility::CopyJsonString(doc, "content", body))
    return true;

  std::string plain;
  bool opened = false;
  if (utility::CopyJsonString(doc, "zellBodyContent", body))
    opened = DecryptZell2Content(sourceCId, body, plain);
  if (!opened && !DecryptText(sourceCId, body, plain))
    return true;

  rapidjson::Document decrypted;
  if (utility::ParseJson(plain, decrypted) != utility::JsonParseResult::kOk || !decrypted.IsObject())
    return true;
  if (bodyType == "text") {
    msgType = kZmtText;
    utility::CopyJsonString(decrypted, "text", zmbText.text);
  } else if (bodyType == "picture") {
    msgType = kZmtImage;
    utility::CopyJsonString(decrypted, "mediaId", zmbImage.mediaId);
    utility::CopyJsonInt(decrypted, "height", zmbImage.height);
    utility::CopyJsonInt(decrypted, "width", zmbImage.width);
  } else if (bodyType == "voice") {
    msgType = kZmtAudio;
    utility::CopyJsonString(decrypted, "mediaId", zmbAudio.mediaId);
    CopyInt64(decrypted, "duration", zmbAudio.duration);
  } else if (bodyType == "video") {
    msgType = kZmtVideo;
    utility::CopyJsonString(decrypted, "coverMediaId", zmbVideo.coverMediaId);
    utility::CopyJsonString(decrypted, "mediaId", zmbVideo.mediaId);
    utility::CopyJsonInt(decrypted, "height", zmbVideo.height);
    utility::CopyJsonInt(decrypted, "width", zmbVideo.width);
    CopyInt32AsInt64(decrypted, "fileSize", zmbVideo.fileSize);
    CopyInt64(decrypted, "duration", zmbVideo.duration);
  } else if (bodyType == "file") {
    msgType = kZmtFile;
    utility::CopyJsonString(decrypted, "mediaId", zmbFile.mediaId);
    CopyInt64(decrypted, "fileSize", zmbFile.fileSize);
  }
  return true;
}

// static
bool CZellPayload::DecryptText(const std::string& cid, const std::string& encrypt_text, std::string& text) {
  std::string joined = encrypt_text;
  joined.erase(std::remove_if(joined.begin(), joined.end(), [](char c) { return c == '\r' || c == '\n'; }),
               joined.end());
  std::string bytes;
  if (!base::Base64Decode(joined, &bytes) || bytes.empty()) {
    LOG(ERROR) << "base64 decode failed, source string: " << joined.size() << " bytes";
    return false;
  }
  CryptoBuffer in, out;
  in.buffer = crypto_buffer_alloc(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  const int code = decrypt_text(cid.c_str(), in.buffer, &out.buffer);
  if (code == 0 && out.buffer)
    text.assign(reinterpret_cast<const char*>(out.buffer->p_buf), out.buffer->p_size);
  else
    text = joined;
  return code == 0;
}

void IMSyncPackageDataHandler::OnReceiveZellNotifyWnd(std::string& payload) {
  if (payload.empty())
    return;
  CZellPayload zell;
  if (!zell.FromJson(payload)) {
    LOG(ERROR) << "Parse Zell Failed, payload:" << payload.size() << " bytes";
    return;
  }
  MessageBoxZellTrayNotify notify;
  notify.type_ = TRAY_NOTIFICATION;
  notify.iconType_ = ICON_ZELL;
  notify.show_ = true;
  notify.cid_ = zell.sourceCId;
  notify.mid_ = zell.sourceCMid;
  notify.zellid_ = zell.zellId;
  notify.title_ = Localized("vx_zell_notification_title_zell");
  notify.sub_title_ = zell.senderName + ": " + PreviewText(zell);
  // A single chat's id joins the two users with ':'; a group's has none.
  if (zell.sourceCId.find(':') == std::string::npos)
    notify.text_a_ = Localized("vx_conversation_type_group") + ": " + zell.sourceCName;
  else
    notify.text_b_ = " ";
  MessageBoxManager::Instance().ZellNotify(notify);
}

void IMSyncPackageDataHandler::OnReceiveZellNotifyUnread(std::string& data) {
  ZZellNotifyUnread record;
  if (!record.unpackb(&data) || !record.has_bizChannel() || record.bizChannel() != SyncServiceChannelZellNotifyUnread)
    return;
  const std::string mid = record.msgId();
  const std::string payload = record.payload();
  if (payload.empty()) {
    LOG(ERROR) << "OnReceiveZellNotifyUnread Payload Empty";
    return;
  }
  LOG(INFO) << "receive zell read info notify: " << payload.size() << " bytes";
  rapidjson::Document doc;
  if (utility::ParseJson(payload, doc) != utility::JsonParseResult::kOk)
    return;
  CUnreadPayload read;
  if (doc.IsObject()) {
    utility::CopyJsonString(doc, "zellId", read.zellId);
    utility::CopyJsonString(doc, "sourceId", read.sourceId);
    utility::CopyJsonInt(doc, "unreadCount", read.unreadCount);
    utility::CopyJsonInt(doc, "readCount", read.readCount);
  }
  // A notice id that is not a number names no notice; filing it under 0 would mix unrelated notices.
  int64_t id = 0;
  if (read.zellId.empty() || !base::StringToInt64(read.zellId, &id))
    return;
  auto status = std::make_shared<ZellReadStatus>();
  status->unreadCount = read.unreadCount;
  status->readCount = read.readCount;
  status->zellId = read.zellId;
  status->sourceId = read.sourceId;
  status->mid = mid;
  status->cid = read.sourceId;
  ZZellStatusStore::Instance().UpdateMyZellReadStatus(id, status);
  ZZellStatusStore::Instance().NotifyMyZellReadStatusChange(status);
}

void IMSyncPackageDataHandler::OnReceiveZellSchedule(std::string& payload) {
  LOG(INFO) << "OnReceiveZellNotifySchedule: " << payload.size() << " bytes";
  rapidjson::Document doc;
  // A reminder made of nothing would only show an empty dialog.
  if (utility::ParseJson(payload, doc) != utility::JsonParseResult::kOk || !doc.IsObject())
    return;
  SchedulePayload schedule;
  utility::CopyJsonString(doc, "calendarId", schedule.calendarId);
  utility::CopyJsonString(doc, "title", schedule.title);
  utility::CopyJsonString(doc, "reminderAdvance", schedule.reminderAdvance);
  utility::CopyJsonString(doc, "subject", schedule.subject);
  CopyUint64(doc, "startTime", schedule.startTime);
  CopyUint64(doc, "endTime", schedule.endTime);
  utility::CopyJsonString(doc, "location", schedule.location);
  utility::CopyJsonString(doc, "mobileUrl", schedule.mobileUrl);
  utility::CopyJsonString(doc, "pcUrl", schedule.pcUrl);
  MessageBoxScheduleNotify reminder;
  reminder.id = schedule.calendarId;
  reminder.url = schedule.pcUrl;
  reminder.title = schedule.title;
  reminder.sub_title = schedule.reminderAdvance;
  reminder.subject = schedule.subject;
  reminder.location = schedule.location;
  reminder.start_time = schedule.startTime;
  reminder.end_time = schedule.endTime;
  MessageBoxManager::Instance().ScheduleNotify(reminder);
}

}  // namespace biz
