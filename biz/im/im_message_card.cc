// Link cards: a custom message carrying one web address with its title, text and picture.
#include <map>
#include <string>

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/im/im_conversation_result.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_attachment.h"
#include "biz/im/im_message_hook.h"
#include "biz/im/im_message_send_line.h"
#include "biz/im/im_message_util.h"
#include "biz/im/im_service.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/rapidjson_helper.h"
#include "utility/thread_post.h"

namespace biz {

using ostrel::yorb::OVXMessage;
using ostrel::yorb::OVXMsgSendMessage;
using ostrel::yorb::OVXMsgService;

namespace {

// Puts the address in both places a reader may look. Title, text and picture stay empty for the
// caller to fill in.
LinkedMsgAttachment CardOf(const std::string& url) {
  LinkedMsgAttachment card;
  card.extension.source_from = std::to_string(1);
  card.extension.source_url = url;
  card.url = url;
  return card;
}

// Wraps the card in a list of one, because readers look for an "attachments" array and take its
// first element.
std::string CardJson(const LinkedMsgAttachment& card) {
  LinkedMsgAttachments cards;
  cards.attachments.push_back(card);
  std::string json;
  rapid_json::JsonStrFromClass(json, cards, false);
  return json;
}

// The content type and the custom type belong together: the first marks the content as custom, the
// second tells the receiver to read the binary data as a link card.
OVXMsgSendMessage CardMessage(const std::string& cid, const LinkedMsgAttachment& card,
                              const ostrel::yorb::OVXMsgXpnPush& push) {
  OVXMsgSendMessage msg;
  msg.cid = cid;
  msg.content.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
  msg.content.custom_content.type = kMsgContentTypeLinked;
  msg.content.custom_content.binary_data = CardJson(card);
  msg.xpn_push = push;
  return msg;
}

}  // namespace

// Asks the engine about an address and answers with a map that has exactly the keys "url",
// "title", "desc" and "pic_media_id". Either callback may be empty.
void IMMessage::ParseUrl(const std::string& url, const ParseUrlCallback& onSuccess,
                         const EngineFailureCallback& onFailure) {
  // True means the same call was posted to the file thread, so this run must stop or the address
  // would be parsed twice.
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::ParseUrl, &IMMessage::Instance(), url, onSuccess,
                            onFailure))
    return;
  std::shared_ptr<OVXMsgService> service = msg_service();
  if (!service) {
    LOG(ERROR) << "msg service is nullptr";
    if (onFailure)
      onFailure(ostrel::yorb::MakeOVXError(ostrel::yorb::OVX_ERR_DOMAIN_CLIENT, -1, "nullptr"));
    return;
  }
  // Captures the callback by value, since the answer may come after this method has returned.
  auto on_link = [onSuccess](const ostrel::yorb::OVXShareLink& link) {
    std::map<std::string, std::string> option = {
        {"url", link.url}, {"title", link.title}, {"desc", link.desc}, {"pic_media_id", link.pic_media_id}};
    if (onSuccess)
      onSuccess(option);
  };
  auto on_error = [onFailure](const ostrel::yorb::OVXError& error) {
    if (onFailure)
      onFailure(error);
  };
  service->ParseUrl(url, on_link, on_error);
}

// Builds a card with only the address, binds a handler that looks up title, text and picture while
// the message is held, then queues the send.
void IMMessage::SendCardLinkMessage(const std::string& cid, const std::string& url, const MessageCallback& onSuccess,
                                    const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::SendCardLinkMessage, &IMMessage::Instance(), cid, url,
                            onSuccess, onFailure))
    return;
  std::shared_ptr<OVXMsgService> service = MsgServiceOrFail(onFailure);
  if (!service)
    return;
  OVXMsgSendMessage msg = CardMessage(cid, CardOf(url), BuildXpnPushParam());
  // The handler runs after this method is done, so it takes its own copy of the card's JSON.
  const std::string written = msg.content.custom_content.binary_data;
  // Fills in the card while the engine holds the message before sending; `done` runs once whatever the parse.
  ProccessHandler handler = [written](OVXMessage& pending, std::function<void(OVXMessage&)> done) {
    LinkedMsgAttachments cards;
    rapid_json::JsonStrToClass(written, cards);
    // Without a readable card there is nothing to fill in, but the held message must still be
    // released, so it goes on unchanged.
    if (cards.attachments.empty()) {
      done(pending);
      return;
    }
    const LinkedMsgAttachment first = cards.attachments.front();
    // The parse can answer after the handler has returned, when the reference may no longer be
    // valid; hence a copy is kept for `done`.
    OVXMessage copy = pending;
    auto finish = [copy, first, done](const std::map<std::string, std::string>& option) mutable {
      LinkedMsgAttachment card = first;
      // A missing key gives an empty string. The failure path passes an empty map, so title, text
      // and picture all end up empty and the card goes out with its address alone.
      auto value = [&option](const char* key) {
        auto it = option.find(key);
        return it == option.end() ? std::string() : it->second;
      };
      card.title = value("title");
      card.text = value("desc");
      card.mediaid = value("pic_media_id");
      copy.content.custom_content.binary_data = CardJson(card);
      done(copy);
    };
    // Success and failure both end in finish, which calls `done`; a failed parse must not hold the
    // message back.
    IMMessage::Instance().ParseUrl(first.url, finish, [finish](const ostrel::yorb::OVXError&) mutable { finish({}); });
  };
  std::shared_ptr<IMMessageHook> hook = IMService::Instance().GetMessageHook();
  // Has to come before the send below, or the message could pass the hook with no handler bound.
  // Without a hook the bare card is sent.
  if (hook)
    hook->BindProccessHandler(msg, handler);
  // The captured shared pointer keeps the service alive until the queued send runs.
  SendLine::Instance().Run([service, msg, onSuccess, onFailure] {
    service->SendMessage(msg, nullptr, DirectSuccess(onSuccess), FailureWrapper("send text msg fail:", onFailure), {});
  });
}

// For callers that already know title, text and picture: the card is complete at once, so neither
// ParseUrl nor the message hook is involved.
void IMMessage::SendCardLinkMessageV3(const std::string& cid, const std::string& url, const std::string& title,
                                      const std::string& text, const std::string& image,
                                      const MessageCallback& onSuccess, const FailureCallback& onFailure) {
  std::shared_ptr<OVXMsgService> service = msg_service();
  if (!service) {
    AnswerServiceMissing(onFailure);
    return;
  }
  LinkedMsgAttachment card = CardOf(url);
  card.title = title;
  card.text = text;
  card.mediaid = image;
  const OVXMsgSendMessage msg = CardMessage(cid, card, BuildXpnPushParam());
  SendLine::Instance().Run([service, msg, onSuccess, onFailure] {
    service->SendMessage(msg, nullptr, DirectSuccess(onSuccess), FailureWrapper(std::string(), onFailure), {});
  });
}

}  // namespace biz
