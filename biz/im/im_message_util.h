// Facts read out of engine message records in the terms of the pages and screens, the client's own message
// kinds and local extension keys, file and MIME types, and the @mention helpers.
#ifndef BIZ_IM_IM_MESSAGE_UTIL_H_
#define BIZ_IM_IM_MESSAGE_UTIL_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "davidi/ovx_types.h"
#include "include/internal/cef_ptr.h"

class CefDictionaryValue;
namespace ostrel {
namespace yorb {
class OVXMsgService;
}  // namespace yorb
}  // namespace ostrel

namespace biz {

// Custom types of the client's own message kinds, carried in custom contents (engine content type 101).
constexpr int32_t kMsgContentTypeLinked = 7;
constexpr int32_t kMsgContentTypeReply = 1205;
constexpr int32_t kMsgContentTypeFile = 6000;
constexpr int32_t kMsgContentTypeGACard = 6001;
constexpr int32_t kMsgContentTypeSafetyFolder = 6002;
constexpr int32_t kMsgContentTypeOnlineSafetyFile = 6003;
constexpr int32_t kMsgContentTypeOnlineSafetyFileChangeNotification = 6004;
constexpr int32_t kMsgContentTypeMergeMessage = 6005;
constexpr int32_t kMsgContentTypeNameCard = 6006;
constexpr int32_t kMsgContentTypeZellCard = 6007;
constexpr int32_t kMsgContentTypeInterConnectionFile = 6008;

// "send_status" and "file_path" live in local_extension, "upload_status" in extension.
constexpr char kLocalExtFilePath[] = "file_path";
constexpr char kLocalExtUploadStatus[] = "upload_status";
constexpr char kLocalExtEncrytStatus[] = "encryt_status";
constexpr char kLocalExtSendStatus[] = "send_status";

// Larger files are sent unencrypted.
constexpr int64_t kEncryptMaxSize = 209715200;

// The pages' content types. Not the engine's OVXMsgContentType: the same names stand for other numbers
// (GEO is 5 there, 104 here), hence a scoped enumeration.
enum class MessageContentType : int {
  CONTENT_TYPE_UNKNOWN = 0,
  CONTENT_TYPE_TEXT = 1,
  CONTENT_TYPE_IMAGE = 2,
  CONTENT_TYPE_AUDIO = 3,
  CONTENT_TYPE_FILE = 4,
  CONTENT_TYPE_LINKED = 102,
  CONTENT_TYPE_GEO = 104,
  CONTENT_TYPE_COMMON_VIDEO = 202,
  CONTENT_TYPE_IM_SPACE_FILE = 501,
  CONTENT_TYPE_ROBOT_MARKDOWN = 1200,
  CONTENT_TYPE_ZELL_CARD_V2 = 1700,
};

enum class MessageStatus : int {
  MESSAGE_STATUS_UNKNOWN = -2,
  MESSAGE_STATUS_SENDFAIL = -1,
  MESSAGE_STATUS_SENDING = 0,
  MESSAGE_STATUS_SENT = 1,
  MESSAGE_STATUS_WAITING_SEND = 2,
};

enum class MessageReadStatus : int {
  // The user's own messages: whether every receiver has read them.
  MESSAGE_READ_STATUS_ALL_READ = -2,
  MESSAGE_READ_STATUS_SOME_UNREAD = -1,
  MESSAGE_READ_STATUS_UNKNOWN = 0,
  MESSAGE_READ_STATUS_UNREAD = 1,
  MESSAGE_READ_STATUS_READ = 2,
};

// Accessors. The int results are values of the page enumerations above.
int getContentType(const ostrel::yorb::OVXMessage& message);
int getSendStatus(const ostrel::yorb::OVXMessage& message);
int getReadStatus(const ostrel::yorb::OVXMessage& message);
int getUploadStatus(const ostrel::yorb::OVXMessage& message);
bool isSystemMsg(const ostrel::yorb::OVXMessage& message);
std::string getSenderUid(const ostrel::yorb::OVXMessage& message);
int64_t getSenderUidNumber(const ostrel::yorb::OVXMessage& message);
int64_t getCreateAt(const ostrel::yorb::OVXMessage& message);
int getSenderReadCount(const ostrel::yorb::OVXMessage& message);
int getSenderUnReadCount(const ostrel::yorb::OVXMessage& message);
// Plain text for previews and quotations: a text, or a reply's text with mentions shown by name.
std::string getContentText(const ostrel::yorb::OVXMessage& message);
// A text, or a structured text with its people named: "@nick" in a user's message, a list joined by the
// localised "pc_im_text_comma" in a system line (the element's own nick first); "" for other contents.
std::string getTextWithNames(const ostrel::yorb::OVXMessage& message);
bool isCloudDiskFile(const ostrel::yorb::OVXMessage& message);

// An over-long text goes out as a file the client writes for it: `guid` (in braces) and ".txt", in the signed-in
// user's data folder (a file named by the GUID without its braces is one too). The file is its message's own: it
// goes when the last message that names it goes. LongTextFilePath is empty while no user is signed in.
std::string LongTextFilePath(const std::string& guid);
bool IsLongTextFile(const std::string& path);
// A filter of the stored messages that carry files, long texts' among them.
ostrel::yorb::OVXMsgFilter FileMessagesFilter();
// The long text's file `message` names, "" when it names none.
std::string LongTextFileOf(const ostrel::yorb::OVXMessage& message);
// Deletes a long text's file, which no stored message names any more; one already gone is no failure.
void DeleteLongTextFile(const std::string& path);
// Removes the stored message `localid` of `cid` whose file another message names now (a sent file's
// placeholder, a resent file's failed copy): it gives the file up first, so the file stays.
void DeleteLocalMessageHandingOverFile(const std::shared_ptr<ostrel::yorb::OVXMsgService>& service,
                                       const std::string& cid, const std::string& localid);

// By the last extension of the name, case-insensitively.
int getFileType(const std::string& file_name);
std::string getMimeFileType(const std::string& file_name);

// @mentions: "@" and the open id in decimal. The open id 10 is everybody.
constexpr int64_t kAtAllOpenId = 10;
constexpr size_t kAtNameMaxLength = 64;
constexpr size_t kAtOpenIdsMax = 300;

std::map<std::string, std::string> getAtOpenMap(const ostrel::yorb::OVXMessage& message);
// The mention map of the message into `dict`: open id to name, one string entry each.
void buildMsgAtOpenIdDict(CefRefPtr<CefDictionaryValue> dict, const ostrel::yorb::OVXMessage& message);
// Every mention of an id in the map becomes "@" and the name, everybody last.
void convertOpenId2Name(std::string& text, const std::map<std::string, std::string>& at);
void convertOpenId2Name(std::string& text, const std::map<int64_t, std::string>& at);
void convertOpenId2Name(std::wstring& text, const std::map<int64_t, std::wstring>& at);
// Replaces `key` by `atName`, or removes it when the name is longer than extraCount + 64 (bytes; wide
// characters for the wide form). A key ending in a digit is not matched where another digit follows, so that
// "@12" leaves "@123" alone.
void convertOpenId2NameSafty(std::string* content, const std::string& key, const std::string& atName,
                             size_t extraCount);
void convertOpenId2NameSafty(std::wstring* content, const std::wstring& key, const std::wstring& atName,
                             size_t extraCount);
// The first 300 entries.
void convertAtOpenIdsSafty(const std::map<int64_t, std::string>& source, std::map<int64_t, std::string>& target);
void convertAtOpenIdsSafty(const std::map<int64_t, std::wstring>& source, std::map<int64_t, std::wstring>& target);
// Text and user-id elements of a typed text; the first "@<id> " of each id becomes a user-id element.
std::vector<ostrel::yorb::OVXMsgStructElement> splitMsgToStructElement(
    const std::string& text, const std::map<std::string, std::string>& at_open_ids);

// Markdown quotation of a message.
constexpr char QUOTE_PREFIX_A[] = "> ";
constexpr char NEW_LINE_SEPERATOR_A[] = "\n";
constexpr char OVER_LENGTH_ELLIPSIS_A[] = "...";
// Unicode characters of quoted text.
constexpr size_t TEXT_MAX_SHOW = 200;
// A heading line with `nick` (none when it is empty), then `text` as one quote block: cut to TEXT_MAX_SHOW
// characters with an ellipsis, every run of line breaks continuing the block.
std::string QuoteMarkdown(const std::string& nick, const std::string& text);
// Every run of carriage returns and line feeds in `text` replaced by `replacement`: what the markdown's pattern
// (\r|\n)*(\r|\n) does, without a regular expression's recursion over a long run.
std::string ReplaceLineBreakRuns(const std::string& text, const std::string& replacement);

}  // namespace biz

// The localised text of `key`.
std::string LS(const std::string& key);

#endif  // BIZ_IM_IM_MESSAGE_UTIL_H_
