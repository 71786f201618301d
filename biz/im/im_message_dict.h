// The page form of a message: the one dictionary of web-runtime values in which every page that shows chat
// messages receives an engine message. Which file holds what:
//   im_message_dict.cc          top level, base part, content dispatch, string maps, the debug dump
//   im_message_content_dict.cc  contents of the engine's own kinds (text, structured text, image, audio,
//                               video, location) and the local addresses of their media files
//   im_message_custom_dict.cc   link cards and the client's custom kinds (reply, files, urgent-notice card)
// Free functions on the caller's thread; they keep no state and never change the message. The media builders
// and the card branch decrypt a copy of the message first, which for encrypted media may fetch the file and so
// block until it is there.
#ifndef BIZ_IM_IM_MESSAGE_DICT_H_
#define BIZ_IM_IM_MESSAGE_DICT_H_

#include <map>
#include <string>

#include "davidi/ovx_types.h"
#include "include/cef_values.h"

namespace biz {

// The pages' message types, member tags and recall states.
enum class MessageType : int {
  MESSAGE_TYPE_UNKNOWN = -1,
  MESSAGE_TYPE_COMMON = 1,
  MESSAGE_TYPE_SILENT = 3,
  MESSAGE_TYPE_ENCRYPT = 5,
};

enum class MessageMemberTag : int {
  MESSAGE_MEMBER_TAG_UNKNOWN = -1,
  MESSAGE_MEMBER_TAG_NORMAL = 1,
  MESSAGE_MEMBER_TAG_ZELL = 2,
};

enum class MessageRecallStatus : int {
  RECALL_STATUS_NORMAL = 0,
  RECALL_STATUS_RECALL = 1,
};

// "baseMessage", "receiverMessageStatus", "senderMessageStatus" and, unless the send status is unknown,
// "sendStatus".
CefRefPtr<CefDictionaryValue> getMessageModelDict(const ostrel::yorb::OVXMessage& message);
CefRefPtr<CefDictionaryValue> getBaseMessageModelDict(const ostrel::yorb::OVXMessage& message);
// "contentType", "atOpenIds" and the keys of the message's one content builder.
CefRefPtr<CefDictionaryValue> getMsgContentDict(const ostrel::yorb::OVXMessage& message);
// One string entry per map entry.
CefRefPtr<CefDictionaryValue> getExtensionCefDict(const std::map<std::string, std::string>& extension);

// Content builders: each adds its keys to `dict`.
void buildTextMsgContentDict(cef_base::scoped_refptr<CefDictionaryValue> dict, const ostrel::yorb::OVXMessage& message);
void buildStructMsgContentDict(cef_base::scoped_refptr<CefDictionaryValue> dict,
                               const ostrel::yorb::OVXMessage& message);
void buildImageMsgContentDict(cef_base::scoped_refptr<CefDictionaryValue> dict,
                              const ostrel::yorb::OVXMessage& message);
void buildAudioMsgContentDict(cef_base::scoped_refptr<CefDictionaryValue> dict,
                              const ostrel::yorb::OVXMessage& message);
void buildVideoMsgContentDict(cef_base::scoped_refptr<CefDictionaryValue> dict,
                              const ostrel::yorb::OVXMessage& message);
void buildGeoMsgContentDict(cef_base::scoped_refptr<CefDictionaryValue> dict, const ostrel::yorb::OVXMessage& message);
void buildLinkMsgContentDict(cef_base::scoped_refptr<CefDictionaryValue> dict, const ostrel::yorb::OVXMessage& message);
void buildCustomMsgContentDict(cef_base::scoped_refptr<CefDictionaryValue> dict,
                               const ostrel::yorb::OVXMessage& message);

// The seven texts of a link card ("url", "mediaid", "source_url", "source_from", "title", "picUrl", "text"),
// always all of them, empty when absent.
std::map<std::string, std::string> getLinkMessageExtension(const ostrel::yorb::OVXMessage& message);
// The display text of a decrypted urgent-notice payload; empty when it has none.
std::string ParseZell2Attachments(const std::string& json);

}  // namespace biz

// Debug dumps of page values on standard output.
void PrintCefValue(CefRefPtr<CefValue> value);
void PrintCefValue(CefRefPtr<CefDictionaryValue> value);
void PrintCefValue(CefRefPtr<CefListValue> value);
void PrintCefValue(CefRefPtr<CefBinaryValue> value);

#endif  // BIZ_IM_IM_MESSAGE_DICT_H_
