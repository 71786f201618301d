/*
 * Reads engine message records into the numbers and texts that pages show, and turns typed text
 * into engine elements. The helpers in the unnamed namespaces do the table lookups, JSON reading
 * and replacing; the mention map from getAtOpenMap feeds both the text of a reply and the
 * dictionary for the pages, and all mention replacing ends in ReplaceMentions. Another group
 * names, recognises and deletes the files of over-long texts. Nothing is remembered between calls
 * except constant tables, but nicknames, localised words and the data folder come from shared
 * managers, so one message can read differently later.
 */
#include "biz/im/im_message_util.h"

#include <cctype>
#include <cerrno>
#include <regex>
#include <utility>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/utf_string_conversions.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/im/im_message_attachment.h"
#include "davidi/ovx_services.h"
#include "utility/json_parse.h"
#include "utility/os_shell.h"
#include "include/cef_values.h"
#include "utility/rapidjson_helper.h"

namespace biz {

namespace {

using ostrel::yorb::OVXMessage;

// A scoped enumerator does not convert to int by itself.
int PageType(MessageContentType type) {
  return static_cast<int>(type);
}

// Engine content types and custom types share one table.
const std::map<int32_t, int>& ContentTypeTable() {
  // Structured texts count as plain text for the pages. Custom kinds without a row, such as merged
  // messages and name cards, come out as unknown.
  static const std::map<int32_t, int> table = {
      {ostrel::yorb::CONTENT_TYPE_UNKNOW, PageType(MessageContentType::CONTENT_TYPE_UNKNOWN)},
      {ostrel::yorb::CONTENT_TYPE_TEXT, PageType(MessageContentType::CONTENT_TYPE_TEXT)},
      {ostrel::yorb::CONTENT_TYPE_IMAGE, PageType(MessageContentType::CONTENT_TYPE_IMAGE)},
      {ostrel::yorb::CONTENT_TYPE_AUDIO, PageType(MessageContentType::CONTENT_TYPE_AUDIO)},
      {ostrel::yorb::CONTENT_TYPE_VIDEO, PageType(MessageContentType::CONTENT_TYPE_COMMON_VIDEO)},
      {ostrel::yorb::CONTENT_TYPE_GEO, PageType(MessageContentType::CONTENT_TYPE_GEO)},
      {ostrel::yorb::CONTENT_TYPE_STRUCT, PageType(MessageContentType::CONTENT_TYPE_TEXT)},
      {ostrel::yorb::CONTENT_TYPE_LINK, PageType(MessageContentType::CONTENT_TYPE_LINKED)},
      {kMsgContentTypeFile, PageType(MessageContentType::CONTENT_TYPE_IM_SPACE_FILE)},
      {kMsgContentTypeOnlineSafetyFile, PageType(MessageContentType::CONTENT_TYPE_IM_SPACE_FILE)},
      {kMsgContentTypeReply, PageType(MessageContentType::CONTENT_TYPE_ROBOT_MARKDOWN)},
      {kMsgContentTypeZellCard, PageType(MessageContentType::CONTENT_TYPE_ZELL_CARD_V2)},
  };
  return table;
}

// There is no default label, so a compiler can warn when an enumerator is not handled; a value
// outside the enumeration reaches the last return.
int SendStatusOf(ostrel::yorb::OVXMsgSendStatus status) {
  switch (status) {
    case ostrel::yorb::SEND_STATUS_UNKNOWN:
      return static_cast<int>(MessageStatus::MESSAGE_STATUS_UNKNOWN);
    case ostrel::yorb::SEND_STATUS_SENT_SUCCESS:
      return static_cast<int>(MessageStatus::MESSAGE_STATUS_SENT);
    case ostrel::yorb::SEND_STATUS_SENDING:
      return static_cast<int>(MessageStatus::MESSAGE_STATUS_SENDING);
    case ostrel::yorb::SEND_STATUS_SEND_FAIL:
      return static_cast<int>(MessageStatus::MESSAGE_STATUS_SENDFAIL);
  }
  return static_cast<int>(MessageStatus::MESSAGE_STATUS_UNKNOWN);
}

// The leading decimal number of a text, 0 when it starts with none.
int LeadingInt(const std::string& text) {
  int value = 0;
  // The result is ignored because the number is written even when other characters follow: "12ab"
  // gives 12.
  base::StringToInt(text, &value);
  return value;
}

bool IsCustom(const OVXMessage& message, int32_t custom_type) {
  return message.content.content_type == ostrel::yorb::CONTENT_TYPE_CUSTOM &&
         message.content.custom_content.type == custom_type;
}

// Left to right, without rescanning what was inserted. An occurrence of a key that ends in a digit counts
// only where no further digit follows: otherwise the key of one id would match the start of a longer id.
template <class String>
void ReplaceMentions(String& text, const String& key, const String& replacement) {
  // An empty key has no last character to test and would match at every position.
  if (key.empty())
    return;
  const bool digit_bounded = key.back() >= '0' && key.back() <= '9';
  String out;
  size_t from = 0;
  // With key "@12" and replacement "@Al", the text "@123 @12" matches at 0, where the digit 3
  // follows, so the search goes on from 1. The match at 5 counts: "@123 " is copied, "@Al" added,
  // and the result is "@123 @Al".
  for (size_t at = text.find(key); at != String::npos; at = text.find(key, at + 1)) {
    const size_t end = at + key.size();
    if (digit_bounded && end < text.size() && text[end] >= '0' && text[end] <= '9')
      continue;
    out.append(text, from, at - from);
    out += replacement;
    from = end;
    // The loop adds one before it searches again, so this resumes exactly at the end of the match.
    at = end - 1;
  }
  // Each replacement moves `from` past a key that is not empty, so 0 means none was made and the
  // text stays untouched.
  if (from == 0)
    return;
  out.append(text, from, String::npos);
  text.swap(out);
}

template <class Map>
void CapAtOpenIds(const Map& source, Map& target) {
  if (source.size() <= kAtOpenIdsMax) {
    target = source;
    return;
  }
  // The entries kept are those with the lowest ids, because a map is walked in key order; of 301
  // entries the one with the highest id is dropped. The size test above keeps the iterator within
  // the map.
  auto end = source.begin();
  std::advance(end, kAtOpenIdsMax);
  target = Map(source.begin(), end);
}

std::string Extension(const std::string& file_name) {
  // The dot belongs to the result: "a.tar.GZ" gives ".gz", and a name without a dot gives an empty
  // text.
  const size_t dot = file_name.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : file_name.substr(dot);
  // tolower is undefined for negative values, which a plain char outside ASCII can have, hence the
  // cast.
  for (char& c : extension)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

bool FirstReplyExtension(const OVXMessage& message, ReplyMsgAttachmentExtension& extension) {
  ReplyMsgAttachments reply;
  // `extension` is written only when true is returned. Attachments after the first are not looked
  // at.
  if (!rapid_json::JsonStrToClass(message.content.custom_content.binary_data, reply) || reply.attachments.empty())
    return false;
  extension = reply.attachments[0].extension;
  return true;
}

}  // namespace

int getContentType(const OVXMessage& message) {
  // The engine's type is tried first. The custom type is consulted only for custom contents, which
  // have no row of their own under the engine's type.
  const auto& table = ContentTypeTable();
  auto found = table.find(message.content.content_type);
  if (found != table.end())
    return found->second;
  if (message.content.content_type == ostrel::yorb::CONTENT_TYPE_CUSTOM) {
    found = table.find(message.content.custom_content.type);
    if (found != table.end())
      return found->second;
  }
  return PageType(MessageContentType::CONTENT_TYPE_UNKNOWN);
}

int getSendStatus(const OVXMessage& message) {
  int status = SendStatusOf(message.status);
  // A stored status overrides the engine's: with "-1" stored the message shows as failed even if
  // the engine reports it sent. For a file a stored "1" counts as well, so it shows as sent
  // whatever the engine says. A stored text that starts with no number reads as 0, which is the
  // sending status.
  auto local = message.local_extension.find(kLocalExtSendStatus);
  if (local == message.local_extension.end())
    return status;
  // "1" is what the send path stores once sent; the engine's view then stands, except for files, whose
  // upload finishes after the engine's send.
  if (local->second != "1" || IsCustom(message, kMsgContentTypeFile))
    status = LeadingInt(local->second);
  return status;
}

int getReadStatus(const OVXMessage& message) {
  // The user's own messages are judged by the count of unread, those of others by the read flag,
  // so a result also tells which side the message is on.
  if (getSenderUidNumber(message) == CurrentUser::GetOpenId()) {
    return static_cast<int>(message.unread_count != 0 ? MessageReadStatus::MESSAGE_READ_STATUS_SOME_UNREAD
                                                      : MessageReadStatus::MESSAGE_READ_STATUS_ALL_READ);
  }
  return static_cast<int>(message.is_read ? MessageReadStatus::MESSAGE_READ_STATUS_READ
                                          : MessageReadStatus::MESSAGE_READ_STATUS_UNREAD);
}

int getUploadStatus(const OVXMessage& message) {
  // A missing entry and one that starts with no number both give 0.
  auto found = message.extension.find(kLocalExtUploadStatus);
  return found == message.extension.end() ? 0 : LeadingInt(found->second);
}

bool isSystemMsg(const OVXMessage& message) {
  // The content type alone is not enough: a user's message with mentions is structured too.
  return message.content.content_type == ostrel::yorb::CONTENT_TYPE_STRUCT &&
         message.display_style == ostrel::yorb::DISPLAY_STYLE_SYSTEM;
}

std::string getSenderUid(const OVXMessage& message) {
  return message.sender.uid;
}

int64_t getSenderUidNumber(const OVXMessage& message) {
  int64_t uid = 0;
  // Stricter than LeadingInt: "12ab" gives 0 here, not 12, so a half-numeric id is not mistaken
  // for the user with that number.
  if (!base::StringToInt64(message.sender.uid, &uid))
    return 0;
  return uid;
}

int64_t getCreateAt(const OVXMessage& message) {
  return message.created_at;
}

int getSenderReadCount(const OVXMessage&) {
  return 0;
}

int getSenderUnReadCount(const OVXMessage&) {
  return 0;
}

std::string getContentText(const OVXMessage& message) {
  if (message.content.content_type == ostrel::yorb::CONTENT_TYPE_TEXT)
    return message.content.text_content.text;
  // Structured texts give "" here; getTextWithNames is the one that spells them out.
  if (!IsCustom(message, kMsgContentTypeReply))
    return std::string();
  ReplyMsgAttachmentExtension extension;
  if (!FirstReplyExtension(message, extension))
    return std::string();
  std::string text = extension.replyContent;
  // The blank in the key marks the end of the id, so "@12 " does not match inside "@123 ", and the
  // replacement puts it back. A mention at the very end of the text, with no blank after it, keeps
  // its id.
  for (const auto& at : getAtOpenMap(message))
    ReplaceMentions(text, "@" + at.first + " ", "@" + at.second + " ");
  return text;
}

std::string getTextWithNames(const OVXMessage& message) {
  const ostrel::yorb::OVXMsgContent& content = message.content;
  if (content.content_type == ostrel::yorb::CONTENT_TYPE_TEXT)
    return content.text_content.text;
  if (content.content_type != ostrel::yorb::CONTENT_TYPE_STRUCT)
    return std::string();
  const bool system = message.display_style == ostrel::yorb::DISPLAY_STYLE_SYSTEM;
  std::string text;
  // True while the last text or person handled was a person. Two people in a row in a system line
  // get the localised comma between them, while a text element between them resets the flag:
  // person, person, text has one comma, and person, text, person has none.
  bool after_name = false;
  for (const ostrel::yorb::OVXMsgStructElement& element : content.struct_content.elements) {
    if (element.element_type == ostrel::yorb::ELEMENT_TYPE_TEXT) {
      text += element.text_content.text;
      after_name = false;
    } else if (element.element_type == ostrel::yorb::ELEMENT_TYPE_UID) {
      const ostrel::yorb::OVXMsgUidElement& uid = element.uid_element;
      int64_t number = 0;
      // Stays 0 when the id starts with no number; the nickname is then asked for with 0.
      base::StringToInt64(uid.uid.uid, &number);
      if (system) {
        if (after_name)
          text += I18NManager::Instance().GetLocalizedString("pc_im_text_comma");
        text += !uid.default_nick.empty() ? uid.default_nick : ContactManager::Instance().GetNickByUid(number);
      } else {
        text += "@" + ContactManager::Instance().GetNickByUid(number);
      }
      after_name = true;
    }
  }
  return text;
}

bool isCloudDiskFile(const OVXMessage& message) {
  const std::string& json = message.content.custom_content.binary_data;
  // The attachment text names the user's files: its size only.
  LOG(INFO) << "isCloudDiskFile : " << json.size() << " bytes";
  CustomContentAttachments custom;
  // The content type is not checked: what decides is that the attachment text parses and that its
  // first attachment has both ids. One id alone is not enough.
  if (!rapid_json::JsonStrToClass(json, custom) || custom.attachments.empty())
    return false;
  const CustomContentAttachmentExtension& extension = custom.attachments[0].extension;
  return !extension.spaceId.empty() && !extension.dentryId.empty();
}

std::string LongTextFilePath(const std::string& guid) {
  const base::FilePath folder = AppContext::Instance().app_current_user_data_path();
  return folder.empty() ? std::string() : folder.Append(guid + ".txt").AsUTF8Unsafe();
}

// Folder and name must both fit, so that a file the user picked elsewhere is not taken for one
// written by the client. The pattern has to match the whole name and accepts upper-case
// hexadecimal digits only.
bool IsLongTextFile(const std::string& path) {
  // With the GUID's braces, or without them as some builds named the file.
  static const std::regex name(
      "([0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}|\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\})\\.txt");
  const base::FilePath folder = AppContext::Instance().app_current_user_data_path();
  const base::FilePath file = base::FilePath::FromUTF8Unsafe(path);
  // The folders are compared as written, without resolving links or relative parts. With no user
  // folder, no path qualifies.
  return !folder.empty() && file.DirName() == folder && std::regex_match(file.BaseName().value(), name);
}

ostrel::yorb::OVXMsgFilter FileMessagesFilter() {
  ostrel::yorb::OVXMsgFilter files;
  // The engine's filter takes the custom type as decimal text. Only kind 6000 is asked for; online
  // safety files, kind 6003, are not covered.
  files.content.push_back({ostrel::yorb::CONTENT_TYPE_CUSTOM, std::to_string(kMsgContentTypeFile)});
  return files;
}

std::string LongTextFileOf(const OVXMessage& message) {
  const auto file = message.local_extension.find(kLocalExtFilePath);
  // The test against end() must come first, as it guards the access to the entry. A path that
  // IsLongTextFile rejects is reported as none, which keeps other files away from callers that
  // delete what they get.
  return file != message.local_extension.end() && IsLongTextFile(file->second) ? file->second : std::string();
}

void DeleteLongTextFile(const std::string& path) {
  // errno tells something only after a failure, so it is looked at second. The log line leaves the
  // path out.
  if (!utility::OsShell::ShellDeleteFile(path) && errno != ENOENT)
    LOG(WARNING) << "the file of a removed long text stays, errno=" << errno;
}

void DeleteLocalMessageHandingOverFile(const std::shared_ptr<ostrel::yorb::OVXMsgService>& service,
                                       const std::string& cid, const std::string& localid) {
  // Two steps in a fixed order: the deletion is issued from the update's success callback, so it
  // cannot overtake the update. That callback holds its own reference to the service, which keeps
  // the service alive until the callback is released.
  ostrel::yorb::OVXMsgLocalExtensionUpdateInfo info;
  info.cid = cid;
  info.localid = localid;
  info.extension = {{kLocalExtFilePath, ""}};
  // A copy that cannot give its file up stays rather than take the file with it.
  service->UpdateLocalExtension(
      {info}, [service, cid, localid] { service->DeleteLocalMessage(cid, {localid}, nullptr, nullptr); },
      [](const ostrel::yorb::OVXError& error) { LOG(ERROR) << "a stored copy keeps its file, code:" << error.code; });
}

int getFileType(const std::string& file_name) {
  static const std::map<std::string, int> table = {
      {".jpg", ostrel::yorb::IMAGE_FILE_TYPE_JPG},   {".jpeg", ostrel::yorb::IMAGE_FILE_TYPE_JPG},
      {".gif", ostrel::yorb::IMAGE_FILE_TYPE_GIF},   {".png", ostrel::yorb::IMAGE_FILE_TYPE_PNG},
      {".webp", ostrel::yorb::IMAGE_FILE_TYPE_WEBP}, {".bmp", ostrel::yorb::IMAGE_FILE_TYPE_UNKNOWN},
  };
  // "Photo.JPG" is looked up as ".jpg". A .bmp has a row but gives the same unknown value as a
  // name that is not listed, although getMimeFileType does tell it apart.
  auto found = table.find(Extension(file_name));
  return found == table.end() ? ostrel::yorb::IMAGE_FILE_TYPE_UNKNOWN : found->second;
}

std::string getMimeFileType(const std::string& file_name) {
  static const std::map<std::string, std::string> table = {
      {".jpg", "image/jpg"}, {".jpeg", "image/jpg"}, {".gif", "image/gif"},
      {".png", "image/png"}, {".bmp", "image/bmp"},  {".webp", "image/webp"},
  };
  // Both spellings of the JPEG extension share one type, and a name without an extension falls to
  // "file/unknown".
  auto found = table.find(Extension(file_name));
  return found == table.end() ? "file/unknown" : found->second;
}

// Mentions come from two places: the user-id elements of a structured text, named through the
// contacts, and the list stored in a reply, which brings its own names. Other contents, plain
// texts among them, give an empty map.
std::map<std::string, std::string> getAtOpenMap(const OVXMessage& message) {
  std::map<std::string, std::string> at;
  if (message.content.content_type == ostrel::yorb::CONTENT_TYPE_STRUCT) {
    // The people in a system line are its subject, not mentions.
    if (message.display_style == ostrel::yorb::DISPLAY_STYLE_SYSTEM)
      return at;
    for (const auto& element : message.content.struct_content.elements) {
      if (element.element_type != ostrel::yorb::ELEMENT_TYPE_UID)
        continue;
      const std::string& uid = element.uid_element.uid.uid;
      // Saves a second nickname lookup for a person mentioned twice.
      if (at.count(uid))
        continue;
      int64_t number = 0;
      // The id's text stays the key even if it is not a clean number; only the name lookup uses
      // the parsed value.
      base::StringToInt64(uid, &number);
      at.emplace(uid, ContactManager::Instance().GetNickByUid(number));
    }
    return at;
  }
  if (!IsCustom(message, kMsgContentTypeReply))
    return at;
  ReplyMsgAttachmentExtension extension;
  // A list that is empty or the JSON word null means no mentions, so neither is parsed. A list
  // that is broken or not an object ends the same way below.
  if (!FirstReplyExtension(message, extension) || extension.atListJson.empty() || extension.atListJson == "null")
    return at;
  rapidjson::Document doc;
  if (utility::ParseJson(extension.atListJson, doc) != utility::JsonParseResult::kOk || !doc.IsObject())
    return at;
  // Only names given as text; the first occurrence of a repeated id stands.
  for (const auto& member : doc.GetObject()) {
    // The lengths are passed along because a JSON string may hold a zero character, at which a
    // plain C string would end.
    if (member.value.IsString())
      at.emplace(std::string(member.name.GetString(), member.name.GetStringLength()),
                 std::string(member.value.GetString(), member.value.GetStringLength()));
  }
  return at;
}

void buildMsgAtOpenIdDict(CefRefPtr<CefDictionaryValue> dict, const OVXMessage& message) {
  // Entries already in `dict` under other keys stay; it is not cleared first.
  for (const auto& at : getAtOpenMap(message))
    dict->SetString(at.first, at.second);
}

void convertOpenId2NameSafty(std::string* content, const std::string& key, const std::string& atName,
                             size_t extraCount) {
  // With an extraCount of 1 the limit is 65 bytes: "@" and a name of 64 bytes go in, while with 65
  // bytes of name the whole mention is removed, not shortened.
  ReplaceMentions(*content, key, atName.size() > extraCount + kAtNameMaxLength ? std::string() : atName);
}

void convertOpenId2NameSafty(std::wstring* content, const std::wstring& key, const std::wstring& atName,
                             size_t extraCount) {
  // The work is done in UTF-8 to share the narrow replacement; digits are single bytes there, so
  // the rule for keys ending in a digit still holds. The length limit is checked on the wide name,
  // before the conversion.
  std::string text = base::WideToUTF8(*content);
  std::string name = atName.size() > extraCount + kAtNameMaxLength ? std::string() : base::WideToUTF8(atName);
  ReplaceMentions(text, base::WideToUTF8(key), name);
  *content = base::UTF8ToWide(text);
}

namespace {

// One key form for each kind of id: the text "12" and the number 12 both give "@12".
std::string MentionKey(const std::string& open_id) {
  return "@" + open_id;
}
std::string MentionKey(int64_t open_id) {
  return "@" + std::to_string(open_id);
}
std::wstring WideMentionKey(int64_t open_id) {
  return L"@" + std::to_wstring(open_id);
}

// Everybody last, so that "@10" never takes the start of another mention before that one is replaced.
template <class String, class Map, class KeyOf>
void ConvertOpenIds(String& text, const Map& at, const typename Map::key_type& at_all, KeyOf key_of) {
  // Taking the first character of a key yields "@" as a narrow or a wide string, whichever String
  // is.
  const String prefix = key_of(at_all).substr(0, 1);
  // The prefix is part of the replacement, so an extraCount of 1 makes room for it and leaves the
  // full 64 for the name.
  for (const auto& entry : at) {
    if (entry.first != at_all)
      convertOpenId2NameSafty(&text, key_of(entry.first), prefix + entry.second, 1);
  }
  auto all = at.find(at_all);
  if (all != at.end())
    convertOpenId2NameSafty(&text, key_of(at_all), prefix + all->second, 1);
}

}  // namespace

void convertOpenId2Name(std::string& text, const std::map<std::string, std::string>& at) {
  // Ids are texts in this map, so everybody is sought as "10". The lambda is needed because
  // MentionKey is overloaded and its bare name could not be deduced as an argument; WideMentionKey
  // has one form and is passed directly.
  ConvertOpenIds(text, at, std::to_string(kAtAllOpenId), [](const std::string& id) { return MentionKey(id); });
}

void convertOpenId2Name(std::string& text, const std::map<int64_t, std::string>& at) {
  ConvertOpenIds(text, at, kAtAllOpenId, [](int64_t id) { return MentionKey(id); });
}

void convertOpenId2Name(std::wstring& text, const std::map<int64_t, std::wstring>& at) {
  ConvertOpenIds(text, at, kAtAllOpenId, WideMentionKey);
}

void convertAtOpenIdsSafty(const std::map<int64_t, std::string>& source, std::map<int64_t, std::string>& target) {
  // The cap builds a new map before it assigns, so source and target may be the same object.
  CapAtOpenIds(source, target);
}

void convertAtOpenIdsSafty(const std::map<int64_t, std::wstring>& source, std::map<int64_t, std::wstring>& target) {
  CapAtOpenIds(source, target);
}

std::vector<ostrel::yorb::OVXMsgStructElement> splitMsgToStructElement(
    const std::string& text, const std::map<std::string, std::string>& at_open_ids) {
  std::map<size_t, std::string> mentions;  // position of "@<id> " to the id
  // Keying by position puts the mentions in the order of the text, not of the ids. The names in
  // `at_open_ids` are not used, and an id whose "@<id> " is not in the text adds nothing.
  for (const auto& entry : at_open_ids) {
    const size_t at = text.find("@" + entry.first + " ");
    if (at != std::string::npos)
      mentions[at] = entry.first;
  }
  const std::string domain = AppContext::Instance().server_information().GetImDomain();
  std::vector<ostrel::yorb::OVXMsgStructElement> elements;
  // Empty pieces are dropped, so a text that begins with a mention does not start with an empty
  // element. Each text element gets a blank in front, in addition to any it has.
  auto append_text = [&elements](const std::string& piece) {
    if (piece.empty())
      return;
    ostrel::yorb::OVXMsgStructElement element;
    element.element_type = ostrel::yorb::ELEMENT_TYPE_TEXT;
    element.text_content.text = " " + piece;
    elements.push_back(std::move(element));
  };
  // For "hi @12 ok" the mention is at 3. The piece "hi " becomes the element " hi ", then comes
  // the element for 12, and the cursor moves to 3 + 1 + 2 = 6. The rest, " ok", becomes "  ok"
  // with two blanks.
  size_t cursor = 0;
  for (const auto& mention : mentions) {
    // Only an id holding blanks could start inside an earlier mention; such a one stays text.
    if (mention.first < cursor)
      continue;
    append_text(text.substr(cursor, mention.first - cursor));
    ostrel::yorb::OVXMsgStructElement element;
    element.element_type = ostrel::yorb::ELEMENT_TYPE_UID;
    element.uid_element.uid.uid = mention.second;
    element.uid_element.uid.domain = domain;
    element.uid_element.prefix = "@";
    int64_t number = 0;
    base::StringToInt64(mention.second, &number);
    // The nickname travels with the element; getTextWithNames prefers it to a lookup in system
    // lines.
    element.uid_element.default_nick = ContactManager::Instance().GetNickByUid(number);
    elements.push_back(std::move(element));
    // The blank that ended the mention stays in the next piece.
    cursor = mention.first + 1 + mention.second.size();
  }
  // The cursor never passes the end, because a blank follows each mention that was found. A text
  // without mentions becomes a single element, and an empty one gives none.
  append_text(text.substr(cursor));
  return elements;
}

std::string QuoteMarkdown(const std::string& nick, const std::string& text) {
  // For nick "Al" and text "a\n\nb" the result is "> ###### Al\n> a\n> \n>b\n".
  std::string quotation;
  if (!nick.empty())
    quotation.append(QUOTE_PREFIX_A).append("###### ").append(nick).append(NEW_LINE_SEPERATOR_A);
  std::string content = text;
  // Cutting wide characters rather than bytes keeps UTF-8 sequences whole. A text of exactly 200
  // stays as it is; one of 201 keeps 200 and gets the ellipsis. The cut comes before the line
  // breaks are replaced, so the inserted quote marks neither count toward the limit nor get cut.
  const std::wstring wide = base::UTF8ToWide(content);
  if (wide.size() > TEXT_MAX_SHOW)
    content = base::WideToUTF8(wide.substr(0, TEXT_MAX_SHOW)) + OVER_LENGTH_ELLIPSIS_A;
  content = ReplaceLineBreakRuns(content, "\n> \n>");
  quotation.append(QUOTE_PREFIX_A).append(content).append(NEW_LINE_SEPERATOR_A);
  return quotation;
}

std::string ReplaceLineBreakRuns(const std::string& text, const std::string& replacement) {
  std::string out;
  out.reserve(text.size());
  // The body advances `i`, by one for an ordinary character and by the whole run for line breaks.
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '\r' && text[i] != '\n') {
      out += text[i++];
      continue;
    }
    // Mixed breaks form one run: "a\r\n\nb" with "-" gives "a-b". A run at the start or the end of
    // the text is replaced as well.
    while (i < text.size() && (text[i] == '\r' || text[i] == '\n'))
      ++i;
    out += replacement;
  }
  return out;
}

}  // namespace biz

// Defined outside the biz namespace, so callers elsewhere can use the short name unqualified.
std::string LS(const std::string& key) {
  return biz::I18NManager::Instance().GetLocalizedString(key);
}
