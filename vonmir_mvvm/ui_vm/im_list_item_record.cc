/*
 * Builds the conversation list's map of one conversation from the engine's structure.
 * OVXConversationToVariant turns away what cannot be shown, chooses title, type and uid by the
 * kind of conversation, and adds times, flags and a preview of the last message. The preview comes
 * from RecalledText for a recalled message and otherwise from LastMessageText, which passes
 * structured texts on to StructuredText. Names known at this point come from the contact manager;
 * the list view-model overwrites titles and senders once it has the profiles.
 */
#include "vonmir_mvvm/ui_vm/im_list_item_record.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "base/logging.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/im/im_conversation_util.h"
#include "biz/im/im_message_dict.h"
#include "biz/im/im_message_util.h"
#include "utility/string_helper.h"
#include "vonmir_mvvm/ui_base/page_args.h"

namespace client_zell {

namespace {

using ostrel::yorb::OVXConversation;
using ostrel::yorb::OVXMessage;

// Compared with a conversation's biz_type before its type is looked at, so an entrance is
// recognised whatever type the engine gives it.
constexpr char kEntranceBizType[] = "23";

// Single and entrance: the member who is not the signed-in user, of the first two.
bool PeerOfFirstTwo(const OVXConversation& conversation, int64_t* uid) {
  if (conversation.userids.size() < 2)
    return false;
  int64_t first = 0;
  int64_t second = 0;
  // Both ids must be numbers although one is returned, since the first decides which of the two is
  // the peer. For the user 7, members 7 and 9 give 9, and so do 9 and 7. On failure the output is
  // left untouched.
  if (!page_args::IntFromText(conversation.userids[0].uid, &first) ||
      !page_args::IntFromText(conversation.userids[1].uid, &second))
    return false;
  *uid = first == biz::CurrentUser::GetOpenId() ? second : first;
  return true;
}

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  utility::ReplaceSubstringsAfterOffset(text, 0, from, to);
}

// Joins user and text elements in their order and skips other kinds. after_user remembers that a
// user came last, which puts the localised comma between neighbouring users of a system message:
// users A and B, then a text, read as A, comma, B, text.
std::string StructuredText(const OVXMessage& message, const std::map<std::string, std::string>& mentions) {
  std::string text;
  bool after_user = false;
  for (const auto& element : message.content.struct_content.elements) {
    if (element.element_type == ostrel::yorb::ELEMENT_TYPE_UID) {
      int64_t id = 0;
      utility::StringToInt64(element.uid_element.uid.uid, &id);
      if (message.display_style == ostrel::yorb::DISPLAY_STYLE_SYSTEM) {
        // A system message brings a nick of its own; the contact manager is asked when that is
        // empty. Unlike a mention in an ordinary message, a user without a name does not blank the
        // preview.
        std::string piece = element.uid_element.default_nick;
        if (piece.empty())
          piece = biz::ContactManager::Instance().GetNickByUid(id);
        if (after_user)
          piece = LS("pc_im_text_comma") + piece;
        text += piece;
      } else {
        const std::string nick = biz::ContactManager::Instance().GetNickByUid(id);
        // A mention of somebody unknown would read wrongly: the preview shows nothing instead.
        if (nick.empty())
          return std::string();
        text += "@" + nick;
      }
      after_user = true;
    } else if (element.element_type == ostrel::yorb::ELEMENT_TYPE_TEXT) {
      std::string piece = element.text_content.text;
      for (const auto& mention : mentions) {
        if (mention.second.empty()) {
          text.clear();
          break;
        }
        // The closing space belongs to the pattern: it keeps the mention "@12 " from matching the
        // start of "@123 " and leaving a stray 3 behind.
        ReplaceAll(&piece, "@" + mention.first + " ", "@" + mention.second + " ");
      }
      text += piece;
      after_user = false;
    }
  }
  return text;
}

// Switches on the type biz::getContentType works out. Its text case covers more than one raw
// content type, so that case looks at the raw type again. Kinds without a case give an empty
// preview.
std::string LastMessageText(const OVXMessage& message, const std::map<std::string, std::string>& mentions) {
  using biz::MessageContentType;
  switch (static_cast<MessageContentType>(biz::getContentType(message))) {
    case MessageContentType::CONTENT_TYPE_TEXT:
      if (message.content.content_type == ostrel::yorb::CONTENT_TYPE_STRUCT)
        return StructuredText(message, mentions);
      if (message.content.content_type == ostrel::yorb::CONTENT_TYPE_TEXT)
        return message.content.text_content.text;
      return std::string();
    case MessageContentType::CONTENT_TYPE_IMAGE:
      return LS("pc_im_list_last_message_image");
    case MessageContentType::CONTENT_TYPE_AUDIO:
      return LS("pc_im_list_last_message_audio");
    case MessageContentType::CONTENT_TYPE_COMMON_VIDEO:
      return LS("pc_im_list_last_message_video");
    case MessageContentType::CONTENT_TYPE_IM_SPACE_FILE:
      return LS("pc_im_list_last_message_file");
    case MessageContentType::CONTENT_TYPE_LINKED: {
      // The title is optional; a link without one shows the label alone.
      const std::map<std::string, std::string> link = biz::getLinkMessageExtension(message);
      auto title = link.find("title");
      return LS("pc_im_list_last_message_link") + " " + (title == link.end() ? std::string() : title->second);
    }
    case MessageContentType::CONTENT_TYPE_ROBOT_MARKDOWN:
      // The reply's text with its mentions named, as previews show it everywhere.
      return biz::getContentText(message);
    case MessageContentType::CONTENT_TYPE_ZELL_CARD_V2:
      return biz::ParseZell2Attachments(message.content.custom_content.binary_data);
    default:
      return std::string();
  }
}

// As the chat page marks a recalled message: its sender, "you" for the user's own, then that it was recalled.
std::string RecalledText(const OVXMessage& message, bool sender_self) {
  if (sender_self)
    return LS("pc_im_list_last_message_recalled_by_self");
  int64_t id = 0;
  utility::StringToInt64(message.sender.uid, &id);
  // A sender without a known nick is named by the raw id, so the sentence still has a subject
  // until the profile arrives.
  const std::string nick = biz::ContactManager::Instance().GetNickByUid(id);
  return RecalledByText(nick.empty() ? message.sender.uid : nick);
}

}  // namespace

// Name and localised text are joined without a separator, so any space between them has to come
// from the text. RecalledText and the list's later rewrite share this, which keeps both wordings
// alike.
std::string RecalledByText(const std::string& sender_name) {
  return sender_name + LS("pc_im_list_last_message_recalled");
}

// Every refusal returns null, so a caller never sees a half-filled record but has to test the
// pointer before using it.
VariantPtr OVXConversationToVariant(const OVXConversation& conversation) {
  if (conversation.status != ostrel::yorb::CONV_STATUS_NORMAL)
    return nullptr;
  const int64_t own_id = biz::CurrentUser::GetOpenId();
  const std::string own_text = std::to_string(own_id);
  const OVXMessage& last = conversation.last_msg;

  auto record = std::make_shared<Variant>(Variant::Map());
  Variant& r = *record;
  r["cid"] = Variant(conversation.cid);
  r["parent_cid"] = Variant(conversation.parent_id);
  r["last_msg_is_read"] = Variant(true);

  const bool entrance = conversation.biz_type == kEntranceBizType;
  int64_t uid = 0;
  if (entrance) {
    if (!PeerOfFirstTwo(conversation, &uid))
      return nullptr;
    // An entrance has no name of its own here; the peer's nick fills the title later.
    r["title"] = Variant("");
    r["type"] = Variant("entrance");
    r["entrance_id"] = Variant(std::to_string(uid));
  } else if (conversation.type == ostrel::yorb::CONV_TYPE_SINGLE) {
    if (!PeerOfFirstTwo(conversation, &uid))
      return nullptr;
    const ostrel::yorb::OVXUserId& second = conversation.userids[1];
    r["title"] = Variant(second.domain + "(" + second.uid + ")");
    r["type"] = Variant("single");
  } else if (conversation.type == ostrel::yorb::CONV_TYPE_GROUP) {
    // For a group the record's uid is the owner's, not that of a peer or sender.
    if (!page_args::IntFromText(conversation.owner_uid.uid, &uid))
      return nullptr;
    r["title"] = Variant(conversation.title);
    r["type"] = Variant("group");
  } else {
    LOG(ERROR) << "not multi_conv and unspoort type " << static_cast<int>(conversation.type);
    return nullptr;
  }
  r["uid"] = Variant(static_cast<long>(uid));

  // Stays 0 without an "updateAt", and the larger of the two times is taken below: modify_time 100
  // with "updateAt" 250 sorts as 250, with 50 or none as 100.
  int64_t stamp = 0;
  auto update_at = conversation.local_extension.find("updateAt");
  if (update_at != conversation.local_extension.end())
    utility::StringToInt64(update_at->second, &stamp);

  const std::map<std::string, std::string> mentions = biz::getAtOpenMap(last);
  const bool sender_self = last.sender.uid == own_text;
  // Messages of the user's own and messages already read do not count. Otherwise a mention of the
  // user or of everybody is enough.
  r["is_at_me"] = Variant(!sender_self && !last.is_read &&
                          (mentions.count(own_text) > 0 || mentions.count(std::to_string(biz::kAtAllOpenId)) > 0));

  r["is_multi_conv"] = Variant(entrance);
  // A parent id makes the conversation an entrance's child; storeUpdate in the list view-model
  // chooses between main list and sub-list by this flag.
  r["is_multi_sub_conv"] = Variant(!conversation.parent_id.empty());
  r["orgline"] = Variant("");
  r["draft"] = Variant(conversation.draft);
  r["last_msg_id"] = Variant(last.mid);
  // The row's time is its last message's: the conversation's own time stays at a later message deleted since.
  r["last_msg_time"] = Variant(static_cast<long>(last.created_at > 0 ? last.created_at : conversation.modify_time));
  r["modify_time"] = Variant(static_cast<long>(std::max(conversation.modify_time, stamp)));
  r["top_rank"] = Variant(static_cast<long>(conversation.top_rank));
  r["biz_type"] = Variant(conversation.biz_type);
  r["icon"] = Variant(conversation.icon);
  r["is_sender_self"] = Variant(sender_self);
  r["is_sender_recall"] = Variant(last.is_recall);
  r["is_receive_new"] = Variant(conversation.red_point != 0);
  r["is_notify_off"] = Variant(conversation.mute_notification);
  r["is_mute_all"] = Variant(conversation.silence_all);
  r["at_all_permission"] = Variant(biz::getConvMemberPermission(conversation, "atAllPermission", 0) == 0);
  // Muting zeroes the number but not is_receive_new above: 3 unread messages in a muted
  // conversation give red_point 0 and is_receive_new true.
  r["red_point"] = Variant(static_cast<long>(conversation.mute_notification ? 0 : conversation.red_point));
  r["avatar_media_id"] = Variant(conversation.icon);
  r["last_msg_text"] = Variant(last.is_recall ? RecalledText(last, sender_self) : LastMessageText(last, mentions));
  return record;
}

void RegisterIMListItemDataType() {
  // The static local does the once-only part: C++ runs its initialiser a single time, even when
  // several threads arrive together.
  static const int registered = qRegisterMetaType<IMListItemData>("client_zell::IMListItemData");
  (void)registered;
}

}  // namespace client_zell
