// The payloads of the urgent-notice pushes: the window push's notice with its encrypted body, the read counts
// of a sent notice, and a schedule reminder.
#ifndef BIZ_IM_IM_SYNC_ZELL_H_
#define BIZ_IM_IM_SYNC_ZELL_H_

#include <cstdint>
#include <string>

namespace biz {

enum ZellMsgType {
  kZmtUnkwn = -1,
  kZmtText = 0,
  kZmtImage = 1,
  kZmtAudio = 2,
  kZmtVideo = 3,
  kZmtFile = 4,
};

struct ZellMsgBodyText {
  std::string text;
};

struct ZellMsgBodyImage {
  int32_t height = 0;
  int32_t width = 0;
  std::string mediaId;
  std::string text;
};

struct ZellMsgBodyFile {
  int64_t fileSize = 0;
  std::string mediaId;
  std::string fileName;
  std::string text;
};

struct ZellMsgBodyAudio {
  int64_t duration = 0;
  std::string mediaId;
  std::string text;
};

struct ZellMsgBodyVideo {
  int32_t height = 0;
  int32_t width = 0;
  int64_t duration = 0;
  int64_t fileSize = 0;
  std::string coverMediaId;
  std::string mediaId;
  std::string text;
};

// An urgent notice as its window push describes it; the body is decrypted only as far as its preview needs.
class CZellPayload {
 public:
  CZellPayload();

  // False only when `json` is not JSON. The sender, conversation and ids are read before the body, so a
  // body that does not decrypt still leaves them.
  bool FromJson(std::string& json);
  // Decrypts a Base64 body with conversation `cid`'s key. On a refusal `text` gets the still-encrypted text.
  static bool DecryptText(const std::string& cid, const std::string& encrypt_text, std::string& text);

  int32_t msgType = kZmtUnkwn;
  int64_t senderUid = 0;
  std::string zellId;
  std::string senderName;
  std::string sourceCId;
  std::string sourceCName;
  std::string sourceCMid;
  std::string bodyType;
  ZellMsgBodyAudio zmbAudio;
  ZellMsgBodyVideo zmbVideo;
  ZellMsgBodyText zmbText;
  ZellMsgBodyFile zmbFile;
  ZellMsgBodyImage zmbImage;
};

// The read counts of a notice the user sent.
struct CUnreadPayload {
  int32_t unreadCount = 0;
  int32_t readCount = 0;
  std::string zellId;
  std::string sourceId;
};

struct SchedulePayload {
  std::string calendarId;
  std::string title;
  std::string reminderAdvance;
  std::string subject;
  uint64_t startTime = 0;
  uint64_t endTime = 0;
  std::string location;
  std::string mobileUrl;
  std::string pcUrl;
};

}  // namespace biz

#endif  // BIZ_IM_IM_SYNC_ZELL_H_
