/*
 * Converts records to and from JSON, with one field list per record type serving both directions.
 * FieldWriter and FieldReader are visitors: a record's Fields function calls them with a key and a
 * member, and they pick an overload by the member's type, calling themselves again for nested
 * records, lists and maps. Writing puts out each listed field, while reading takes what is present
 * with a fitting type and leaves the rest as it was, so shorter JSON still loads over defaults.
 * The key strings are the stored and transmitted format: renaming one cuts off data written under
 * the old name.
 */
#ifndef DAVIDI_SRC_RECORD_FIELDS_H_
#define DAVIDI_SRC_RECORD_FIELDS_H_

// The engine's records as JSON: the local store and the socket to the server program write and read them
// through the same field lists.

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "davidi/ovx_error.h"
#include "davidi/ovx_types.h"

namespace ostrel {
namespace yorb {
namespace impl {

// Each record lists its fields once; the writer and the reader walk the same list.
template <typename V, typename T>
void Fields(V& v, T& x, OVXUserId*) {
  // The unnamed pointer parameter is never read; its type alone picks the overload. T is deduced
  // apart from it, as a const record for the writer and a mutable one for the reader, which is how
  // one list serves both.
  v("uid", x.uid);
  v("domain", x.domain);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXMsgTextContent*) {
  v("text", x.text);
  v("encrypted_text", x.encrypted_text);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXMsgImageContent*) {
  v("local_path", x.local_path);
  v("upload_path", x.upload_path);
  v("media_id", x.media_id);
  v("original_url", x.original_url);
  v("thumbnail_url", x.thumbnail_url);
  v("file_name", x.file_name);
  v("width", x.width);
  v("height", x.height);
  v("size", x.size);
  v("type", x.type);
  v("file_type", x.file_type);
  v("orientation", x.orientation);
  v("mime_type", x.mime_type);
  v("extension", x.extension);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXMsgAudioContent*) {
  v("local_path", x.local_path);
  v("media_id", x.media_id);
  v("duration", x.duration);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXMsgVideoContent*) {
  v("local_path", x.local_path);
  v("upload_path", x.upload_path);
  v("media_id", x.media_id);
  v("cover_local_path", x.cover_local_path);
  v("cover_upload_path", x.cover_upload_path);
  v("cover_media_id", x.cover_media_id);
  v("file_name", x.file_name);
  v("file_type", x.file_type);
  v("file_size", x.file_size);
  v("duration", x.duration);
  v("width", x.width);
  v("height", x.height);
  v("mime_type", x.mime_type);
  v("cover_mime_type", x.cover_mime_type);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXMsgGeoContent*) {
  v("pic_local_path", x.pic_local_path);
  v("pic_media_id", x.pic_media_id);
  v("latitude", x.latitude);
  v("longitude", x.longitude);
  v("location_name", x.location_name);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXMsgUidElement*) {
  v("uid", x.uid);
  v("default_nick", x.default_nick);
  v("prefix", x.prefix);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXMsgAtElement*) {
  v("uids", x.uids);
  v("at_all", x.at_all);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXMsgStructElement*) {
  v("element_type", x.element_type);
  v("text_content", x.text_content);
  v("uid_element", x.uid_element);
  v("at_element", x.at_element);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXMsgStructContent*) {
  v("elements", x.elements);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXMsgLinkContent*) {
  v("url", x.url);
  v("title", x.title);
  v("text", x.text);
  v("pic_media_id", x.pic_media_id);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXMsgCustomContent*) {
  v("type", x.type);
  v("binary_data", x.binary_data);
  v("title", x.title);
  v("summary", x.summary);
  v("degrade", x.degrade);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXMsgContent*) {
  // No branch on content_type: the parts are walked whatever the type is, so unused ones are
  // written with the values they hold, and a reader has to consult content_type to know which one
  // counts.
  v("content_type", x.content_type);
  v("text_content", x.text_content);
  v("image_content", x.image_content);
  v("audio_content", x.audio_content);
  v("video_content", x.video_content);
  v("geo_content", x.geo_content);
  v("struct_content", x.struct_content);
  v("link_content", x.link_content);
  v("custom_content", x.custom_content);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXMsgBizInfo*) {
  v("biz_tag", x.biz_tag);
  v("biz_text", x.biz_text);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXMessage*) {
  v("cid", x.cid);
  v("mid", x.mid);
  v("localid", x.localid);
  v("sender", x.sender);
  v("sender_tag", x.sender_tag);
  v("created_at", x.created_at);
  v("unread_count", x.unread_count);
  v("receiver_count", x.receiver_count);
  v("is_read", x.is_read);
  v("is_delete", x.is_delete);
  v("is_recall", x.is_recall);
  v("extension", x.extension);
  v("local_extension", x.local_extension);
  v("user_extension", x.user_extension);
  v("content", x.content);
  v("status", x.status);
  v("display_style", x.display_style);
  v("biz_info", x.biz_info);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXGroupPermission*) {
  v("permission_group", x.permission_group);
  v("status", x.status);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXConversation*) {
  v("cid", x.cid);
  v("type", x.type);
  v("biz_type", x.biz_type);
  v("status", x.status);
  v("created_at", x.created_at);
  v("modify_time", x.modify_time);
  v("red_point", x.red_point);
  v("mute_notification", x.mute_notification);
  v("top_rank", x.top_rank);
  v("extension", x.extension);
  v("local_extension", x.local_extension);
  v("user_extension", x.user_extension);
  v("owner_uid", x.owner_uid);
  v("title", x.title);
  v("icon", x.icon);
  v("member_count", x.member_count);
  v("member_limit", x.member_limit);
  v("userids", x.userids);
  v("admins", x.admins);
  v("silence_all", x.silence_all);
  v("silenced_status", x.silenced_status);
  v("silenced_endtime", x.silenced_endtime);
  v("member_permissions", x.member_permissions);
  v("parent_id", x.parent_id);
  v("draft", x.draft);
  v("utags", x.utags);
  v("last_msg", x.last_msg);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXGroupMember*) {
  v("cid", x.cid);
  v("uid", x.uid);
  v("role", x.role);
  v("created_at", x.created_at);
  v("group_nick", x.group_nick);
}

template <typename V, typename T>
void Fields(V& v, T& x, OVXAuthToken*) {
  v("access_token", x.access_token);
  v("refresh_token", x.refresh_token);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXError*) {
  // RemoteLink fills this record from the "error" member of a refused answer; keys the server
  // leaves out keep what the caller's error held before.
  v("domain", x.domain);
  v("code", x.code);
  v("developer_message", x.developer_message);
  v("reason", x.reason);
  v("extra_info", x.extra_info);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXSyncProtocolInfo*) {
  v("topic", x.topic);
  v("biz_type", x.biz_type);
  v("biz_name", x.biz_name);
  v("protocol_type", x.protocol_type);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXSyncData*) {
  v("object_type", x.object_type);
  v("data", x.data);
  v("binary_data", x.binary_data);
  v("biz_type", x.biz_type);
  v("serve_id", x.serve_id);
  v("is_offline", x.is_offline);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXSyncDataExtend*) {
  v("min_create_time", x.min_create_time);
  v("is_failover", x.is_failover);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXGroupCreateGroupConvParam*) {
  v("uids", x.uids);
  v("title", x.title);
  v("icon", x.icon);
  v("operator_nick", x.operator_nick);
  v("ext", x.ext);
  v("biz_type", x.biz_type);
  v("ctx", x.ctx);
  v("parent_id", x.parent_id);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXMsgXpnPush*) {
  v("template_id", x.template_id);
  v("sender_nick", x.sender_nick);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXMsgReadStatus*) {
  v("cid", x.cid);
  v("mid", x.mid);
  v("read_uids", x.read_uids);
  v("unread_uids", x.unread_uids);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXGroupSilencedBlackListMemberInfo*) {
  v("uid", x.uid);
  v("end_time", x.end_time);
  v("operate_time", x.operate_time);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXGroupSilencedWhiteListMemberInfo*) {
  v("uid", x.uid);
  v("operate_time", x.operate_time);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXGroupSilencedInfo*) {
  v("cid", x.cid);
  // This key keeps the member's mixed-case spelling, unlike the other keys here, and has to stay
  // so for both ends to find it.
  v("blacklistInfo", x.blacklistInfo);
  v("whitelist", x.whitelist);
}
template <typename V, typename T>
void Fields(V& v, T& x, OVXShareLink*) {
  v("url", x.url);
  v("title", x.title);
  v("desc", x.desc);
  v("pic_media_id", x.pic_media_id);
}

// Takes const and volatile off, so that the null tag pointer has exactly the type an overload of
// Fields names; a pointer to const would not convert to it.
template <typename T>
using Plain = std::remove_cv_t<T>;

// Writes members into an object that is already open: the call operator adds a key and its value
// but no braces. Whoever calls it for a top-level record opens and closes the object, while Write
// does so itself for a nested record. The rapidjson writer is borrowed and must outlive this
// visitor.
class FieldWriter {
 public:
  explicit FieldWriter(rapidjson::Writer<rapidjson::StringBuffer>* out) : out_(out) {}

  template <typename T>
  void operator()(const char* name, const T& value) {
    out_->Key(name);
    Write(value);
  }

  // The length is passed along, so a string with zero bytes inside is written whole instead of
  // ending at the first one.
  void Write(const std::string& value) { out_->String(value.data(), static_cast<rapidjson::SizeType>(value.size())); }
  // A plain overload wins over the integral template below, which would also accept bool and write
  // 0 or 1; the reader takes only true and false for a bool.
  void Write(bool value) { out_->Bool(value); }
  void Write(double value) { out_->Double(value); }
  template <typename T>
  void Write(const std::map<std::string, T>& map) {
    out_->StartObject();
    for (const auto& entry : map) {
      out_->Key(entry.first.data(), static_cast<rapidjson::SizeType>(entry.first.size()));
      Write(entry.second);
    }
    out_->EndObject();
  }
  // Bytes have no form of their own: a vector of unsigned char holding 1 and 255 becomes the array
  // [1,255], one number for each byte.
  template <typename T>
  void Write(const std::vector<T>& list) {
    out_->StartArray();
    for (const T& item : list)
      Write(item);
    out_->EndArray();
  }
  // Integers of each width and enums share the signed 64-bit form. An unsigned 64-bit value above
  // its range is written as a negative number, and the reader's cast turns it back: the largest
  // one travels as -1.
  template <typename T>
  std::enable_if_t<std::is_integral<T>::value || std::is_enum<T>::value> Write(const T& value) {
    out_->Int64(static_cast<int64_t>(value));
  }
  // Strings, maps and lists are classes too, but their own overloads are plain or more specialized
  // and win, so only records arrive here.
  template <typename T>
  std::enable_if_t<std::is_class<T>::value> Write(const T& record) {
    out_->StartObject();
    // Fields is looked up through its arguments when this is instantiated, and the visitor brings
    // in its namespace, so overloads declared there after this class are found as well.
    Fields(*this, record, static_cast<Plain<T>*>(nullptr));
    out_->EndObject();
  }

 private:
  rapidjson::Writer<rapidjson::StringBuffer>* out_;
};

// Reads members out of one JSON object into variables that already hold their defaults. Absent
// members and values of the wrong type are passed over without a report, so a caller that must
// tell "missing" from "default" cannot learn it from here.
class FieldReader {
 public:
  explicit FieldReader(const rapidjson::Value& object) : object_(object) {}

  template <typename T>
  void operator()(const char* name, T& value) {
    // FindMember needs a JSON object; rapidjson asserts on other kinds of value. The nested Read
    // checks this first, other users of the class have to ensure it.
    auto member = object_.FindMember(name);
    if (member != object_.MemberEnd())
      Read(member->value, &value);
  }

  static void Read(const rapidjson::Value& json, std::string* value) {
    if (json.IsString())
      value->assign(json.GetString(), json.GetStringLength());
  }
  static void Read(const rapidjson::Value& json, bool* value) {
    if (json.IsBool())
      *value = json.GetBool();
  }
  static void Read(const rapidjson::Value& json, double* value) {
    // Whole numbers count too, so a coordinate sent as 3 is read as 3.0.
    if (json.IsNumber())
      *value = json.GetDouble();
  }
  template <typename T>
  static void Read(const rapidjson::Value& json, std::map<std::string, T>* map) {
    if (!json.IsObject())
      return;
    for (auto it = json.MemberBegin(); it != json.MemberEnd(); ++it) {
      // The entry is made before its value is read: {"a":1} read into a map of strings adds "a"
      // with an empty string. Entries already in the map stay unless the JSON has the same key.
      Read(it->value, &(*map)[std::string(it->name.GetString(), it->name.GetStringLength())]);
    }
  }
  template <typename T>
  static void Read(const rapidjson::Value& json, std::vector<T>* list) {
    if (!json.IsArray())
      return;
    for (const rapidjson::Value& item : json.GetArray()) {
      // Items are appended, so the list should come in empty. An item of the wrong type still
      // takes its place with a default value, which keeps the positions of the others.
      list->emplace_back();
      Read(item, &list->back());
    }
  }
  template <typename T>
  static std::enable_if_t<std::is_integral<T>::value || std::is_enum<T>::value> Read(const rapidjson::Value& json,
                                                                                     T* value) {
    // Fractions and numbers beyond the signed 64-bit range are ignored. The cast itself checks
    // nothing: 300 read into an unsigned char gives 44, and an enum can receive a number that none
    // of its names has.
    if (json.IsInt64())
      *value = static_cast<T>(json.GetInt64());
  }
  template <typename T>
  static std::enable_if_t<std::is_class<T>::value> Read(const rapidjson::Value& json, T* record) {
    if (!json.IsObject())
      return;
    // Each nested object gets a reader of its own, so equal keys at different depths, such as
    // "cid" or "title", do not mix.
    FieldReader reader(json);
    Fields(reader, *record, static_cast<T*>(nullptr));
  }

 private:
  // Only a reference: the JSON document has to stay alive and in place while the reader is used.
  const rapidjson::Value& object_;
};

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_SRC_RECORD_FIELDS_H_
