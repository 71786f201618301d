// Recall, delete, local extension and re-edit of one existing message. The screens learn of a recall or a deletion from
// the engine's events (the recall and delete registries), not from these answers.
#include <string>

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/im/im_conversation_result.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_attachment.h"
#include "biz/im/im_message_util.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/rapidjson_helper.h"
#include "utility/thread_post.h"

namespace biz {

using ostrel::yorb::OVXMessage;
using ostrel::yorb::OVXMsgService;

namespace {

// The text of a reply as it was sent and the id of the message it quotes (empty when its record names none);
// false for any other message, and for a reply whose attachment cannot be read.
bool ReplyParts(const OVXMessage& message, std::string* text, std::string* quoted_mid) {
  // Both false returns come before any write, so the outputs are untouched then and ReEditMessage
  // can go on to its unsupported-type branch.
  if (message.content.content_type != ostrel::yorb::CONTENT_TYPE_CUSTOM ||
      message.content.custom_content.type != kMsgContentTypeReply)
    return false;
  ReplyMsgAttachments reply;
  if (!rapid_json::JsonStrToClass(message.content.custom_content.binary_data, reply) || reply.attachments.empty())
    return false;
  // Index 0 exists, since an empty list was refused above; further attachments are not looked at.
  const ReplyMsgAttachmentExtension& extension = reply.attachments[0].extension;
  ReplyMsgAttachmentExtensionSrcMsgModel source;
  // An unreadable record of the quoted message does not fail the reply: *quoted_mid keeps the
  // caller's value, so the caller must pass in an empty string.
  if (rapid_json::JsonStrToClass(extension.sourceMessageModel, source))
    *quoted_mid = source.origin_mid;
  *text = extension.replyContent;
  return true;
}

}  // namespace

// A call from another thread posts itself with the same arguments and returns, so the engine is
// reached on TID_FILE_BACKGROUND. With no service the method just returns, because onFailure was
// already handed to MsgServiceOrFail; reporting here as well would answer the caller twice.
void IMMessage::RecallMessage(const std::string& cid, const std::string& mid, const DoneCallback& onSuccess,
                              const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::RecallMessage, &IMMessage::Instance(), cid, mid, onSuccess,
                            onFailure))
    return;
  std::shared_ptr<OVXMsgService> service = MsgServiceOrFail(onFailure);
  if (!service)
    return;
  service->RecallMessage(cid, mid, DirectSuccess(onSuccess), FailureWrapper("recall msg fail:", onFailure));
}

// The engine takes a list of ids, so the one mid goes in as a list of one.
void IMMessage::DeleteMessage(const std::string& cid, std::string mid, const DoneCallback& onSuccess,
                              const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::DeleteMessage, &IMMessage::Instance(), cid, mid, onSuccess,
                            onFailure))
    return;
  std::shared_ptr<OVXMsgService> service = MsgServiceOrFail(onFailure);
  if (!service)
    return;
  service->DeleteMessage(cid, {mid}, DirectSuccess(onSuccess), FailureWrapper("delete msg fail:", onFailure));
}

// Names the message by its local id where DeleteMessage uses the mid; each kind of id goes to its
// own engine call.
void IMMessage::DeleteLocalMessage(const std::string& cid, const std::string& local_id, const DoneCallback& onSuccess,
                                   const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::DeleteLocalMessage, &IMMessage::Instance(), cid, local_id,
                            onSuccess, onFailure))
    return;
  std::shared_ptr<OVXMsgService> service = MsgServiceOrFail(onFailure);
  if (!service)
    return;
  service->DeleteLocalMessage(cid, {local_id}, DirectSuccess(onSuccess), FailureWrapper("delete msg fail:", onFailure));
}

// The update names the message by cid and localid together. local_ext goes in as it stands,
// without the stored extension being read first, so nothing here merges the two.
void IMMessage::UpdateMessageLocalExtension(const std::string& cid, const std::string& localid,
                                            const std::map<std::string, std::string>& local_ext,
                                            const DoneCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::UpdateMessageLocalExtension, &IMMessage::Instance(), cid,
                            localid, local_ext, onSuccess, onFailure))
    return;
  std::shared_ptr<OVXMsgService> service = MsgServiceOrFail(onFailure);
  if (!service)
    return;
  ostrel::yorb::OVXMsgLocalExtensionUpdateInfo info;
  info.cid = cid;
  info.localid = localid;
  info.extension = local_ext;
  service->UpdateLocalExtension({info}, DirectSuccess(onSuccess),
                                FailureWrapper("update msg local extension fail:", onFailure));
}

// Works in two steps: GetMessage looks the message up, then on_message sorts it into text, reply
// or unsupported. The stored message is not changed; the caller only gets its content back.
void IMMessage::ReEditMessage(const std::string& cid, std::string mid, const ReEditCallback& onSuccess,
                              const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::ReEditMessage, &IMMessage::Instance(), cid, mid, onSuccess,
                            onFailure))
    return;
  std::shared_ptr<OVXMsgService> service = MsgServiceOrFail(onFailure);
  if (!service)
    return;
  // The callbacks are captured by value because the lookup may answer after this method has
  // returned.
  auto on_message = [onSuccess, onFailure](const OVXMessage& message) {
    // Read before the type is checked, as the text and reply branches both hand it on.
    std::map<std::string, std::string> at = getAtOpenMap(message);
    const ostrel::yorb::OVXMsgContentType type = message.content.content_type;
    if (type == ostrel::yorb::CONTENT_TYPE_TEXT) {
      if (onSuccess)
        onSuccess(type, message.content.text_content.text, std::string(), at);
      return;
    }
    // A reply comes back as markdown with the message it quotes, for the caller to quote again.
    std::string text;
    std::string quoted_mid;
    if (ReplyParts(message, &text, &quoted_mid)) {
      // The type given is not the stored one: a reply is stored as CONTENT_TYPE_CUSTOM, but the
      // caller gets CONTENT_TYPE_ROBOT_MARKDOWN.
      if (onSuccess)
        onSuccess(static_cast<int>(MessageContentType::CONTENT_TYPE_ROBOT_MARKDOWN), text, quoted_mid, at);
      return;
    }
    LOG(ERROR) << "ReEditMessage unsupport msg type:" << type;
    // Built as a client error with code -1, so the caller gets the same ErrorResult type as for a
    // failed lookup.
    ostrel::yorb::OVXError error =
        ostrel::yorb::MakeOVXError(ostrel::yorb::OVX_ERR_DOMAIN_CLIENT, -1, "msg type unsupport reedit.");
    if (onFailure)
      onFailure(ErrorResult(error));
  };
  service->GetMessage(cid, mid, on_message, FailureWrapper("ReEditMessage GetMessage msg fail:", onFailure));
}

}  // namespace biz
