/*
 * Turns a notice's creator, receivers and source into JSON texts, and a chat message into a body
 * text with its type word. The writers share one account layout, and each builds its text in a
 * local buffer that is copied out before it goes away. A source is filled in two steps: AddMid has
 * to run before ZZellSource::ToJson, which embeds its result as a string. In the other direction,
 * a reader takes single members out of a profile's JSON text. Nothing here keeps state between
 * calls.
 */
#include "vonmir_jsapi_handlers/browser/pz_zell_records.h"

#include <cstdlib>

#include "base/logging.h"
#include "biz/contact/contact_manager.h"
#include "biz/im/im_message_attachment.h"
#include "biz/im/im_message_util.h"
#include "rapidjson/document.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "utility/json_parse.h"
#include "utility/rapidjson_helper.h"

namespace client_zell {
namespace jsapi_handler {

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The length is passed along with the pointer, so a value with an embedded NUL is written whole
// instead of ending there.
void Member(JsonWriter& writer, const char* key, const std::string& value) {
  writer.Key(key);
  writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}

// The creator and each receiver go through here, which keeps the same four keys in the same order
// on both sides of a notice.
void WriteAccount(JsonWriter& writer, const std::string& id, const std::string& name, const std::string& org_id,
                  const std::string& org_name) {
  writer.StartObject();
  Member(writer, "accountId", id);
  Member(writer, "accountName", name);
  Member(writer, "accountOrgId", org_id);
  Member(writer, "accountOrgName", org_name);
  writer.EndObject();
}

// GetString points into the buffer, which dies with the caller, so the text has to be copied out.
std::string Text(const rapidjson::StringBuffer& buffer) {
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

std::string ZZellCreator::ToJson() const {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  WriteAccount(writer, account_id, account_name, account_org_id, account_org_name);
  return Text(buffer);
}

std::string ZZellReceivers::ToJson() const {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartArray();
  for (const ZZellReceiver& r : receiver_list)
    WriteAccount(writer, r.account_id, r.account_name, r.account_org_id, r.account_org_name);
  writer.EndArray();
  return Text(buffer);
}

// Replaces the extension rather than adding to it, so a second call drops the first pair.
// AddMid("msgId", "42") leaves {"msgId":"42"}.
void ZZellSource::AddMid(const std::string& key, const std::string& value) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  Member(writer, key.c_str(), value);
  writer.EndObject();
  extension = Text(buffer);
}

std::string ZZellSource::ToJson() const {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  Member(writer, "sourceId", source_id);
  Member(writer, "sourceName", source_name);
  // The extension is already JSON text, and writing it as a string escapes it: {"msgId":"42"} goes
  // out as "{\"msgId\":\"42\"}", so it takes a second parse to read it.
  Member(writer, "extJson", extension);
  writer.EndObject();
  return Text(buffer);
}

// Appends the elements in order; kinds other than text and user add nothing. The text "Hi ", a
// user with default_nick "Ann" and the text "!" give "Hi @Ann!", or "Hi !" in a system message.
std::string JoinedStructuredText(const ostrel::yorb::OVXMessage& message) {
  const bool system = message.display_style == ostrel::yorb::DISPLAY_STYLE_SYSTEM;
  std::string text;
  for (const auto& element : message.content.struct_content.elements) {
    if (element.element_type == ostrel::yorb::ELEMENT_TYPE_TEXT) {
      text += element.text_content.text;
    } else if (element.element_type == ostrel::yorb::ELEMENT_TYPE_UID && !system) {
      // The nick stored in the message wins; contacts are asked only when it is empty.
      const std::string& nick = element.uid_element.default_nick;
      text += "@" + (!nick.empty() ? nick
                                   : biz::ContactManager::Instance().GetNickByUid(
                                         std::strtoll(element.uid_element.uid.uid.c_str(), nullptr, 10)));
    }
  }
  return text;
}

// The type is set inside the switch but the body only at the end, so an early return drops the
// half-written object and leaves both arguments untouched. Callers pass an empty body and test it
// afterwards to spot a kind without one.
void ComposeMessageBody(const ostrel::yorb::OVXMessage& message, std::string& body, std::string& type) {
  const ostrel::yorb::OVXMsgContent& content = message.content;
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  switch (content.content_type) {
    case ostrel::yorb::CONTENT_TYPE_TEXT:
      Member(writer, "text", content.text_content.text);
      type = "text";
      break;
    case ostrel::yorb::CONTENT_TYPE_IMAGE:
      Member(writer, "mediaId", content.image_content.media_id);
      writer.Key("width");
      writer.Int(content.image_content.width);
      writer.Key("height");
      writer.Int(content.image_content.height);
      type = "picture";
      break;
    case ostrel::yorb::CONTENT_TYPE_AUDIO:
      Member(writer, "mediaId", content.audio_content.media_id);
      writer.Key("duration");
      writer.Int64(content.audio_content.duration);
      type = "voice";
      break;
    case ostrel::yorb::CONTENT_TYPE_VIDEO:
      Member(writer, "coverMediaId", content.video_content.cover_media_id);
      Member(writer, "mediaId", content.video_content.media_id);
      writer.Key("width");
      writer.Int(content.video_content.width);
      writer.Key("height");
      writer.Int(content.video_content.height);
      writer.Key("duration");
      writer.Int64(content.video_content.duration);
      writer.Key("fileSize");
      writer.Int64(content.video_content.file_size);
      type = "video";
      break;
    case ostrel::yorb::CONTENT_TYPE_STRUCT:
      Member(writer, "text", JoinedStructuredText(message));
      type = "text";
      break;
    case ostrel::yorb::CONTENT_TYPE_CUSTOM: {
      if (content.custom_content.type != biz::kMsgContentTypeFile)
        return;
      // Only the first attachment is described. With none, the body is "{}", which does not count
      // as an empty string for the callers' test.
      biz::FileMsgAttachments files;
      rapid_json::JsonStrToClass(content.custom_content.binary_data, files);
      if (!files.attachments.empty()) {
        const auto& file = files.attachments[0].extension;
        Member(writer, "mediaId", file.f_mediaId);
        Member(writer, "fileName", file.f_name);
        writer.Key("fileSize");
        // The size arrives as text and leaves as a number: "2048" becomes 2048, and text that does
        // not start with a number becomes 0.
        writer.Int64(std::strtoll(file.f_size.c_str(), nullptr, 10));
      }
      type = "file";
      break;
    }
    default:
      return;
  }
  writer.EndObject();
  body = Text(buffer);
}

// When the text does not parse, the value stays untouched. Valid JSON of another shape still
// succeeds: {"employeeCode":7} read for "employeeCode" gives "undefined", since 7 is no string.
// IsObject is tested first because RapidJSON allows member lookup on objects alone.
bool ReadProfileMember(const std::string& json, const char* key, std::string* value) {
  rapidjson::Document doc;
  if (utility::ParseJson(json, doc) != utility::JsonParseResult::kOk) {
    LOG(ERROR) << "Parse user profile failed: " << json;
    return false;
  }
  *value = doc.IsObject() && doc.HasMember(key) && doc[key].IsString() ? doc[key].GetString() : "undefined";
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
