// Sending what the user types (text, mentions, code), replies, and resending a failed message.
#include <map>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/biz_others/error_result.h"
#include "biz/contact/contact_manager.h"
#include "biz/im/im_conversation_result.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_attachment.h"
#include "biz/im/im_message_send_line.h"
#include "biz/im/im_message_util.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/rapidjson_helper.h"
#include "utility/thread_post.h"

namespace biz {

using ostrel::yorb::OVXMessage;
using ostrel::yorb::OVXMsgSendMessage;
using ostrel::yorb::OVXMsgService;

namespace {

// Works from left to right and resumes after the inserted text, so a replacement that contains the
// searched text is not replaced again: with "a" to "aa", "aXa" becomes "aaXaa" and the loop ends.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // An empty search text matches at every position, so the loop below would never reach npos.
  if (from.empty())
    return;
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

int64_t UidOf(const std::string& uid) {
  int64_t number = 0;
  base::StringToInt64(uid, &number);
  return number;
}

// One line of what the quoted message says, its mentions as names.
std::string QuotedText(const OVXMessage& message) {
  const ostrel::yorb::OVXMsgContent& content = message.content;
  std::string text;
  switch (content.content_type) {
    case ostrel::yorb::CONTENT_TYPE_TEXT:
    case ostrel::yorb::CONTENT_TYPE_STRUCT:
      text = getTextWithNames(message);
      break;
    case ostrel::yorb::CONTENT_TYPE_CUSTOM: {
      if (content.custom_content.type != kMsgContentTypeReply)
        break;
      ReplyMsgAttachments quoted;
      rapid_json::JsonStrToClass(content.custom_content.binary_data, quoted);
      // Without this test front() below could be called on an empty list, which is undefined; the
      // quotation stays empty instead.
      if (quoted.attachments.empty())
        break;
      // Only the reply's own words are taken, not the message it quoted in turn, so quotations do
      // not nest as replies follow one another.
      text = quoted.attachments.front().extension.replyContent;
      // The names in a reply's list are the sender's word; a user this device knows keeps the name known here.
      for (const auto& mention : getAtOpenMap(message)) {
        std::string name = ContactManager::Instance().GetNickByUid(UidOf(mention.first));
        if (name.empty())
          name = mention.second;
        // The closing space is part of the search so that a short id does not match the start of a
        // longer one: for id 12, "@123 @12 " changes only in its second mention.
        ReplaceAll(text, "@" + mention.first + " ", "@" + name + " ");
      }
      break;
    }
    default:
      break;
  }
  return text;
}

// The mentions as one compact JSON object in the map's order, "" without any.
std::string AtListJson(const std::map<std::string, std::string>& at) {
  if (at.empty())
    return std::string();
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  // std::map iterates by key, so the same mentions give the same JSON: 12 for Ann and 34 for Bob
  // is written as {"12":"Ann","34":"Bob"}.
  for (const auto& mention : at) {
    writer.Key(mention.first.c_str(), static_cast<rapidjson::SizeType>(mention.first.size()));
    writer.String(mention.second.c_str(), static_cast<rapidjson::SizeType>(mention.second.size()));
  }
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

// Sends plain text, or hands over to SendAtMessage when there are mentions, since those go out as
// structured content. In the plain case option becomes the message's local_extension, which is how
// SendCodeMessage marks its snippets.
void IMMessage::SendTextMessage(const std::string& cid, const std::string& text,
                                const std::map<std::string, std::string>& option,
                                const std::map<std::string, std::string>& at, const MessageCallback& onSuccess,
                                const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::SendTextMessage, &IMMessage::Instance(), cid, text, option,
                            at, onSuccess, onFailure))
    return;
  if (!at.empty()) {
    SendAtMessage(cid, text, at, onSuccess, onFailure);
    return;
  }
  std::shared_ptr<OVXMsgService> service = MsgServiceOrFail(onFailure);
  if (!service)
    return;
  OVXMsgSendMessage msg;
  msg.cid = cid;
  msg.content.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
  msg.content.text_content.text = text;
  msg.local_extension = ostrel::yorb::OVXStringMap(option.begin(), option.end());
  msg.xpn_push = BuildXpnPushParam();
  // The task holds its own copies of the message and the service pointer, so it does not depend on
  // this call's locals. Going through SendLine keeps the text behind a reply that reserved its
  // place earlier.
  SendLine::Instance().Run([service, msg, onSuccess, onFailure] {
    service->SendMessage(msg, nullptr, SentSuccess(onSuccess), FailureWrapper("send text msg fail:", onFailure), {});
  });
}

void IMMessage::SendAtMessage(const std::string& cid, const std::string& text,
                              const std::map<std::string, std::string>& at, const MessageCallback& onSuccess,
                              const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::SendAtMessage, &IMMessage::Instance(), cid, text, at,
                            onSuccess, onFailure))
    return;
  std::shared_ptr<OVXMsgService> service = MsgServiceOrFail(onFailure);
  if (!service)
    return;
  OVXMsgSendMessage msg;
  msg.xpn_push = BuildXpnPushParam();
  msg.cid = cid;
  msg.content.content_type = ostrel::yorb::CONTENT_TYPE_STRUCT;
  msg.content.struct_content.elements = splitMsgToStructElement(text, at);
  SendLine::Instance().Run([service, msg, onSuccess, onFailure] {
    service->SendMessage(msg, nullptr, SentSuccess(onSuccess), FailureWrapper("send at text msg fail:", onFailure), {});
  });
}

// Needs no thread hop or service check of its own, because SendTextMessage does both. The mention
// map must stay empty: with mentions SendTextMessage takes the branch that does not use option,
// and the snippet marks would be lost.
void IMMessage::SendCodeMessage(const std::string& cid, const std::string& text, const std::string& code_language,
                                const MessageCallback& onSuccess, const FailureCallback& onFailure) {
  std::map<std::string, std::string> option = {{"code_language", code_language}, {"text_type", "code_snippet"}};
  SendTextMessage(cid, text, option, {}, onSuccess, onFailure);
}

// Reads the quoted message first and builds the reply inside on_quoted, as a custom message whose
// JSON holds the reply text, the quotation and the mention list. If the quoted message cannot be
// read, no reply is sent.
void IMMessage::SendReplyMessage(const std::string& cid, const std::string& origin_mid,
                                 const std::map<std::string, std::string>& attachment,
                                 const std::map<std::string, std::string>& at, const std::string& reply_msg,
                                 const std::string& reply_name, const std::string& source_name,
                                 const MessageCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::SendReplyMessage, &IMMessage::Instance(), cid, origin_mid,
                            attachment, at, reply_msg, reply_name, source_name, onSuccess, onFailure))
    return;
  std::shared_ptr<OVXMsgService> service = MsgServiceOrFail(onFailure);
  if (!service)
    return;
  ostrel::yorb::OVXMsgXpnPush push = BuildXpnPushParam();
  // Its place in line is taken now: a text sent while the quoted message is read leaves after the reply.
  const uint64_t place = SendLine::Instance().Reserve();
  // From here each outcome has to use the reserved place or give it up: on_quoted fills it with
  // the send, and the failure callback is wrapped in LeavingLine. A place left open would hold
  // back the sends behind it.
  auto on_quoted = [service, cid, origin_mid, at, reply_msg, source_name, push, place, onSuccess,
                    onFailure](const OVXMessage& quoted) {
    // Mentions in the quotation are resolved in two rounds: QuotedText uses the names that belong
    // to the quoted message, then the steps below apply the names given for this reply to ids
    // still standing as "@id ".
    std::string quoted_text = QuotedText(quoted);
    convertOpenId2Name(quoted_text, at);
    for (const auto& mention : at)
      ReplaceAll(quoted_text, "@" + mention.first + " ", "@" + mention.second + " ");

    std::string reply_text = reply_msg;
    convertOpenId2Name(reply_text, at);

    ReplyMsgAttachmentExtensionSrcMsgModel model;
    model.type = 1;
    model.text = quoted_text;
    model.origin_mid = origin_mid;
    ReplyMsgAttachment reply;
    // The model becomes a JSON string inside the extension, and the whole list is serialized again
    // into binary_data below, so a reader has to parse twice. reply must be complete before
    // push_back, which copies it.
    rapid_json::JsonStrFromClass(reply.extension.sourceMessageModel, model, false);
    reply.extension.sourceNick = source_name;
    reply.extension.replyContent = reply_text;
    reply.extension.atListJson = AtListJson(at);
    ReplyMsgAttachments attachments;
    attachments.attachments.push_back(reply);

    OVXMsgSendMessage msg;
    msg.cid = cid;
    msg.xpn_push = push;
    msg.content.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
    msg.content.custom_content.type = kMsgContentTypeReply;
    rapid_json::JsonStrFromClass(msg.content.custom_content.binary_data, attachments, false);
    SendLine::Instance().Fill(place, [service, msg, onSuccess, onFailure] {
      service->SendMessage(msg, nullptr, SentSuccess(onSuccess), FailureWrapper("send text msg fail:", onFailure), {});
    });
  };
  service->GetMessage(cid, origin_mid, on_quoted,
                      LeavingLine(place, FailureWrapper("GetMessageById fail:", onFailure)));
}

// Looks the message up by its local id and chooses by content: anything but a custom message is
// resent by the engine, while a file message is sent anew through SendFileMessage.
void IMMessage::ResendMessage(const std::string& cid, const std::string& localid, const MessageCallback& onSuccess,
                              const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::ResendMessage, &IMMessage::Instance(), cid, localid,
                            onSuccess, onFailure))
    return;
  std::shared_ptr<OVXMsgService> service = MsgServiceOrFail(onFailure);
  if (!service)
    return;
  ostrel::yorb::OVXMsgReSendMessage request;
  request.cid = cid;
  request.localid = localid;
  const uint64_t place = SendLine::Instance().Reserve();
  auto on_found = [service, request, place, onSuccess, onFailure](const OVXMessage& message) {
    if (message.content.content_type != ostrel::yorb::CONTENT_TYPE_CUSTOM) {
      SendLine::Instance().Fill(place, [service, request, onSuccess, onFailure] {
        service->ResendMessage(request, nullptr, SentSuccess(onSuccess), FailureWrapper("resend msg fail:", onFailure),
                               {});
      });
      return;
    }
    // SendFileMessage does not go through the line, so the place is given up at once and later
    // texts need not wait for the encryption and upload.
    SendLine::Instance().Fill(place, nullptr);
    auto file_path = message.local_extension.find(kLocalExtFilePath);
    // Only a file message that still carries its local path can be sent anew; other custom
    // messages, and a file without a path, answer with error 3.
    if (message.content.custom_content.type != kMsgContentTypeFile || file_path == message.local_extension.end()) {
      if (onFailure)
        onFailure(ErrorResult(3, "error send msg"));
      return;
    }
    // A file goes out as a new file message; the failed copy goes once the new placeholder stands in for
    // it, so that a send that cannot even start leaves the failed message to retry.
    const std::string cid = message.cid, localid = message.localid;
    auto drop_failed = [service, cid, localid](const OVXMessage&) {
      DeleteLocalMessageHandingOverFile(service, cid, localid);
    };
    // drop_failed serves as onPrepare, which runs after the new placeholder is stored and before
    // its upload starts, so an encryption failure does not reach it. onProgress may be null
    // because the upload tests it.
    IMMessage::Instance().SendFileMessage(cid, file_path->second, false, drop_failed, nullptr, onSuccess, onFailure);
  };
  service->GetLocalMessage(cid, localid, on_found,
                           LeavingLine(place, FailureWrapper("GetLocalMessage fail:", onFailure)));
}

}  // namespace biz
