// Link cards and the client's custom kinds: their attachment JSON read into the page's attachment items, the
// markdown of a reply, and the display text of an urgent-notice card. Unreadable JSON never fails a builder.
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "biz/im/im_encrypt.h"
#include "biz/im/im_message_attachment.h"
#include "biz/im/im_message_dict.h"
#include "biz/im/im_message_util.h"
#include "utility/json_helper.h"
#include "utility/json_parse.h"
#include "utility/rapidjson_helper.h"

namespace biz {

using ostrel::yorb::OVXMessage;

namespace {

typedef std::map<std::string, std::string> StringMap;

// Item type of link cards; the custom kinds pass a message content type in the same field.
constexpr int kLinkItemType = 16;
const char kReplyRule[] = "---------------";
const char kReplyHeading[] = "#### ";

// "url" and "size" are fixed fillers here. A file's real size travels in the extension as
// "f_size".
CefRefPtr<CefDictionaryValue> AttachmentItem(int type, const std::string& file_path, const StringMap& extension) {
  CefRefPtr<CefDictionaryValue> item = CefDictionaryValue::Create();
  item->SetString("filePath", file_path);
  item->SetInt("type", type);
  item->SetString("url", "");
  item->SetString("size", "0");
  item->SetBool("isPreload", false);
  item->SetDictionary("extension", getExtensionCefDict(extension));
  return item;
}

// Sets "attachments" to a list of exactly this item, replacing a list set before.
void SetOnlyAttachment(cef_base::scoped_refptr<CefDictionaryValue> dict, CefRefPtr<CefDictionaryValue> item) {
  CefRefPtr<CefListValue> attachments = CefListValue::Create();
  attachments->SetDictionary(0, item);
  dict->SetList("attachments", attachments);
}

// The stored local file of a file message while it is still on disk.
std::string ExistingLocalFile(const OVXMessage& message) {
  // Only messages with this local entry have a file to show; the others get an empty path.
  auto found = message.local_extension.find(kLocalExtFilePath);
  if (found == message.local_extension.end())
    return std::string();
  // With an error code, exists() answers false for a path it cannot check instead of throwing, so
  // an unreachable drive counts as no file.
  std::error_code ec;
  return std::filesystem::exists(found->second, ec) ? found->second : std::string();
}

// The generic item of the custom branches: the message's local file, an item type and the branch's texts.
void SetGenericAttachment(cef_base::scoped_refptr<CefDictionaryValue> dict, const OVXMessage& message, int type,
                          const StringMap& extension) {
  SetOnlyAttachment(dict, AttachmentItem(type, ExistingLocalFile(message), extension));
}

// Leaves the key out for an empty value, so the page sees a missing entry and not an empty text.
void PutUnlessEmpty(StringMap& map, const char* key, const std::string& value) {
  if (!value.empty())
    map[key] = value;
}

// Works on its own copy of the text. `find` must not be empty; the callers below start it with
// "@".
std::string ReplaceAll(std::string text, const std::string& find, const std::string& replace) {
  base::ReplaceSubstringsAfterOffset(&text, 0, find, replace);
  return text;
}

// The quotation, a rule, and the reply as headings, one a line. Mentions go by id in the markdown and by name
// in the title.
StringMap ReplyMarkdown(const OVXMessage& message, const ReplyMsgAttachmentExtension& reply) {
  // If the quotation cannot be read, its text and id stay empty and the reply is still built.
  ReplyMsgAttachmentExtensionSrcMsgModel source;
  rapid_json::JsonStrToClass(reply.sourceMessageModel, source);
  std::string markdown = QuoteMarkdown(reply.sourceNick, source.text);
  // Two separators keep the dashes off the quotation's last line; in markdown, dashes right below
  // a text turn that text into a heading.
  markdown.append(NEW_LINE_SEPERATOR_A).append(NEW_LINE_SEPERATOR_A).append(kReplyRule).append(NEW_LINE_SEPERATOR_A);

  std::string by_id = reply.replyContent;
  std::string by_name = reply.replyContent;
  // The map goes from id to name. With 42 for Ann, "@Ann hi" becomes "@42 hi" in by_id and "@42
  // hi" becomes "@Ann hi" in by_name. The space belongs to the match, so "@Ann " does not hit the
  // start of "@Anna ".
  for (const auto& at : getAtOpenMap(message)) {
    by_id = ReplaceAll(by_id, "@" + at.second + " ", "@" + at.first + " ");
    by_name = ReplaceAll(by_name, "@" + at.first + " ", "@" + at.second + " ");
  }
  const size_t end = by_id.find_last_not_of("\r\n");
  // For "hi\r\n" the last other character is at 1, so the text is cut from 2 on. When nothing but
  // line breaks is found, all of it goes.
  by_id.erase(end == std::string::npos ? 0 : end + 1);
  // Trimmed before the heading marks go in, so that breaks at either end do not turn into empty
  // headings.
  std::string body(base::TrimWhitespaceASCII(by_id, base::TRIM_ALL));
  body = ReplaceLineBreakRuns(body, std::string(NEW_LINE_SEPERATOR_A) + kReplyHeading);
  // The replacement above marks only lines after a break, so the first needs its own mark: "a\nb"
  // becomes "#### a" and "#### b" on two lines. An empty body gets the bare mark.
  if (body.empty() || body[0] != '\n')
    markdown.append(kReplyHeading);
  markdown.append(body);

  return {{"title", by_name}, {"md_ver", "1"}, {"md_original_mid", source.origin_mid}, {"markdown", markdown}};
}

// Unlike the file builders, this one sets no "attachments" at all when the reply cannot be read.
void BuildReply(cef_base::scoped_refptr<CefDictionaryValue> dict, const OVXMessage& message) {
  ReplyMsgAttachments reply;
  rapid_json::JsonStrToClass(message.content.custom_content.binary_data, reply);
  if (reply.attachments.empty())
    return;
  SetGenericAttachment(dict, message, kMsgContentTypeReply, ReplyMarkdown(message, reply.attachments[0].extension));
}

// Reads `attachments` of the JSON text only when the text is an object with a non-null "attachments".
template <class Attachments>
void ReadAttachments(const std::string& json, Attachments& attachments) {
  rapidjson::Document doc;
  // On an early return the caller's record keeps its initial state, an empty list, which the
  // callers check for.
  if (utility::ParseJson(json, doc) != utility::JsonParseResult::kOk || !doc.IsObject())
    return;
  auto found = doc.FindMember("attachments");
  if (found == doc.MemberEnd() || found->value.IsNull())
    return;
  rapid_json::JsonStrToClass(json, attachments);
}

// Always sets an item: when the JSON cannot be read, the page still gets the local file path with
// an empty extension.
void BuildFile(cef_base::scoped_refptr<CefDictionaryValue> dict, const OVXMessage& message) {
  FileMsgAttachments file;
  ReadAttachments(message.content.custom_content.binary_data, file);
  StringMap extension;
  if (!file.attachments.empty()) {
    const FileMsgAttachmentExtension& first = file.attachments[0].extension;
    PutUnlessEmpty(extension, "f_name", first.f_name);
    PutUnlessEmpty(extension, "f_size", first.f_size);
    // The page's keys differ from the JSON's here: "f_mediaId" becomes "mediaid" and "f_encrypt"
    // becomes "encrypt".
    PutUnlessEmpty(extension, "mediaid", first.f_mediaId);
    PutUnlessEmpty(extension, "encrypt", first.f_encrypt);
  }
  SetGenericAttachment(dict, message, kMsgContentTypeFile, extension);
}

// Cloud-disk files show as files to the pages, with their disk coordinates.
void BuildOnlineSafetyFile(cef_base::scoped_refptr<CefDictionaryValue> dict, const OVXMessage& message) {
  const std::string& json = message.content.custom_content.binary_data;
  // The card names the user's files: its size only.
  LOG(INFO) << "buildCustomMsgContentDict change ------------ " << json.size() << " bytes";
  CustomContentAttachments custom;
  rapid_json::JsonStrToClass(json, custom);
  StringMap extension;
  if (!custom.attachments.empty()) {
    const CustomContentAttachmentExtension& first = custom.attachments[0].extension;
    PutUnlessEmpty(extension, "f_name", first.fileName);
    PutUnlessEmpty(extension, "f_size", first.fileSize);
    PutUnlessEmpty(extension, "f_spaceId", first.spaceId);
    PutUnlessEmpty(extension, "f_dentryId", first.dentryId);
  }
  // Passes the file type and not the message's own, which is what makes the page treat the card as
  // a file.
  SetGenericAttachment(dict, message, kMsgContentTypeFile, extension);
}

// The first attachment that is an object with an object "extension".
const rapidjson::Value* FirstCardExtension(const rapidjson::Document& doc) {
  // The kind is checked before each lookup, since FindMember may only be called on objects. The
  // returned pointer points into `doc` and is valid only while that document lives unchanged.
  if (!doc.IsObject())
    return nullptr;
  auto attachments = doc.FindMember("attachments");
  if (attachments == doc.MemberEnd() || !attachments->value.IsArray())
    return nullptr;
  for (const rapidjson::Value& element : attachments->value.GetArray()) {
    if (!element.IsObject())
      continue;
    auto extension = element.FindMember("extension");
    if (extension != element.MemberEnd() && extension->value.IsObject())
      return &extension->value;
  }
  return nullptr;
}

// Gives an empty string when the document is no object or "text" is missing or not a string.
std::string TextMember(const rapidjson::Document& doc) {
  if (!doc.IsObject())
    return std::string();
  auto text = doc.FindMember("text");
  if (text == doc.MemberEnd() || !text->value.IsString())
    return std::string();
  // The length is passed along so that a zero character inside the JSON string does not cut the
  // text short.
  return std::string(text->value.GetString(), text->value.GetStringLength());
}

// Urgent-notice cards show as texts: the notice's text once the card is opened.
void BuildZellCard(cef_base::scoped_refptr<CefDictionaryValue> dict, const OVXMessage& message) {
  // Decryption changes the message it is given, so it works on a copy and the caller's message
  // stays as received.
  OVXMessage copy = message;
  DecryptCustomMessage(copy);
  // Set before any parsing, so the page treats the card as a text even when its JSON cannot be
  // read.
  dict->SetInt("contentType", static_cast<int>(MessageContentType::CONTENT_TYPE_TEXT));
  rapidjson::Document doc;
  if (utility::ParseJson(copy.content.custom_content.binary_data, doc) == utility::JsonParseResult::kOk) {
    if (const rapidjson::Value* extension = FirstCardExtension(doc)) {
      std::string biz_content;
      utility::JsonHelper::ParseString(*extension, "bizContent", biz_content);
      // "bizContent" is itself JSON text, either the notice or another card around it;
      // ParseZell2Attachments handles both. For {"text":"Meet at 5"} it finds no attachments and
      // returns "Meet at 5".
      copy.content.text_content.text = ParseZell2Attachments(biz_content);
    }
  }
  buildTextMsgContentDict(dict, copy);
}

}  // namespace

// Returns all seven keys even for unreadable JSON, with empty values then. buildLinkMsgContentDict
// depends on this, as its at("url") would throw on a missing key.
std::map<std::string, std::string> getLinkMessageExtension(const OVXMessage& message) {
  LinkedMsgAttachments link;
  ReadAttachments(message.content.custom_content.binary_data, link);
  LinkedMsgAttachment first;
  if (!link.attachments.empty())
    first = link.attachments[0];
  // "mediaid" and "picUrl" carry the same value, the media id of the picture.
  return {
      {"url", first.url},
      {"mediaid", first.mediaid},
      {"source_url", first.extension.source_url},
      {"source_from", first.extension.source_from},
      {"title", first.title},
      {"picUrl", first.mediaid},
      {"text", first.text},
  };
}

// Accepts two shapes: a card whose extension holds the notice as JSON text in "bizContent", or the
// notice object itself with "text" at the top.
std::string ParseZell2Attachments(const std::string& json) {
  rapidjson::Document doc;
  if (utility::ParseJson(json, doc) == utility::JsonParseResult::kOk) {
    if (const rapidjson::Value* extension = FirstCardExtension(doc)) {
      std::string biz_content;
      utility::JsonHelper::ParseString(*extension, "bizContent", biz_content);
      rapidjson::Document notice;
      // Once a card extension is found, an unreadable notice gives an empty text; a "text" beside
      // the attachments is not used instead.
      if (utility::ParseJson(biz_content, notice) != utility::JsonParseResult::kOk)
        return std::string();
      return TextMember(notice);
    }
  }
  // Reached when there is no card extension, and also after a failed parse, where the object check
  // in TextMember leads to an empty string.
  return TextMember(doc);
}

// Builds its item by hand because, unlike AttachmentItem, it puts the link's address in "url" and
// sets no "filePath".
void buildLinkMsgContentDict(cef_base::scoped_refptr<CefDictionaryValue> dict, const OVXMessage& message) {
  const StringMap link = getLinkMessageExtension(message);
  CefRefPtr<CefDictionaryValue> item = CefDictionaryValue::Create();
  item->SetInt("type", kLinkItemType);
  item->SetString("url", link.at("url"));
  item->SetString("size", "0");
  item->SetBool("isPreload", false);
  item->SetDictionary("extension", getExtensionCefDict(link));
  SetOnlyAttachment(dict, item);
}

// Picks the builder by the custom type. Each one writes into `dict` and returns nothing, so a card
// that cannot be read shows only in what is missing there.
void buildCustomMsgContentDict(cef_base::scoped_refptr<CefDictionaryValue> dict, const OVXMessage& message) {
  const int32_t type = message.content.custom_content.type;
  switch (type) {
    case kMsgContentTypeReply:
      BuildReply(dict, message);
      return;
    case kMsgContentTypeFile:
      BuildFile(dict, message);
      return;
    case kMsgContentTypeOnlineSafetyFile:
      BuildOnlineSafetyFile(dict, message);
      return;
    case kMsgContentTypeZellCard:
      BuildZellCard(dict, message);
      return;
    // A kind without a builder still gets an item with its own type, the local file if there is
    // one, and an empty extension.
    default:
      SetGenericAttachment(dict, message, type, StringMap());
      return;
  }
}

}  // namespace biz
