/*
 * Defines the records the engine's services take as parameters and hand to their callbacks, from
 * user ids and settings through message contents, conversations and groups to search, upload and
 * sync data. Most records carry only data and their default values, so whoever fills one sets the
 * fields that matter. The records find each other by strings: cid ties messages, members and group
 * requests to a conversation, and localid or mid picks a message within it. Where a record has
 * parts for several kinds, a type field tells which part to read, and nothing in the types keeps
 * the two in step. Smaller records come first because later ones embed them by value.
 */
#ifndef DAVIDI_OVX_TYPES_H_
#define DAVIDI_OVX_TYPES_H_

// Records and enumerations of the IM engine. Plain values: copy them freely.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "davidi/ovx_error.h"

namespace ostrel {
namespace yorb {

using OVXStringMap = std::map<std::string, std::string>;

// ---------------------------------------------------------------------------------------------------------------
// Users and connection

struct OVXUserId {
  std::string uid;     // the user id in decimal
  std::string domain;  // the IM domain the user belongs to
};
// Both parts must match exactly: uid "7" in two different domains is two users, and "07" is not
// equal to "7", since the ids are compared as text. There is no ordering or hash here, so a
// std::map or std::unordered_map keyed by this type needs its own.
inline bool operator==(const OVXUserId& a, const OVXUserId& b) {
  return a.uid == b.uid && a.domain == b.domain;
}
// Defined through operator== so that the two cannot disagree when the comparison changes.
inline bool operator!=(const OVXUserId& a, const OVXUserId& b) {
  return !(a == b);
}

// Login climbs from CS_CONNECTING to CS_AUTHED. CS_CONNECTED is not the end of it: the tokens have
// still to be accepted, so code that waits for a usable session must test for CS_AUTHED.
enum OVXConnectionStatus : int32_t {
  CS_UNCONNECTED = 0,
  CS_CONNECTING = 1,
  CS_CONNECTED = 2,
  CS_AUTHING = 3,
  CS_AUTHED = 4,
};

struct OVXAuthToken {
  std::string access_token;
  std::string refresh_token;
};

// ---------------------------------------------------------------------------------------------------------------
// Settings

enum OVXConnectionType : int32_t {
  CONNECTION_TYPE_LONGLINK = 0,
  CONNECTION_TYPE_HTTP = 1,
  CONNECTION_TYPE_VONMIR_FILE = 2,
};

enum OVXMediaHostType : int32_t {
  MEDIA_HOST_TYPE_CDN = 0,
  MEDIA_HOST_TYPE_AUTH = 1,
};

struct OVXMediaHost {
  OVXMediaHostType type = MEDIA_HOST_TYPE_CDN;
  std::string host;
};

enum OVXSyncProtocolType : int32_t {
  // The enumerators of an unscoped enum land in the enclosing namespace, so this short name and
  // the next are taken for all of ostrel::yorb.
  RELIABLE = 0,
  UNRELIABLE = 1,
};

struct OVXSyncProtocolInfo {
  std::string topic;
  // Wider than the int32_t biz_type of OVXSyncData and of AddSyncDataHandler; only values that fit
  // in 32 bits can match there.
  int64_t biz_type = 0;
  std::string biz_name;
  OVXSyncProtocolType protocol_type = RELIABLE;
};

// ---------------------------------------------------------------------------------------------------------------
// Message contents

enum OVXMsgContentType : int32_t {
  // The value of a new OVXMsgContent and of a new OVXMsgContentFilter. It is -1, so a zero read
  // from elsewhere is neither this nor a real type.
  CONTENT_TYPE_UNKNOW = -1,
  CONTENT_TYPE_TEXT = 1,
  CONTENT_TYPE_IMAGE = 2,
  CONTENT_TYPE_AUDIO = 3,
  CONTENT_TYPE_VIDEO = 4,
  CONTENT_TYPE_GEO = 5,
  CONTENT_TYPE_STRUCT = 6,
  CONTENT_TYPE_LINK = 7,
  CONTENT_TYPE_AT = 8,
  // The client's own kinds all share this value; OVXMsgCustomContent::type tells them apart.
  CONTENT_TYPE_CUSTOM = 101,
};

enum OVXMsgImageCompressType : int32_t {
  // Unknown has to be negative because 0 is a real value: a zero-filled field would read as a
  // compressed image.
  IMAGE_COMPRESS_TYPE_UNKNOWN = -1,
  IMAGE_COMPRESS_TYPE_COMPRESSED = 0,
  IMAGE_COMPRESS_TYPE_ORIGINAL = 1,
};

enum OVXMsgImageFileType : int32_t {
  IMAGE_FILE_TYPE_UNKNOWN = -1,
  IMAGE_FILE_TYPE_WEBP = 1,
  IMAGE_FILE_TYPE_PNG = 2,
  IMAGE_FILE_TYPE_JPG = 3,
  IMAGE_FILE_TYPE_GIF = 4,
};

// The values 1 to 8 run in the order of the EXIF orientation tag. From ORIENTATION_TRANSPOSE (5)
// to ORIENTATION_ROTATE_270 (8) the picture is turned by a quarter, so its width and height swap
// when it is shown upright.
enum OVXMsgOrientation : int32_t {
  ORIENTATION_UNKNOWN = -1,
  ORIENTATION_NORMAL = 1,
  ORIENTATION_FLIP_HORIZONTAL = 2,
  ORIENTATION_ROTATE_180 = 3,
  ORIENTATION_FLIP_VERTICAL = 4,
  ORIENTATION_TRANSPOSE = 5,
  ORIENTATION_ROTATE_90 = 6,
  ORIENTATION_TRANSVERSE = 7,
  ORIENTATION_ROTATE_270 = 8,
};

enum OVXMsgStructElementType : int32_t {
  ELEMENT_TYPE_UNKNOWN = 0,
  ELEMENT_TYPE_TEXT = 1,
  ELEMENT_TYPE_UID = 2,
  ELEMENT_TYPE_AT = 3,
};

struct OVXMsgTextContent {
  std::string text;
  std::string encrypted_text;  // when set, only this form leaves the device
};

// The engine uploads `upload_path` (when set and `media_id` is empty) and fills `media_id`.
struct OVXMsgImageContent {
  std::string local_path;
  std::string upload_path;
  std::string media_id;
  std::string original_url;
  std::string thumbnail_url;
  std::string file_name;
  int32_t width = 0;
  int32_t height = 0;
  int32_t size = 0;
  OVXMsgImageCompressType type = IMAGE_COMPRESS_TYPE_UNKNOWN;
  OVXMsgImageFileType file_type = IMAGE_FILE_TYPE_UNKNOWN;
  OVXMsgOrientation orientation = ORIENTATION_UNKNOWN;
  std::string mime_type;
  OVXStringMap extension;
};

// Audio is uploaded from `local_path` when it has no media id yet.
struct OVXMsgAudioContent {
  std::string local_path;
  std::string media_id;
  int64_t duration = 0;
};

// The video and its cover are two files, each with its own local path, upload path and media id,
// so one may already have an id while the other has none.
struct OVXMsgVideoContent {
  std::string local_path;
  std::string upload_path;
  std::string media_id;
  std::string cover_local_path;
  std::string cover_upload_path;
  std::string cover_media_id;
  std::string file_name;
  std::string file_type;
  int64_t file_size = 0;
  int64_t duration = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::string mime_type;
  std::string cover_mime_type;
};

// The picture is uploaded from `pic_local_path` when it has no media id yet.
struct OVXMsgGeoContent {
  std::string pic_local_path;
  std::string pic_media_id;
  // 0, 0 is a real place, so the default coordinates cannot be told from a position that was never
  // set.
  double latitude = 0;
  double longitude = 0;
  std::string location_name;
};

struct OVXMsgUidElement {
  OVXUserId uid;
  std::string default_nick;
  std::string prefix;
};

struct OVXMsgAtElement {
  std::vector<OVXUserId> uids;
  bool at_all = false;
};

// All three parts exist in each element, as this is not a union. Set element_type together with
// the part it names: an element left at ELEMENT_TYPE_UNKNOWN does not say which part holds its
// data.
struct OVXMsgStructElement {
  OVXMsgStructElementType element_type = ELEMENT_TYPE_UNKNOWN;
  OVXMsgTextContent text_content;
  OVXMsgUidElement uid_element;
  OVXMsgAtElement at_element;
};

struct OVXMsgStructContent {
  std::vector<OVXMsgStructElement> elements;
};

struct OVXMsgLinkContent {
  std::string url;
  std::string title;
  std::string text;
  std::string pic_media_id;
};

struct OVXMsgCustomContent {
  int32_t type = 0;
  // May contain zero bytes; go by size() and never treat c_str() as the whole value.
  std::string binary_data;  // bytes, usually the JSON text of the client's own message kind
  std::string title;
  std::string summary;
  std::string degrade;
};

// A copy carries all the parts, used or not. content_type selects the one to read; CONTENT_TYPE_AT
// has no member named after it.
struct OVXMsgContent {
  OVXMsgContentType content_type = CONTENT_TYPE_UNKNOW;
  OVXMsgTextContent text_content;
  OVXMsgImageContent image_content;
  OVXMsgAudioContent audio_content;
  OVXMsgVideoContent video_content;
  OVXMsgGeoContent geo_content;
  OVXMsgStructContent struct_content;
  OVXMsgLinkContent link_content;
  OVXMsgCustomContent custom_content;
};

// ---------------------------------------------------------------------------------------------------------------
// Messages

enum OVXMsgSendStatus : int32_t {
  SEND_STATUS_UNKNOWN = -1,
  // Success is 0, so a status zeroed instead of default-built would pass for a sent message. A
  // send starts at SEND_STATUS_SENDING, and ResendMessage is for messages whose send failed.
  SEND_STATUS_SENT_SUCCESS = 0,
  SEND_STATUS_SENDING = 1,
  SEND_STATUS_SEND_FAIL = 2,
};

enum OVXMsgDisplayStyle : int32_t {
  DISPLAY_STYLE_UNKNOWN = 0,
  DISPLAY_STYLE_USER = 1,
  DISPLAY_STYLE_SYSTEM = 2,
};

enum OVXMsgUpdateMode : int32_t {
  UPDATE_BIZ_TAG = 0,
  UPDATE_BIZ_TEXT = 1,
  UPDATE_ALL = 2,
};

struct OVXMsgBizInfo {
  std::string biz_tag;
  std::string biz_text;  // a searchable plain-text form kept on this device
};

// Until the server has answered, localid is the only message id to go by, and a message stored
// with SendMessageTolocal is never sent at all. Calls that involve the server, such as
// RecallMessage, take mid; GetLocalMessage, DeleteLocalMessage and ResendMessage go by localid.
struct OVXMessage {
  std::string cid;
  std::string mid;      // the server's id; empty until the message has been sent
  std::string localid;  // this device's id of the message
  OVXUserId sender;
  int64_t sender_tag = 0;
  int64_t created_at = 0;  // milliseconds since 1970
  int32_t unread_count = 0;
  int32_t receiver_count = 0;
  bool is_read = false;
  bool is_delete = false;
  bool is_recall = false;
  OVXStringMap extension;        // travels with the message
  OVXStringMap local_extension;  // kept on this device only
  OVXStringMap user_extension;   // per receiver, set by the server
  OVXMsgContent content;
  OVXMsgSendStatus status = SEND_STATUS_UNKNOWN;
  OVXMsgDisplayStyle display_style = DISPLAY_STYLE_UNKNOWN;
  OVXMsgBizInfo biz_info;
};

enum OVXNewMessageType : int32_t {
  NEW_MESSAGE_TYPE_UNKNOWN = 0,
  NEW_MESSAGE_TYPE_ONLINE = 1,   // pushed while connected
  NEW_MESSAGE_TYPE_OFFLINE = 2,  // fetched when the connection was authenticated
  NEW_MESSAGE_TYPE_SEND = 3,     // sent from this device
};

struct OVXNewMessage {
  OVXMessage msg;
  OVXNewMessageType type = NEW_MESSAGE_TYPE_UNKNOWN;
};

struct OVXMsgXpnPush {
  std::string template_id;
  std::string sender_nick;
};

struct OVXMsgSendMessage {
  std::string cid;
  OVXMsgContent content;
  std::vector<OVXUserId> receivers;  // empty: every member of the conversation
  OVXStringMap extension;
  OVXStringMap local_extension;
  OVXStringMap callback_ctx;
  OVXMsgXpnPush xpn_push;
};

// Carries no content: the stored message named by cid and localid is what goes out again. It is
// named by localid because a message that was never sent has no mid.
struct OVXMsgReSendMessage {
  std::string cid;
  std::string localid;
  OVXStringMap callback_ctx;
};

struct OVXMsgContentFilter {
  // An int32_t rather than the enum: enumerators convert to it implicitly, but going back needs a
  // cast.
  int32_t content_type = CONTENT_TYPE_UNKNOW;
  std::string custom_content_type;  // decimal custom type; empty matches every custom type
};

// To list just the custom messages of type 12, add one content entry with content_type
// CONTENT_TYPE_CUSTOM (101) and custom_content_type "12".
struct OVXMsgFilter {
  std::vector<OVXMsgContentFilter> content;  // empty: every content type
  bool filter_recall = false;                // leave recalled messages out
  // False by default, so GetLocalMessages lists newest first unless this is set, while the paged
  // listings come oldest first.
  bool order_in_asc = false;
};

struct OVXMsgReadStatus {
  std::string cid;
  std::string mid;
  std::vector<OVXUserId> read_uids;
  std::vector<OVXUserId> unread_uids;
};

struct OVXMsgLocalExtensionUpdateInfo {
  std::string cid;
  std::string localid;
  // Merged into the stored map: a=1, b=2 updated with b=3 becomes a=1, b=3. Leaving a key out
  // therefore does not remove it.
  OVXStringMap extension;
};

struct OVXMsgBizUpdateInfo {
  std::string cid;
  std::string localid;
  // The default covers both fields of biz_info. To change the tag alone, set UPDATE_BIZ_TAG, or
  // the empty biz_text goes along with it.
  OVXMsgUpdateMode update_mode = UPDATE_ALL;
  OVXMsgBizInfo biz_info;
};

struct OVXShareLink {
  std::string url;
  std::string title;
  std::string desc;
  std::string pic_media_id;
};

// Names the message by localid because the media is uploaded before the message reaches the
// server, when mid is still empty.
struct OVXMsgSendMediaProgress {
  std::string cid;
  std::string localid;
  double progress = 0;  // 0 to 1
};

struct OVXMsgHookPreSendMsgResult {
  OVXMessage msg;
  OVXMsgXpnPush xpn_push;  // empty: the push parameters of the send request stay
};

// ---------------------------------------------------------------------------------------------------------------
// Conversations and groups

enum OVXConvType : int32_t {
  CONV_TYPE_UNKNOW = -1,
  CONV_TYPE_SINGLE = 1,
  CONV_TYPE_GROUP = 2,
};

enum OVXConvStatus : int32_t {
  CONV_STATUS_UNKNOW = -1,
  // Hidden is 0 and unknown is -1, so a zeroed status reads as hidden.
  // ListLocalConversationsWithOffset skips hidden, kicked and dismissed conversations;
  // ListAllStatusLocalConvs returns them too.
  CONV_STATUS_HIDE = 0,
  CONV_STATUS_NORMAL = 1,
  CONV_STATUS_OFFLINE = 2,
  CONV_STATUS_KICKED = 3,
  CONV_STATUS_DISMISSED = 4,
};

// Among the known roles a smaller number ranks higher, but unknown is 0: a test such as role <=
// GROUP_MEMBER_ROLE_ADMIN also lets an unset role through, so rule out 0 first.
enum OVXGroupMemberRole : int32_t {
  GROUP_MEMBER_ROLE_UNKNOW = 0,
  GROUP_MEMBER_ROLE_OWNER = 1,
  GROUP_MEMBER_ROLE_ADMIN = 2,
  GROUP_MEMBER_ROLE_NORMAL = 3,
};

enum OVXGroupSilencedStatus : int32_t {
  GROUP_SILENCE_STATUS_NORMAL = 0,
  GROUP_SILENCE_STATUS_IN_WHITELIST = 1,
  GROUP_SILENCE_STATUS_IN_BLACKLIST = 2,
};

enum OVXConvTypingMessageContent : int32_t {
  CONV_TYPING_MESSAGE_TYPE_UNKNOWN = 0,
  CONV_TYPING_MESSAGE_TYPE_TEXT = 1,
  CONV_TYPING_MESSAGE_TYPE_AUDIO = 2,
};

enum OVXConvTypingCommand : int32_t {
  // Unknown is -1 here because 0 means typing, whereas in OVXConvTypingMessageContent unknown is
  // 0.
  CONV_TYPING_COMMAND_UNKNOWN = -1,
  CONV_TYPING_COMMAND_TYPING = 0,
  CONV_TYPING_COMMAND_CANCEL = 1,
};

struct OVXGroupPermission {
  std::string permission_group;
  int32_t status = 0;
};

struct OVXConversation {
  std::string cid;
  OVXConvType type = CONV_TYPE_UNKNOW;
  std::string biz_type;
  OVXConvStatus status = CONV_STATUS_UNKNOW;
  int64_t created_at = 0;
  int64_t modify_time = 0;
  int32_t red_point = 0;  // unread messages of this user
  bool mute_notification = false;
  // With ranks 5, 0 and 9 the list runs 9, 5, 0. SetTop reports the new rank to its success
  // function.
  int64_t top_rank = 0;  // 0 when not pinned; pinned conversations sort by it, highest first
  OVXStringMap extension;
  OVXStringMap local_extension;
  OVXStringMap user_extension;
  OVXUserId owner_uid;
  std::string title;
  std::string icon;
  int32_t member_count = 0;
  int32_t member_limit = 0;
  std::vector<OVXUserId> userids;
  std::vector<OVXUserId> admins;
  bool silence_all = false;
  OVXGroupSilencedStatus silenced_status = GROUP_SILENCE_STATUS_NORMAL;
  int64_t silenced_endtime = 0;
  std::vector<OVXGroupPermission> member_permissions;
  // The cid of the parent conversation; GetLocalChildConversation finds children by comparing it.
  std::string parent_id;
  std::string draft;
  std::vector<std::string> utags;
  // Held by value, so copying a conversation, or a list of them, copies a whole message each time.
  OVXMessage last_msg;
};

struct OVXGroupMember {
  std::string cid;
  OVXUserId uid;
  OVXGroupMemberRole role = GROUP_MEMBER_ROLE_UNKNOW;
  int64_t created_at = 0;
  std::string group_nick;
};

struct OVXGroupUserInfo {
  OVXUserId uid;
  std::string nick_name;
};

struct OVXConvCreateSingleConvParam {
  // Exactly the two users of the conversation, the signed-in one included.
  std::vector<OVXUserId> uids;
  OVXStringMap ext;
  std::string cid;
  std::string biz_type;
  OVXStringMap ctx;
  std::string pair_first_parent_id;
  std::string pair_second_parent_id;
  bool is_local = false;
};

struct OVXGroupCreateGroupConvParam {
  std::vector<OVXUserId> uids;  // the operator joins as owner and need not be listed
  std::string title;
  std::string icon;
  std::string operator_nick;
  OVXStringMap ext;
  std::string biz_type;
  OVXStringMap ctx;
  std::string parent_id;
};

struct OVXGroupUpdateTitle {
  std::string operator_nick;
  std::string cid;
  std::string title;
};

struct OVXGroupUpdateIcon {
  std::string operator_nick;
  std::string cid;
  std::string icon;
};

struct OVXGroupJoin {
  std::string operator_nick;
  std::string cid;
  // Users who are already members do not appear in the answer of AddMembers, so its list can be
  // shorter than this one.
  std::vector<OVXGroupUserInfo> users;
};

struct OVXGroupKick {
  std::string operator_nick;
  std::string cid;
  std::vector<OVXGroupUserInfo> users;
};

struct OVXGroupLeave {
  std::string operator_nick;
  std::string cid;
};

struct OVXGroupSetOwner {
  std::string operator_nick;
  std::string cid;
  OVXGroupUserInfo owner;
};

// Used for both granting and revoking: the record does not say which, only the choice of AddAdmins
// or RemoveAdmins does.
struct OVXGroupUpdateAdmins {
  std::string operator_nick;
  std::string cid;
  std::vector<OVXGroupUserInfo> members;
};

struct OVXGroupSetMemberPermission {
  std::string cid;
  std::string operator_nick;
  OVXGroupPermission member_permission;
};

struct OVXGroupUpdateSilenceAll {
  std::string operator_nick;
  std::string cid;
};

struct OVXGroupUpdateSilencedBlackList {
  std::string operator_nick;
  std::string cid;
  std::vector<OVXGroupUserInfo> members;
  // Multiply by 1000 before comparing with the end_time of OVXGroupSilencedBlackListMemberInfo:
  // 600 here is ten minutes, or 600000 there.
  int64_t duration = 0;  // seconds
};

struct OVXGroupUpdateSilencedWhiteList {
  std::string operator_nick;
  std::string cid;
  std::vector<OVXGroupUserInfo> members;
};

struct OVXGroupSilencedBlackListMemberInfo {
  OVXUserId uid;
  int64_t end_time = 0;      // milliseconds since 1970
  int64_t operate_time = 0;  // milliseconds since 1970
};

struct OVXGroupSilencedWhiteListMemberInfo {
  OVXUserId uid;
  int64_t operate_time = 0;
};

struct OVXGroupSilencedInfo {
  std::string cid;
  std::vector<OVXGroupSilencedBlackListMemberInfo> blacklistInfo;
  std::vector<OVXGroupSilencedWhiteListMemberInfo> whitelist;
};

struct OVXGroupRoleChangedNotify {
  std::string cid;
  OVXUserId uid;
  OVXGroupMemberRole role = GROUP_MEMBER_ROLE_UNKNOW;
};

// ---------------------------------------------------------------------------------------------------------------
// Search

// A new record searches all time, oldest first; the window's ends are inclusive.
struct OVXSearchGroupParams {
  std::string keyword;
  // Counts hits, not pages: with max_num 20, the third page starts at offset 40.
  int32_t offset = 0;
  int32_t max_num = 20;
  int64_t start_time = 0;
  int64_t end_time = INT64_MAX;
  bool is_asc = true;
};

// As for groups, by the messages' creation times.
struct OVXSearchChatContentParams {
  std::string keyword;
  int32_t offset = 0;
  int32_t max_num = 20;
  int64_t start_time = 0;
  // As the end is inclusive, a window ending at 2000 must be followed by one starting at 2001, or
  // a message created at 2000 is found twice.
  int64_t end_time = INT64_MAX;
  bool is_auto_highlight = true;
  bool is_asc = true;
  std::vector<OVXMsgContentType> support_msg_types;  // empty: every type
  // Numbers here, whereas OVXMsgContentFilter takes the custom type as decimal text.
  std::vector<int32_t> support_sub_types;            // custom types; empty: every custom type
  std::vector<std::string> biz_tags;
  std::vector<std::string> cids;
  std::vector<OVXUserId> sender_ids;
};

// Offsets and lengths count Unicode characters of the matched text.
struct OVXSearchHighlightRange {
  // For "ok" in "né ok" start is 3 and length 2, although the match begins at byte 4 in UTF-8;
  // convert before cutting a std::string.
  int64_t start = 0;
  int64_t length = 0;
};

struct OVXSearchChatResult {
  OVXMessage message;
  // The search matches the message's text or its biz_text, so make sure which of them the ranges
  // belong to before marking anything.
  std::vector<OVXSearchHighlightRange> ranges;
};

// ---------------------------------------------------------------------------------------------------------------
// Media, requests and sync

struct OVXUploadFileParam {
  std::string path;
  std::string mime_type;
  std::string biz_type;
};

enum OVXRpcDataType : int32_t {
  RPC_DATA_TYPE_MSGPACK = 0,
  RPC_DATA_TYPE_JSON = 1,
};

struct OVXRpcRequestHeader {
  // Describes the body the caller has already encoded, so a JSON body needs this changed from the
  // default.
  OVXRpcDataType data_type = RPC_DATA_TYPE_MSGPACK;
  bool enable_retry = false;
  int64_t timeout_ms = 0;
  OVXStringMap kv_params;
};

struct OVXSyncData {
  // Chooses items within a package: biz_type decides which handler gets the package, and the
  // handler receives the items whose object type it supports.
  int32_t object_type = 0;
  std::string data;
  std::string binary_data;
  int32_t biz_type = 0;
  std::string serve_id;
  bool is_offline = false;
};

struct OVXSyncDataExtend {
  int64_t min_create_time = 0;
  bool is_failover = false;
};

}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_OVX_TYPES_H_
