/*
 * Turns the engine's message events into calls on the IMMessage facade, adjusting some messages on
 * the way. Handlers copy the batch into a task for the file-background thread, because the
 * engine's vector need not outlive the call. Structured messages take a longer path: they are
 * announced as they are, then again once the contact lookup has returned the mentioned users'
 * names. Changes to urgent notices, known by "zellId" in the user extension, are split by sender:
 * the user's own get read and unread figures, those of others may leave the tray.
 */
#include "biz/im/im_message_listener.h"

#include <list>
#include <map>
#include <memory>
#include <string>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/biz_others/error_result.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/contact/user_profile.h"
#include "biz/contact/zzell_status_store.h"
#include "biz/im/im_encrypt.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_attachment.h"
#include "biz/im/im_message_util.h"
#include "biz/im/message_box/message_box_manager.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/json_parse.h"

namespace biz {

using ostrel::yorb::OVXMessage;
using ostrel::yorb::OVXNewMessage;

namespace {

// User-extension keys of urgent-notice messages.
const char kZellIdKey[] = "zellId";
const char kSelfReadStatusKey[] = "selfReadStatus";
const char kReadInfoKey[] = "readInfo";
const char kUnreadValue[] = "unread";

IMMessage& Facade() {
  return IMMessage::Instance();
}

// In decimal text, because sender.uid is a string and is compared with it directly.
std::string MyUid() {
  return std::to_string(CurrentUser::GetOpenId());
}

// The users a structured message mentions, in element order; a uid that is not wholly a number keeps the
// number it starts with.
std::vector<int64_t> MentionedIds(const OVXMessage& msg) {
  std::vector<int64_t> ids;
  for (const ostrel::yorb::OVXMsgStructElement& element : msg.content.struct_content.elements) {
    if (element.element_type != ostrel::yorb::ELEMENT_TYPE_UID)
      continue;
    // The parse result is not checked: "12ab" gives 12, and a uid with no leading digits leaves 0.
    // The list therefore has one entry for each mention, repeats included.
    int64_t id = 0;
    base::StringToInt64(element.uid_element.uid.uid, &id);
    ids.push_back(id);
  }
  return ids;
}

// Fills in the names of mentioned users that came without one.
OVXMessage WithNames(const OVXMessage& msg, const std::list<std::shared_ptr<UserProfile>>& profiles) {
  // Joins profiles to mentions by numeric uid, so the order of the profiles does not matter and a
  // user mentioned twice is named in both places.
  std::map<int64_t, std::string> nicks;
  for (const std::shared_ptr<UserProfile>& profile : profiles) {
    if (profile)
      nicks[profile->uid()] = profile->nick();
  }
  OVXMessage named = msg;
  for (ostrel::yorb::OVXMsgStructElement& element : named.content.struct_content.elements) {
    // A name that came with the message wins over the profile's nick.
    if (element.element_type != ostrel::yorb::ELEMENT_TYPE_UID || !element.uid_element.default_nick.empty())
      continue;
    // Must parse as MentionedIds does, or the id looked up here would differ from the one the
    // profile was requested by.
    int64_t id = 0;
    base::StringToInt64(element.uid_element.uid.uid, &id);
    // A user without a returned profile keeps the empty name; find() avoids adding a blank entry
    // to the map.
    auto nick = nicks.find(id);
    if (nick != nicks.end())
      element.uid_element.default_nick = nick->second;
  }
  return named;
}

// The business info of a stored message: the searchable plain text of texts, files and replies. False for
// other kinds, which get no update.
bool StoredBizInfo(const OVXMessage& msg, ostrel::yorb::OVXMsgBizUpdateInfo* info) {
  // The ids are filled in before the kind is known, so after a false return the info is only
  // partly set and must be dropped.
  info->cid = msg.cid;
  info->localid = msg.localid;
  info->update_mode = ostrel::yorb::UPDATE_ALL;
  switch (msg.content.content_type) {
    case ostrel::yorb::CONTENT_TYPE_TEXT: {
      // Decryption rewrites the message in place, so it works on a copy and the caller's message
      // keeps its content.
      OVXMessage plain = msg;
      DecryptTextMessage(plain);
      info->biz_info.biz_tag = msg.biz_info.biz_tag;
      info->biz_info.biz_text = plain.content.text_content.text;
      return true;
    }
    case ostrel::yorb::CONTENT_TYPE_CUSTOM: {
      // Starts from the stored info, so a custom message of another type, or one whose JSON does
      // not parse, still returns true with its text as it was.
      info->biz_info = msg.biz_info;
      const std::string& json = msg.content.custom_content.binary_data;
      if (msg.content.custom_content.type == kMsgContentTypeFile) {
        FileMsgAttachments file;
        if (rapid_json::JsonStrToClass(json, file) && !file.attachments.empty())
          info->biz_info.biz_text = file.attachments[0].extension.f_name;
      } else if (msg.content.custom_content.type == kMsgContentTypeReply) {
        ReplyMsgAttachments reply;
        // The reply text with each "@<id> " shown by the name the sender gave.
        if (rapid_json::JsonStrToClass(json, reply) && !reply.attachments.empty())
          info->biz_info.biz_text = getContentText(msg);
      }
      return true;
    }
    default:
      return false;
  }
}

// The figures of a sent urgent notice from its "readInfo"; false when it holds none.
bool ReadInfoFigures(const std::string& read_info, int32_t* read, int32_t* unread) {
  // For {"readCount":3,"unreadCount":2} this gives read 3 and unread 2. A missing member, a quoted
  // number or a fraction makes it return false, with both outputs untouched.
  rapidjson::Document doc;
  if (utility::ParseJson(read_info, doc) != utility::JsonParseResult::kOk || !doc.IsObject())
    return false;
  auto read_count = doc.FindMember("readCount");
  auto unread_count = doc.FindMember("unreadCount");
  if (read_count == doc.MemberEnd() || unread_count == doc.MemberEnd() || !read_count->value.IsInt() ||
      !unread_count->value.IsInt()) {
    return false;
  }
  *read = read_count->value.GetInt();
  *unread = unread_count->value.GetInt();
  return true;
}

}  // namespace

// Splits the batch: other kinds go to the facade at once, structured ones are gathered and posted
// together in their original order.
void IMMessageListener::OnAddedMessages(const std::vector<OVXNewMessage>& new_messages) {
  std::vector<OVXNewMessage> structured;
  for (const OVXNewMessage& new_message : new_messages) {
    if (new_message.msg.content.content_type == ostrel::yorb::CONTENT_TYPE_STRUCT) {
      structured.push_back(new_message);
    } else {
      Facade().OnMessageAdd(new_message.msg);
    }
  }
  if (structured.empty())
    return;
  // The task holds a shared reference, so the listener outlives its release by the facade until
  // the task has run. This needs the listener to be owned by a shared_ptr already.
  std::shared_ptr<IMMessageListener> self = shared_from_this();
  CefPostTask(TID_FILE_BACKGROUND, [self, structured] { self->OnAddStructMessage(structured); });
}

// Posts once more although it already runs on the file-background thread, which puts the
// structured messages behind the tasks queued there by then.
void IMMessageListener::OnAddStructMessage(const std::vector<OVXNewMessage>& list) {
  CefPostTask(TID_FILE_BACKGROUND, [list] {
    for (const OVXNewMessage& new_message : list) {
      const OVXMessage msg = new_message.msg;
      std::vector<int64_t> ids = MentionedIds(msg);
      // Announced before the lookup, so a slow or failed lookup delays or loses only the names,
      // not the message.
      Facade().OnMessageAdd(msg);
      ContactManager::Instance().GetUserProfileLightByIds(
          ids,
          [msg](const std::list<std::shared_ptr<UserProfile>>& profiles) {
            // The same message is added a second time, so whoever handles an add must accept a
            // repeat and take the later copy as the fuller one.
            Facade().OnMessageAdd(WithNames(msg, profiles));
          },
          [](const ErrorResult& error) { LOG(ERROR) << "GetUserProfileLightByIds failed, " << error.debugString(); });
    }
  });
}

void IMMessageListener::OnRemovedMessages(const std::vector<OVXMessage>& messages) {
  CefPostTask(TID_FILE_BACKGROUND, [messages] {
    for (const OVXMessage& msg : messages) {
      // A message removed without the deleted mark is skipped whole: its long-text file stays too.
      if (!msg.is_delete)
        continue;
      // A long text's file goes with the last message that names it: one that hands it on gives it up first.
      const std::string file = LongTextFileOf(msg);
      if (!file.empty())
        DeleteLongTextFile(file);
      Facade().OnMessageDelete(msg.cid, msg.localid, msg.mid);
    }
  });
}

void IMMessageListener::OnStoredMessages(const std::vector<OVXMessage>& messages) {
  CefPostTask(TID_FILE_BACKGROUND, [messages] {
    // Gathers the whole batch into one update call; the null callbacks mean that nobody hears its
    // outcome.
    std::vector<ostrel::yorb::OVXMsgBizUpdateInfo> infos;
    for (const OVXMessage& msg : messages) {
      ostrel::yorb::OVXMsgBizUpdateInfo info;
      if (StoredBizInfo(msg, &info))
        infos.push_back(info);
    }
    if (!infos.empty())
      Facade().UpdateLocalMessagesBizInfo(infos, nullptr, nullptr);
  });
}

void IMMessageChangeListener::OnMsgUnreadCountChanged(const std::vector<OVXMessage>& messages) {
  const std::string me = MyUid();
  std::vector<OVXMessage> reported;
  for (const OVXMessage& msg : messages) {
    auto zell_id = msg.user_extension.find(kZellIdKey);
    // Ordinary messages and notices from other users keep the engine's own counts.
    if (zell_id == msg.user_extension.end() || msg.sender.uid != me) {
      reported.push_back(msg);
      continue;
    }
    // The store finds a notice's figures by its id; a notice it has no figures for yet is held back
    // until the store's own query reports them.
    ZellReadStatus status;
    // The notice's ids go in first; on success the store's figures are read back from the same
    // object.
    status.zellId = zell_id->second;
    status.cid = msg.cid;
    status.mid = msg.mid;
    status.lid = msg.localid;
    if (!ZZellStatusStore::Instance().GetMyZellReadCount(msg.cid, msg.localid, msg.mid, status))
      continue;
    OVXMessage counted = msg;
    counted.unread_count = status.unreadCount;
    // The receivers are the sum of both groups: 2 unread and 3 read make 5.
    counted.receiver_count = status.unreadCount + status.readCount;
    reported.push_back(counted);
  }
  if (reported.empty())
    return;
  CefPostTask(TID_FILE_BACKGROUND, [reported] {
    for (const OVXMessage& msg : reported)
      Facade().OnMessageUnreadCountChanged(msg);
  });
}

void IMMessageChangeListener::OnMsgReadStatusChanged(const std::vector<OVXMessage>& messages) {
  CefPostTask(TID_FILE_BACKGROUND, [messages] {
    for (const OVXMessage& msg : messages)
      Facade().OnMessageReadStatusChange(msg);
  });
}

void IMMessageChangeListener::OnMsgExtensionChanged(const std::vector<OVXMessage>& messages) {
  CefPostTask(TID_FILE_BACKGROUND, [messages] {
    for (const OVXMessage& msg : messages)
      Facade().OnMessageRefresh(msg);
  });
}

void IMMessageChangeListener::OnMsgLocalExtensionChanged(const std::vector<OVXMessage>& messages) {
  OnMsgExtensionChanged(messages);
}

// Posts up to two events for a notice: the new counts first, when there are any, then the
// extension change. Messages without a "zellId" raise neither.
void IMMessageChangeListener::OnMsgUserExtensionChanged(const std::vector<OVXMessage>& messages) {
  const std::string me = MyUid();
  for (const OVXMessage& msg : messages) {
    OVXMessage copy = msg;
    auto zell_id = copy.user_extension.find(kZellIdKey);
    if (zell_id == copy.user_extension.end())
      continue;
    if (copy.sender.uid != me) {
      // Read elsewhere: the notice leaves the tray.
      auto read_status = copy.user_extension.find(kSelfReadStatusKey);
      // A missing status leaves the tray alone; a status that is present with a value other than
      // "unread" counts as read.
      if (read_status != copy.user_extension.end() && read_status->second != kUnreadValue) {
        MessageBoxZellTrayNotify notify;
        notify.cid_ = copy.cid;
        notify.mid_ = copy.mid;
        notify.zellid_ = zell_id->second;
        notify.show_ = false;
        MessageBoxManager::Instance().ZellNotify(notify);
      }
    } else {
      auto read_info = copy.user_extension.find(kReadInfoKey);
      int32_t read = 0;
      int32_t unread = 0;
      // When the figures cannot be read, the copy keeps the engine's counts and only the extension
      // change is reported.
      if (read_info != copy.user_extension.end() && ReadInfoFigures(read_info->second, &read, &unread)) {
        copy.unread_count = unread;
        copy.receiver_count = read + unread;
        CefPostTask(TID_FILE_BACKGROUND, [copy] { Facade().OnMessageUnreadCountChanged(copy); });
      }
    }
    CefPostTask(TID_FILE_BACKGROUND, [copy] { Facade().OnMessageUserExtentionChanged(copy); });
  }
}

void IMMessageChangeListener::OnMsgRecalled(const std::vector<OVXMessage>& messages) {
  CefPostTask(TID_FILE_BACKGROUND, [messages] {
    for (const OVXMessage& msg : messages) {
      // The mark is tested for each message, so one unmarked entry does not hold back the rest of
      // the batch.
      if (msg.is_recall)
        Facade().OnMessageRecall(msg);
    }
  });
}

void IMMessageChangeListener::OnMsgStatusChanged(const std::vector<OVXMessage>& messages) {
  // A send that has ended, either way, no longer needs the encrypted files made for its upload.
  for (const OVXMessage& msg : messages) {
    // Runs on the calling thread, before the status change is posted. A message in another state
    // keeps its files, since its upload may still need them.
    if (msg.status == ostrel::yorb::SEND_STATUS_SENT_SUCCESS || msg.status == ostrel::yorb::SEND_STATUS_SEND_FAIL)
      DropEncryptedUploads(msg.cid, msg.localid);
  }
  CefPostTask(TID_FILE_BACKGROUND, [messages] {
    for (const OVXMessage& msg : messages)
      Facade().OnMessageSendStatusChange(msg);
  });
}

// Upload progress is not passed on to the facade; the empty body only satisfies the engine's
// interface.
void IMMessageChangeListener::OnMsgSendMediaProgressChanged(const ostrel::yorb::OVXMsgSendMediaProgress& progress) {}

}  // namespace biz
