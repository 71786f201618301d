// The attachment records of the client's own message kinds. Their JSON travels as the binary data of engine
// custom contents to other clients: every member is written, and reading takes only values of the member's own
// kind, keeping the current value otherwise (see rapid_json::JsonStrToClass).
#ifndef BIZ_IM_IM_MESSAGE_ATTACHMENT_H_
#define BIZ_IM_IM_MESSAGE_ATTACHMENT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "utility/rapidjson_helper.h"

namespace biz {

// The binding of one member under its key; an absent or null key keeps the member as it is.
#define VONMIR_JSON_MEMBER(Owner, index, key, member) \
  srlz::make_member_nvio<Owner, index>(key, member, srlz::null_init_type())

// Reply with quotation.
struct ReplyMsgAttachmentExtensionSrcMsgModel {
  // Needs its own initial value because an absent key leaves the member as it is; the strings
  // start empty by themselves.
  int32_t type = 0;
  std::string text;
  // Id of the quoted message; ReplyMarkdown in im_message_custom_dict.cc hands it to the page as
  // "md_original_mid".
  std::string origin_mid;

  // One member list serves both writing and reading, so a key changed here changes what is sent
  // and what is understood from other clients alike. Within a record each index is used once,
  // counting from 0.
  template <class Archive>
  void serialize(Archive& ar) {
    ar& VONMIR_JSON_MEMBER(ReplyMsgAttachmentExtensionSrcMsgModel, 0, L"type", type) &
        VONMIR_JSON_MEMBER(ReplyMsgAttachmentExtensionSrcMsgModel, 1, L"text", text) &
        VONMIR_JSON_MEMBER(ReplyMsgAttachmentExtensionSrcMsgModel, 2, L"origin_mid", origin_mid);
  }
};

// The quoted message is JSON text inside a JSON string, so a reader has to parse twice: once for
// this record and once more for sourceMessageModel.
struct ReplyMsgAttachmentExtension {
  std::string sourceMessageModel;  // JSON text of ReplyMsgAttachmentExtensionSrcMsgModel
  std::string sourceNick;
  // Mentions stand in the text as "@" plus an id or a name plus one space; ReplyMarkdown relies on
  // that space when it swaps one form for the other.
  std::string replyContent;
  // ReplyMarkdown does not read this member itself; it asks getAtOpenMap for the id and name pairs
  // of the message.
  std::string atListJson;  // JSON object text: open id to name

  template <class Archive>
  void serialize(Archive& ar) {
    ar& VONMIR_JSON_MEMBER(ReplyMsgAttachmentExtension, 0, L"sourceMessageModel", sourceMessageModel) &
        VONMIR_JSON_MEMBER(ReplyMsgAttachmentExtension, 1, L"sourceNick", sourceNick) &
        VONMIR_JSON_MEMBER(ReplyMsgAttachmentExtension, 2, L"replyContent", replyContent) &
        VONMIR_JSON_MEMBER(ReplyMsgAttachmentExtension, 3, L"atListJson", atListJson);
  }
};

// The level between list and fields, giving the JSON the shape
// {"attachments":[{"extension":{...}}]}. Dropping it would change the format other clients read.
struct ReplyMsgAttachment {
  ReplyMsgAttachmentExtension extension;

  template <class Archive>
  void serialize(Archive& ar) {
    ar& VONMIR_JSON_MEMBER(ReplyMsgAttachment, 0, L"extension", extension);
  }
};

// Root of the reply JSON. The page builder uses the first element only, and an empty list is its
// sign that nothing could be read.
struct ReplyMsgAttachments {
  std::vector<ReplyMsgAttachment> attachments;

  template <class Archive>
  void serialize(Archive& ar) {
    ar& VONMIR_JSON_MEMBER(ReplyMsgAttachments, 0, L"attachments", attachments);
  }
};

// File.
struct FileMsgAttachmentExtension {
  std::string f_name;
  // Text even though it holds a number: "2048" in quotes is taken, while a bare 2048 is of another
  // kind and leaves the member empty.
  std::string f_size;  // bytes, decimal
  // Reaches the page as "encrypt", without the prefix.
  std::string f_encrypt;
  // Reaches the page as "mediaid", all in lower case and without the prefix.
  std::string f_mediaId;
  // BuildFile passes neither this nor f_dentryId to the page; the keys of the same names there
  // come from the cloud-disk cards.
  std::string f_spaceId;
  std::string f_dentryId;

  template <class Archive>
  void serialize(Archive& ar) {
    ar& VONMIR_JSON_MEMBER(FileMsgAttachmentExtension, 0, L"f_name", f_name) &
        VONMIR_JSON_MEMBER(FileMsgAttachmentExtension, 1, L"f_size", f_size) &
        VONMIR_JSON_MEMBER(FileMsgAttachmentExtension, 2, L"f_encrypt", f_encrypt) &
        VONMIR_JSON_MEMBER(FileMsgAttachmentExtension, 3, L"f_mediaId", f_mediaId) &
        VONMIR_JSON_MEMBER(FileMsgAttachmentExtension, 4, L"f_spaceId", f_spaceId) &
        VONMIR_JSON_MEMBER(FileMsgAttachmentExtension, 5, L"f_dentryId", f_dentryId);
  }
};

struct FileMsgAttachment {
  FileMsgAttachmentExtension extension;

  template <class Archive>
  void serialize(Archive& ar) {
    ar& VONMIR_JSON_MEMBER(FileMsgAttachment, 0, L"extension", extension);
  }
};

// Root of the file JSON; BuildFile looks at the first element only.
struct FileMsgAttachments {
  std::vector<FileMsgAttachment> attachments;

  template <class Archive>
  void serialize(Archive& ar) {
    ar& VONMIR_JSON_MEMBER(FileMsgAttachments, 0, L"attachments", attachments);
  }
};

// Link card.
struct LinkedMsgAttachmentExtension {
  // A number kept as text; CardOf writes "1".
  std::string source_from;
  // Holds the same address as LinkedMsgAttachment::url in cards built by CardOf.
  std::string source_url;

  template <class Archive>
  void serialize(Archive& ar) {
    ar& VONMIR_JSON_MEMBER(LinkedMsgAttachmentExtension, 0, L"source_from", source_from) &
        VONMIR_JSON_MEMBER(LinkedMsgAttachmentExtension, 1, L"source_url", source_url);
  }
};

// Unlike the other kinds, a link card keeps its main fields beside "extension" and not inside it.
struct LinkedMsgAttachment {
  LinkedMsgAttachmentExtension extension;
  std::string title;
  std::string url;
  // Filled from the "desc" entry of the parsed address, or from the caller's text in
  // SendCardLinkMessageV3.
  std::string text;
  std::string mediaid;  // media id of the card picture

  template <class Archive>
  void serialize(Archive& ar) {
    ar& VONMIR_JSON_MEMBER(LinkedMsgAttachment, 0, L"extension", extension) &
        VONMIR_JSON_MEMBER(LinkedMsgAttachment, 1, L"title", title) &
        VONMIR_JSON_MEMBER(LinkedMsgAttachment, 2, L"url", url) &
        VONMIR_JSON_MEMBER(LinkedMsgAttachment, 3, L"text", text) &
        VONMIR_JSON_MEMBER(LinkedMsgAttachment, 4, L"mediaid", mediaid);
  }
};

// Used in both directions: CardJson writes a list of one card, and the send handler and
// getLinkMessageExtension read the first one back.
struct LinkedMsgAttachments {
  std::vector<LinkedMsgAttachment> attachments;

  template <class Archive>
  void serialize(Archive& ar) {
    ar& VONMIR_JSON_MEMBER(LinkedMsgAttachments, 0, L"attachments", attachments);
  }
};

// Urgent-notice card.
struct ZellCardAttachmentExtension {
  std::string bizContent;  // encrypted as received; the decrypted JSON text once opened
  std::string zellBody;    // the encrypted body used when bizContent is empty

  template <class Archive>
  void serialize(Archive& ar) {
    ar& VONMIR_JSON_MEMBER(ZellCardAttachmentExtension, 0, L"bizContent", bizContent) &
        VONMIR_JSON_MEMBER(ZellCardAttachmentExtension, 1, L"zellBody", zellBody);
  }
};

// BuildZellCard does not read through these records but walks the parsed JSON by key, so a key
// renamed here has to be renamed in FirstCardExtension and its callers too.
struct ZellCardAttachment {
  ZellCardAttachmentExtension extension;

  template <class Archive>
  void serialize(Archive& ar) {
    ar& VONMIR_JSON_MEMBER(ZellCardAttachment, 0, L"extension", extension);
  }
};

struct ZellCardAttachments {
  std::vector<ZellCardAttachment> attachments;

  template <class Archive>
  void serialize(Archive& ar) {
    ar& VONMIR_JSON_MEMBER(ZellCardAttachments, 0, L"attachments", attachments);
  }
};

// File cards of the safety-file and cloud-disk kinds; only ever read.
struct CustomContentAttachmentExtension {
  // These keys carry no "f_" prefix; BuildOnlineSafetyFile renames name, size, space and entry ids
  // to the "f_" keys of ordinary files, so the page handles both alike.
  std::string fileName;
  std::string fileSize;
  std::string fileType;
  // Read but not passed on by BuildOnlineSafetyFile, as are fileType and thumbnailMediaId.
  std::string mediaId;
  std::string dentryId;
  std::string spaceId;
  std::string thumbnailMediaId;

  template <class Archive>
  void serialize(Archive& ar) {
    // The order differs from the declarations: mediaId is declared fourth but bound at index 5.
    // Key and member pair up within each entry, so an added member needs a free index, not a
    // matching position.
    ar& VONMIR_JSON_MEMBER(CustomContentAttachmentExtension, 0, L"fileName", fileName) &
        VONMIR_JSON_MEMBER(CustomContentAttachmentExtension, 1, L"fileSize", fileSize) &
        VONMIR_JSON_MEMBER(CustomContentAttachmentExtension, 2, L"fileType", fileType) &
        VONMIR_JSON_MEMBER(CustomContentAttachmentExtension, 3, L"dentryId", dentryId) &
        VONMIR_JSON_MEMBER(CustomContentAttachmentExtension, 4, L"spaceId", spaceId) &
        VONMIR_JSON_MEMBER(CustomContentAttachmentExtension, 5, L"mediaId", mediaId) &
        VONMIR_JSON_MEMBER(CustomContentAttachmentExtension, 6, L"thumbnailMediaId", thumbnailMediaId);
  }
};

struct CustomContentAttachment {
  CustomContentAttachmentExtension extension;

  template <class Archive>
  void serialize(Archive& ar) {
    ar& VONMIR_JSON_MEMBER(CustomContentAttachment, 0, L"extension", extension);
  }
};

struct CustomContentAttachments {
  std::vector<CustomContentAttachment> attachments;

  template <class Archive>
  void serialize(Archive& ar) {
    ar& VONMIR_JSON_MEMBER(CustomContentAttachments, 0, L"attachments", attachments);
  }
};

#undef VONMIR_JSON_MEMBER

}  // namespace biz

#endif  // BIZ_IM_IM_MESSAGE_ATTACHMENT_H_
