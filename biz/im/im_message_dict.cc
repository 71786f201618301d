/*
 * Builds the nested dictionary the pages read from an engine message, and prints such values for
 * debugging. getMessageModelDict makes the outer form and takes its "baseMessage" from
 * getBaseMessageModelDict, which in turn takes its "content" from getMsgContentDict, where one
 * content builder is chosen for the message. Each level fills a nested dictionary before attaching
 * it, because SetDictionary passes ownership to the parent and makes the old reference invalid.
 * The printing half is independent of messages: PrintValue, PrintDictionary and PrintList call one
 * another down through the nesting.
 */
#include "biz/im/im_message_dict.h"

#include <iostream>

#include "base/strings/string_number_conversions.h"
#include "biz/biz_others/local_file_url.h"
#include "biz/contact/current_user.h"
#include "biz/contact/zzell_status_store.h"
#include "biz/im/im_message_util.h"

namespace biz {

using ostrel::yorb::OVXMessage;

namespace {

const char kZellIdKey[] = "zellId";

// (unread, total) of the sender's figures. For an urgent notice the signed-in user sent, the status store's
// figures of that notice once it has them: it finds them by the notice's id, so the record carries it.
std::pair<int, int> SenderFigures(const OVXMessage& message) {
  auto zell_id = message.user_extension.find(kZellIdKey);
  // The account id is a number and the sender's uid a string, so they are compared as decimal
  // text: 42 matches "42" but not "042". A notice sent by someone else falls through to the
  // message's own counts.
  if (zell_id != message.user_extension.end() &&
      base::NumberToString(static_cast<long long>(CurrentUser::GetOpenId())) == message.sender.uid) {
    // The record is both question and answer: the ids go in, the counts come back in it. The store
    // gives unread and read, while the pages want unread and total, so 3 unread and 5 read become
    // (3, 8).
    ZellReadStatus record;
    record.zellId = zell_id->second;
    record.cid = message.cid;
    record.mid = message.mid;
    record.lid = message.localid;
    if (ZZellStatusStore::Instance().GetMyZellReadCount(message.cid, message.localid, message.mid, record))
      return {record.unreadCount, record.unreadCount + record.readCount};
  }
  return {message.unread_count, message.receiver_count};
}

}  // namespace

CefRefPtr<CefDictionaryValue> getMessageModelDict(const OVXMessage& message) {
  CefRefPtr<CefDictionaryValue> result = CefDictionaryValue::Create();
  if (!result->IsValid())
    return result;
  // This part comes first and may wait for a media fetch, so the status store is asked for its
  // figures only after that wait.
  result->SetDictionary("baseMessage", getBaseMessageModelDict(message));

  CefRefPtr<CefDictionaryValue> receiver = CefDictionaryValue::Create();
  receiver->SetInt("readStatus", getReadStatus(message));
  result->SetDictionary("receiverMessageStatus", receiver);

  CefRefPtr<CefDictionaryValue> sender = CefDictionaryValue::Create();
  const std::pair<int, int> figures = SenderFigures(message);
  sender->SetInt("unReadCount", figures.first);
  sender->SetInt("totalCount", figures.second);
  // The send status goes on the top level, beside "senderMessageStatus" and not inside it.
  const int send_status = getSendStatus(message);
  if (send_status != static_cast<int>(MessageStatus::MESSAGE_STATUS_UNKNOWN))
    result->SetInt("sendStatus", send_status);
  result->SetDictionary("senderMessageStatus", sender);
  return result;
}

CefRefPtr<CefDictionaryValue> getBaseMessageModelDict(const OVXMessage& message) {
  CefRefPtr<CefDictionaryValue> base = CefDictionaryValue::Create();
  if (!message.mid.empty())
    base->SetString("messageId", message.mid);
  // The local id is set even when "messageId" is left out for want of a server-side mid.
  base->SetString("uuid", message.localid);
  base->SetString("conversationId", message.cid);
  base->SetString("senderOpenId", message.sender.uid);
  // Fixed whatever the message holds; pages learn the kind of content from "contentType" inside
  // "content".
  base->SetInt("type", static_cast<int>(MessageType::MESSAGE_TYPE_COMMON));
  base->SetInt("creatorType", static_cast<int>(message.display_style));
  // A dictionary integer has 32 bits, so the 64-bit time travels as decimal text.
  base->SetString("createdAt", base::NumberToString(static_cast<long long>(message.created_at)));
  base->SetDictionary("content", getMsgContentDict(message));
  base->SetString("tag", base::NumberToString(static_cast<long long>(message.sender_tag)));
  base->SetDictionary("extension", getExtensionCefDict(message.extension));
  base->SetDictionary("localExtension", getExtensionCefDict(message.local_extension));
  // Pages open a downloaded file by the path they see here.
  const auto file_path = message.local_extension.find(kLocalExtFilePath);
  if (file_path != message.local_extension.end())
    ShowLocalFile(file_path->second);
  // The key's presence decides, even with an empty value and whoever sent the message: with it
  // "memberTag" is "2", without it "1".
  const bool zell = message.user_extension.count(kZellIdKey) != 0;
  const MessageMemberTag member_tag =
      zell ? MessageMemberTag::MESSAGE_MEMBER_TAG_ZELL : MessageMemberTag::MESSAGE_MEMBER_TAG_NORMAL;
  base->SetString("memberTag", base::NumberToString(static_cast<int>(member_tag)));
  base->SetDictionary("memberExtension", getExtensionCefDict(message.user_extension));
  const MessageRecallStatus recall =
      message.is_recall ? MessageRecallStatus::RECALL_STATUS_RECALL : MessageRecallStatus::RECALL_STATUS_NORMAL;
  base->SetInt("recallStatus", static_cast<int>(recall));
  // Transfer and decryption states belong to the pages; the base form always starts them afresh.
  base->SetString("uploadProgress", "-1");
  base->SetBool("isEncrypted", false);
  base->SetInt("decryptStatus", 0);
  base->SetInt("downloadStatus", 0);
  base->SetString("downloadTaskId", "-1");
  // Unlike the fixed states around it, this one is worked out from the message.
  base->SetInt("uploadStatus", getUploadStatus(message));
  base->SetString("downloadProgress", "-1");
  base->SetInt("shieldStatus", 0);
  return base;
}

CefRefPtr<CefDictionaryValue> getMsgContentDict(const OVXMessage& message) {
  CefRefPtr<CefDictionaryValue> content = CefDictionaryValue::Create();
  // The pages number content kinds in an enum of their own, separate from the engine's
  // content_type; the two must not be compared with each other.
  const int page_type = getContentType(message);
  content->SetInt("contentType", page_type);
  CefRefPtr<CefDictionaryValue> at_open_ids = CefDictionaryValue::Create();
  buildMsgAtOpenIdDict(at_open_ids, message);
  content->SetDictionary("atOpenIds", at_open_ids);

  // Engine kinds with a case here return at once, so exactly one builder runs. An engine location
  // has no case and reaches its builder only through the page type; a new engine kind without a
  // case ends in the custom builder unless its page type is link or location.
  switch (message.content.content_type) {
    case ostrel::yorb::CONTENT_TYPE_TEXT:
      buildTextMsgContentDict(content, message);
      return content;
    case ostrel::yorb::CONTENT_TYPE_IMAGE:
      buildImageMsgContentDict(content, message);
      return content;
    case ostrel::yorb::CONTENT_TYPE_AUDIO:
      buildAudioMsgContentDict(content, message);
      return content;
    case ostrel::yorb::CONTENT_TYPE_VIDEO:
      buildVideoMsgContentDict(content, message);
      return content;
    case ostrel::yorb::CONTENT_TYPE_STRUCT:
      buildStructMsgContentDict(content, message);
      return content;
    default:
      break;
  }
  // Locations, link cards and custom contents that stand for either go by their page type.
  if (page_type == static_cast<int>(MessageContentType::CONTENT_TYPE_LINKED))
    buildLinkMsgContentDict(content, message);
  else if (page_type == static_cast<int>(MessageContentType::CONTENT_TYPE_GEO))
    buildGeoMsgContentDict(content, message);
  else
    buildCustomMsgContentDict(content, message);
  return content;
}

// An empty map gives an empty dictionary, not null, so the key it is stored under is still present
// for the pages.
CefRefPtr<CefDictionaryValue> getExtensionCefDict(const std::map<std::string, std::string>& extension) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  for (const auto& entry : extension)
    dict->SetString(entry.first, entry.second);
  return dict;
}

}  // namespace biz

namespace {

// Declared ahead because dictionaries and lists print their members through it, and it calls them
// back for nested ones.
void PrintValue(std::ostream& out, CefRefPtr<CefValue> value);

void PrintDictionary(std::ostream& out, CefRefPtr<CefDictionaryValue> dict) {
  if (!dict)
    return;
  out << "{" << std::endl;
  CefDictionaryValue::KeyList keys;
  dict->GetKeys(keys);
  for (const CefString& key : keys) {
    // The output is for reading, not parsing: strings are unquoted, and a null member leaves just
    // "key: ".
    out << key.ToString() << ": ";
    PrintValue(out, dict->GetValue(key));
    out << std::endl;
  }
  out << "}" << std::endl;
}

void PrintList(std::ostream& out, CefRefPtr<CefListValue> list) {
  if (!list)
    return;
  out << "[";
  for (size_t i = 0; i < list->GetSize(); ++i) {
    // The comma goes before every element but the first, so 1, 2, 3 prints as "[1,2,3" with the
    // closing bracket on the next line.
    if (i != 0)
      out << ",";
    PrintValue(out, list->GetValue(i));
  }
  out << std::endl << "]" << std::endl;
}

void PrintValue(std::ostream& out, CefRefPtr<CefValue> value) {
  if (!value || !value->IsValid())
    return;
  switch (value->GetType()) {
    // Booleans print as 1 or 0 and look the same as integers in the dump.
    case VTYPE_BOOL:
      out << (value->GetBool() ? 1 : 0);
      break;
    case VTYPE_INT:
      out << value->GetInt();
      break;
    case VTYPE_DOUBLE:
      out << value->GetDouble();
      break;
    case VTYPE_STRING:
      out << value->GetString().ToString();
      break;
    // Binary data shows as a fixed marker, in place of its bytes.
    case VTYPE_BINARY:
      out << "unknow-------";
      break;
    case VTYPE_DICTIONARY:
      PrintDictionary(out, value->GetDictionary());
      break;
    case VTYPE_LIST:
      PrintList(out, value->GetList());
      break;
    default:
      break;
  }
}

}  // namespace

void PrintCefValue(CefRefPtr<CefValue> value) {
  PrintValue(std::cout, value);
}

void PrintCefValue(CefRefPtr<CefDictionaryValue> value) {
  PrintDictionary(std::cout, value);
}

void PrintCefValue(CefRefPtr<CefListValue> value) {
  PrintList(std::cout, value);
}

// Prints the same marker as a binary member inside a dump, with no line break after it; null
// prints nothing.
void PrintCefValue(CefRefPtr<CefBinaryValue> value) {
  if (value)
    std::cout << "unknow-------";
}
