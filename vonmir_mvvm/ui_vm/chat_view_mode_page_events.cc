// The message registries' events as the chat page's named events. No handler filters by conversation: the
// page picks what concerns the conversation it shows.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/logging.h"
#include "biz/im/im_encrypt.h"
#include "biz/im/im_message_dict.h"
#include "biz/im/im_message_util.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode.h"

namespace client_zell {

namespace {

using ostrel::yorb::OVXMessage;

// The page events' lines name the chat view-model's source.
constexpr char kChatViewModelSource[] = "vonmir_mvvm/ui_vm/chat_view_mode.cc";
// A macro, not a function, so that __LINE__ expands at the place of the log call. LAZY_STREAM also
// leaves the streamed operands unevaluated while INFO logging is off, so they must have no side
// effects.
#define PAGE_EVENT_LOG \
  LAZY_STREAM(::logging::LogMessage(kChatViewModelSource, __LINE__, ::logging::LOG_INFO).stream(), LOG_IS_ON(INFO))

// Both values are compared with getSendStatus. Any other status takes the full payload in
// OnSendStatusChange, without the success time.
constexpr int kSendStatusFailed = -1;
constexpr int kSendStatusSent = 1;

// Wraps the payload as the single argument of the event. OnAddMessage does not use it because its
// argument is a list.
void Fire(const char* name, CefRefPtr<CefDictionaryValue> payload) {
  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  arguments->SetDictionary(0, payload);
  CefJsEventCenter::Instance().FireEvent(name, arguments);
}

// Shared by the send-status and read-status events, so the page finds the same two keys in both.
CefRefPtr<CefDictionaryValue> SenderStatus(const OVXMessage& msg) {
  CefRefPtr<CefDictionaryValue> status = CefDictionaryValue::Create();
  status->SetInt("unReadCount", msg.unread_count);
  status->SetInt("totalCount", msg.receiver_count);
  return status;
}

// The digits and the decimal exponent of the shortest text that reads back as `value` (positive, finite).
void ShortestDigits(double value, std::string* digits, int* exponent) {
  // Scientific form without a precision asks to_chars for the shortest digits that round-trip.
  // 0.25 is written as "2.5e-01", which gives digits "25" and exponent -1.
  char buffer[64];
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific);
  // to_chars writes no terminating zero, so the string is built from the range it reports.
  const std::string text(buffer, written.ptr);
  // A finite value has exactly one 'e' in this form. Infinity or NaN would have none, which is why
  // callers must keep them out.
  const size_t e = text.find('e');
  *exponent = std::atoi(text.c_str() + e + 1);
  digits->clear();
  for (size_t i = 0; i < e; ++i) {
    if (text[i] != '.')
      digits->push_back(text[i]);
  }
}

}  // namespace

// Despite the name of its result, this is a fraction and not a percentage: 1 of 4 gives "0.25" and
// 4 of 4 gives "1". The value is not clamped, so a size above the total gives more than 1.
std::string UploadProgressText(int total_size, int download_size) {
  // An unknown or empty total would divide by zero and hand ShortestDigits infinity or NaN.
  if (total_size == 0)
    return "0";
  // Both sides are converted first, since integer division would give 0 until the transfer is
  // complete.
  const double value = static_cast<double>(download_size) / static_cast<double>(total_size);
  if (value == 0)
    return "0";
  // ShortestDigits takes positive values, so the sign is set aside here and put back by every
  // branch.
  std::string sign = value < 0 ? "-" : "";
  std::string digits;
  int exponent = 0;
  ShortestDigits(std::fabs(value), &digits, &exponent);
  // A page script's number text: plain from 1e-6 up to 1e21, with an exponent outside.
  const int k = static_cast<int>(digits.size());
  // n is the position of the decimal point counted from the first digit: 1.5 has digits "15" and n
  // = 1, 0.25 has n = 0.
  const int n = exponent + 1;
  // A whole number, padded with zeros up to the point: 10 has digits "1" and n = 2, giving "10".
  if (k <= n && n <= 21)
    return sign + digits + std::string(n - k, '0');
  // The point falls inside the digits: "15" with n = 1 gives "1.5".
  if (0 < n && n <= 21)
    return sign + digits.substr(0, n) + "." + digits.substr(n);
  // Small fractions get -n zeros after the point: one millionth has digits "1" and n = -5, giving
  // "0.000001".
  if (-6 < n && n <= 0)
    return sign + "0." + std::string(-n, '0') + digits;
  // One ten-millionth has n = -6 and lands here as "1e-7"; 3 of 20000000 has digits "15" and gives
  // "1.5e-7". A single digit takes no point.
  std::string mantissa = digits.substr(0, 1);
  if (k > 1)
    mantissa += "." + digits.substr(1);
  return sign + mantissa + "e" + (n - 1 >= 0 ? "+" : "-") + std::to_string(std::abs(n - 1));
}

// The event's argument is a list holding one message, so the page receives an array even for a
// single arrival.
void ChatViewModel::OnAddMessage(const OVXMessage& msg) {
  const OVXMessage copy = msg;
  CefRefPtr<CefListValue> messages = CefListValue::Create();
  messages->SetDictionary(0, biz::getMessageModelDict(copy));
  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  arguments->SetList(0, messages);
  CefJsEventCenter::Instance().FireEvent("im.message.receiveMsgs", arguments);
}

// Media types whose file is not local yet fire nothing, and neither do other content types; a
// later refresh with the file present fires the event.
void ChatViewModel::OnRefreshMessage(const OVXMessage& msg) {
  // A picture, voice, video or location whose media came after the message (the engine's hook fetched it)
  // shows it now.
  switch (msg.content.content_type) {
    case ostrel::yorb::CONTENT_TYPE_IMAGE:
    case ostrel::yorb::CONTENT_TYPE_AUDIO:
    case ostrel::yorb::CONTENT_TYPE_VIDEO:
    case ostrel::yorb::CONTENT_TYPE_GEO:
      if (biz::MediaIsLocal(msg))
        NotifyOpenFileStatusChange(msg);
      break;
    default:
      break;
  }
}

void ChatViewModel::OnSendStatusChange(const OVXMessage& msg) {
  PAGE_EVENT_LOG << "web event, OnSendStatusChange, cId = " << msg.cid << ", messageId = " << msg.mid;
  const int status = biz::getSendStatus(msg);
  PAGE_EVENT_LOG << "send_status " << status;
  CefRefPtr<CefDictionaryValue> payload = CefDictionaryValue::Create();
  payload->SetString("cId", msg.cid);
  payload->SetString("uuid", msg.localid);
  // A failed message is reported by its conversation and local id alone. The payload stops here,
  // without "messageId" or content, so the page must match it by "uuid".
  if (status == kSendStatusFailed) {
    payload->SetInt("sendStatus", status);
    Fire("im.message.sendStatusChange", payload);
    return;
  }
  payload->SetString("messageId", msg.mid);
  // Worked on as a copy, because the success time is meant for the page and must not enter the
  // message itself.
  std::map<std::string, std::string> extension = msg.extension;
  // The creation time is added for status 1 alone; an intermediate status goes out with the
  // extension unchanged.
  if (status == kSendStatusSent)
    extension["sendSuccessCreatedAt"] = std::to_string(biz::getCreateAt(msg));
  payload->SetDictionary("extension", biz::getExtensionCefDict(extension));
  payload->SetInt("sendStatus", status);
  payload->SetString("privateTag", std::to_string(biz::getPrivateTag(msg)));
  payload->SetDictionary("privateExtension", biz::getExtensionCefDict(msg.user_extension));
  payload->SetInt("uploadStatus", biz::getUploadStatus(msg));
  payload->SetInt("viewStatus", 0);
  payload->SetDictionary("content", biz::getMsgContentDict(msg));
  payload->SetInt("decryptStatus", 0);
  CefRefPtr<CefDictionaryValue> receiver = CefDictionaryValue::Create();
  receiver->SetInt("readStatus", biz::getReadStatus(msg));
  payload->SetDictionary("receiverMessageStatus", receiver);
  payload->SetDictionary("senderMessageStatus", SenderStatus(msg));
  Fire("im.message.sendStatusChange", payload);
}

// Sends no "uuid", so the page finds the recalled message by "messageId".
void ChatViewModel::OnRecallMessage(const OVXMessage& msg) {
  PAGE_EVENT_LOG << "web event, NotifyReCallUpdated, cId = " << msg.cid << ", mid = " << msg.mid;
  CefRefPtr<CefDictionaryValue> payload = CefDictionaryValue::Create();
  payload->SetString("cId", msg.cid);
  payload->SetString("messageId", msg.mid);
  payload->SetInt("recallStatus", 1);
  payload->SetInt("shieldStatus", 0);
  payload->SetDictionary("extension", biz::getExtensionCefDict(msg.extension));
  Fire("im.message.recall", payload);
}

// Gets bare ids instead of a message. The uid goes out as "uuid", the key under which the other
// events send the local id.
void ChatViewModel::OnDeleteMessage(const std::string& cid, const std::string& uid, const std::string& mid) {
  PAGE_EVENT_LOG << "web event, NotifyDeleteUpdated, cId = " << cid << ", mid = " << mid;
  CefRefPtr<CefDictionaryValue> payload = CefDictionaryValue::Create();
  payload->SetString("cId", cid);
  payload->SetString("messageId", mid);
  payload->SetString("uuid", uid);
  payload->SetBool("deleted", true);
  Fire("im.message.delete", payload);
}

void ChatViewModel::OnUploadProgress(const OVXMessage& msg, int total_size, int download_size) {
  PAGE_EVENT_LOG << "web event, OnUploadProgress, cId = " << msg.cid << ", messageId = " << msg.mid;
  CefRefPtr<CefDictionaryValue> payload = CefDictionaryValue::Create();
  payload->SetString("cId", msg.cid);
  payload->SetString("uuid", msg.localid);
  // Sent as text, already formatted as a page script would print the number.
  payload->SetString("uploadProgress", UploadProgressText(total_size, download_size));
  payload->SetInt("speed", -1);
  Fire("im.message.uploadProgress", payload);
}

// Tells the page that a message's local file has changed. The whole content is sent again, so the
// page can replace it instead of patching a path. OnRefreshMessage calls this once the media is
// local.
void ChatViewModel::NotifyOpenFileStatusChange(const OVXMessage& msg) {
  PAGE_EVENT_LOG << "web event, NotifyOpenFileStatusChange, cId = " << msg.cid << ", uuid = " << msg.localid
                 << ", messageId = " << msg.mid;
  CefRefPtr<CefDictionaryValue> payload = CefDictionaryValue::Create();
  payload->SetString("cId", msg.cid);
  payload->SetString("uuid", msg.localid);
  payload->SetString("messageId", msg.mid);
  payload->SetDictionary("content", biz::getMsgContentDict(msg));
  Fire("im.message.localFilePathChange", payload);
}

void ChatViewModel::OnUserExtentionChange(const OVXMessage& msg) {
  CefRefPtr<CefDictionaryValue> payload = CefDictionaryValue::Create();
  payload->SetString("cId", msg.cid);
  payload->SetString("messageId", msg.mid);
  // Unlike the send status, this event tells an ordinary message as "1".
  payload->SetString("privateTag", msg.user_extension.count("zellId") ? "2" : "1");
  payload->SetDictionary("privateExtension", biz::getExtensionCefDict(msg.user_extension));
  Fire("im.message.privateTagAndExtensionChange", payload);
}

// Carries the counts and the ids but no content, so a read receipt does not make the page rebuild
// the message.
void ChatViewModel::OnMessageUnreadCountChanged(const OVXMessage& msg) {
  CefRefPtr<CefDictionaryValue> payload = CefDictionaryValue::Create();
  payload->SetString("cId", msg.cid);
  payload->SetString("uuid", msg.localid);
  payload->SetString("messageId", msg.mid);
  payload->SetDictionary("senderMessageStatus", SenderStatus(msg));
  Fire("im.message.readStatusChange", payload);
}

}  // namespace client_zell
