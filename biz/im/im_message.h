// The client's one entry into chat messages. Callers on any thread pass plain arguments and their callbacks;
// every operation moves itself to the file-background thread and calls the engine's message service there.
// The engine's message events reach screens through the facade's eight callback registries, always on the
// file-background thread.
//
// Each group of operations lives in a file of its own: the lifecycle, the registries with their dispatchers
// and the helpers of the send paths in im_message.cc, queries and read status in im_message_query.cc,
// downloads in im_message_download.cc, recall, delete, local extension and re-edit in im_message_edit.cc, search,
// markdown quotation and the business info in im_message_search.cc, forwarding in im_message_forward.cc, files and
// images shared by URL in im_message_share.cc; the engine's listeners in im_message_listener.cc.
//
// Every asynchronous operation answers its caller once. Engine answers arrive on the engine's thread unless a
// method says otherwise; callers post onward before they touch a screen. Before IM sign-in (no message
// service) the operation logs "msg service is nullptr" and fails at once with code -1, reason "nullptr".
#ifndef BIZ_IM_IM_MESSAGE_H_
#define BIZ_IM_IM_MESSAGE_H_

#include <deque>
#include <set>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "biz/im/im_callback_registry.h"
#include "davidi/davidi.h"
#include "utility/singleton.h"

namespace biz {

class ErrorResult;
class IMMessageListener;
class IMMessageChangeListener;

using IMMessageCallback = std::function<void(const ostrel::yorb::OVXMessage& msg)>;
// `uid` carries the removed message's local id.
using IMMessageDeleteCallback =
    std::function<void(const std::string& cid, const std::string& uid, const std::string& mid)>;

class IMMessage : public utility::Singleton<IMMessage> {
 public:
  using FailureCallback = std::function<void(const ErrorResult& error)>;
  using DoneCallback = std::function<void()>;
  using MessageCallback = std::function<void(const ostrel::yorb::OVXMessage& msg)>;
  using MessagesCallback = std::function<void(const std::vector<ostrel::yorb::OVXMessage>& msgs)>;
  using ReadStatusCallback = std::function<void(const ostrel::yorb::OVXMsgReadStatus& status)>;
  // Download tasks: task id 0 means that nothing was started.
  using TaskCreateCallback = std::function<void(long task_id)>;
  using TaskProgressCallback = std::function<void(long task_id, long current, long total, int percent)>;
  using TaskSuccessCallback = std::function<void(long task_id)>;
  using TaskFailureCallback = std::function<void(long task_id, const ErrorResult& error)>;
  // The content type, the text, an always empty string and the mentioned users (open id to name).
  using ReEditCallback = std::function<void(int content_type, const std::string& text, const std::string& extra,
                                            const std::map<std::string, std::string>& at)>;
  using SearchCallback = std::function<void(const std::vector<ostrel::yorb::OVXSearchChatResult>& results)>;
  using MarkdownCallback =
      std::function<void(const std::string& cid, const std::string& mid, const std::string& senderUid, long createdAt,
                         const std::string& markdown, const std::string& nick)>;

  // The offline-push template of every new message.
  static const char kXpnPushTemplateId[];  // "szcdyiomzu780"

  IMMessage();
  ~IMMessage();

  // Lifecycle. File-background thread (moves there when called elsewhere): the first run after construction
  // or UnInitialize takes the engine's media and message services and registers both listeners; later runs
  // only log.
  void Initialize();
  // Removes both listeners; the services stay held.
  void UnInitialize();

  // Registration, synchronous, from any thread, one registry after the other. A token already present in a
  // registry keeps its callback there; empty callbacks are kept and skipped at dispatch.
  void AddMsgCallback(uint64_t token, IMMessageCallback msg_add_callback, IMMessageCallback msg_update_callback,
                      IMMessageCallback msg_send_status_callback, IMMessageCallback msg_user_extention_change_callback,
                      IMMessageCallback msg_unread_count_callback, IMMessageCallback msg_read_status_callback,
                      IMMessageCallback msg_recall_callback, IMMessageDeleteCallback msg_delete_callback);
  // Once this returns, none of the token's callbacks runs again.
  void RemoveMsgCallback(uint64_t token);

  // Dispatchers: on the file-background thread (re-posted with a copy from elsewhere), every registered
  // callback of one registry. A callback may register or remove callbacks itself.
  void OnMessageAdd(const ostrel::yorb::OVXMessage& msg);
  void OnMessageRefresh(const ostrel::yorb::OVXMessage& msg);
  void OnMessageUnreadCountChanged(const ostrel::yorb::OVXMessage& msg);
  void OnMessageUserExtentionChanged(const ostrel::yorb::OVXMessage& msg);
  void OnMessageSendStatusChange(const ostrel::yorb::OVXMessage& msg);
  void OnMessageReadStatusChange(const ostrel::yorb::OVXMessage& msg);
  void OnMessageRecall(const ostrel::yorb::OVXMessage& msg);
  // A message's media fetched after it came in (`before`: as it came): announced as refreshed, unless the message
  // was recalled meanwhile; then what was fetched for it is removed.
  void OnMediaFetched(const ostrel::yorb::OVXMessage& before, const ostrel::yorb::OVXMessage& fetched);
  void OnMessageDelete(const std::string& cid, const std::string& uid, const std::string& mid);

  // Shared by the send paths. Any thread.
  // The fixed template and the signed-in user's display name (empty until the profile is loaded).
  ostrel::yorb::OVXMsgXpnPush BuildXpnPushParam();
  // Copies the image at `path` into the user's data directory under a new name and returns that path, also
  // when the copy failed.
  std::string TransImagePath(const std::string& path);

  // Sending (im_message_send.cc). Each send moves to the file-background thread and answers once with the
  // message as the engine reports it sent, or with the engine's failure.
  // Plain text with `option` as its local extension; with a non-empty `at` (id to name) a mention message.
  void SendTextMessage(const std::string& cid, const std::string& text,
                       const std::map<std::string, std::string>& option, const std::map<std::string, std::string>& at,
                       const MessageCallback& onSuccess, const FailureCallback& onFailure);
  // Structured content: text elements and one user element per "@<id> " of `at`.
  void SendAtMessage(const std::string& cid, const std::string& text, const std::map<std::string, std::string>& at,
                     const MessageCallback& onSuccess, const FailureCallback& onFailure);
  // A text message marked as a code snippet in `code_language`.
  void SendCodeMessage(const std::string& cid, const std::string& text, const std::string& code_language,
                       const MessageCallback& onSuccess, const FailureCallback& onFailure);
  // A reply quoting `origin_mid` of the same conversation. `attachment` and `reply_name` do not shape it.
  void SendReplyMessage(const std::string& cid, const std::string& origin_mid,
                        const std::map<std::string, std::string>& attachment,
                        const std::map<std::string, std::string>& at, const std::string& reply_msg,
                        const std::string& reply_name, const std::string& source_name, const MessageCallback& onSuccess,
                        const FailureCallback& onFailure);
  // A local file as a file message: while encryption is in force, encrypted for the conversation (up to
  // kEncryptMaxSize bytes; a larger file, or one that does not encrypt, is refused), without it as it is;
  // shown at once as a placeholder (`onPrepare`), uploaded (`onProgress`: placeholder, total, sent, at most
  // about once a second and never on the first report), then sent; the placeholder goes once the send has
  // ended. `overwrite` is only carried along. Answers on the engine's threads (an encryption failure on a worker
  // thread).
  using FileProgressCallback = std::function<void(const ostrel::yorb::OVXMessage& msg, int total, int current)>;
  void SendFileMessage(const std::string& cid, const std::string& path, bool overwrite,
                       const MessageCallback& onPrepare, const FileProgressCallback& onProgress,
                       const MessageCallback& onSuccess, const FailureCallback& onFailure);
  // True while the file send whose placeholder has `localid` has yet to finish its upload: its file is still to be
  // read.
  bool FileSendUnderWay(const std::string& localid);
  // An image, copied into the user's data directory first; the engine uploads the copy, the hook encrypts it.
  void SendImageMessage(const std::string& cid, const std::string& path,
                        const std::map<std::string, std::string>& option, const MessageCallback& onSuccess,
                        const FailureCallback& onFailure);
  // A file or an image given by URL, shared into several conversations (im_message_share.cc): downloaded
  // once into a new temporary folder, then sent to each target as above, a target that is no conversation
  // yet (a user id, or user ids joined by ":") created first. `onSuccess` comes once the download is done
  // and every target's lookup has started; the sends report nothing further. A failed download answers
  // `onFailure` once with 3 "download file failed". Answers on the downloader's thread.
  void SendFileMessage(const std::string& file_name, std::string file_url, const std::vector<std::string>& to_cids,
                       const DoneCallback& onSuccess, const FailureCallback& onFailure);
  // The image is saved under the last segment of `image_url`, query text included.
  void SendImageMessage(std::string image_url, const std::vector<std::string>& to_cids, const DoneCallback& onSuccess,
                        const FailureCallback& onFailure);
  // The clock (milliseconds) of the file sends' progress throttle; empty restores the wall clock.
  static void SetFileProgressClockForTesting(std::function<int64_t()> clock);
  // Sends a failed message again: through the engine, or a file message as a new file send from its local
  // file, whose failed copy goes once the new placeholder is stored. Other custom kinds fail with 3
  // "error send msg".
  void ResendMessage(const std::string& cid, const std::string& localid, const MessageCallback& onSuccess,
                     const FailureCallback& onFailure);

  // Forwarding (im_message_forward.cc): a copy of one stored message sent into other conversations; the source
  // is not changed. A target that is no conversation yet (a user id, or user ids joined by ":") is created
  // first. Answers on the engine's or the downloader's thread.
  using ForwardSuccessCallback = std::function<void(const std::string& cid, const ostrel::yorb::OVXMessage& msg)>;
  using ForwardFailureCallback = std::function<void(const std::string& cid, const ErrorResult& error)>;
  // Loads the message, then forwards it to each target independently: one answer per target, the success
  // with the conversation really used (the created one for a user id), the failure with the target as given.
  // A message that cannot be loaded, and a cloud-disk file card, answer one failure with an empty cid.
  void ForwardMessage(const std::string& from_cid, std::string mid, const std::vector<std::string>& to_cids,
                      const ForwardSuccessCallback& onSuccess, const ForwardFailureCallback& onFailure);
  // One loaded message to one target. Encrypted images, videos and files keep their uploaded media, the file
  // key re-wrapped for the target conversation; images and videos into a conversation with a parent, and
  // media without a wrapped key, go decrypted and are uploaded again. Audio and locations are refused.
  void ForwardOVXMessage(const std::string& from_cid, const ostrel::yorb::OVXMessage& msg, const std::string& to_cid,
                         const MessageCallback& onSuccess, const FailureCallback& onFailure);
  // A file message without a wrapped key: downloaded into a new temporary folder, opened with the source
  // conversation's key when it is encrypted, and sent to `to_cid` as a new file message.
  void ForwardOVXFileMessage(const std::string& from_cid, const ostrel::yorb::OVXMessage& msg,
                             const std::string& to_cid, const MessageCallback& onSuccess,
                             const FailureCallback& onFailure);

  // Card links (im_message_card.cc).
  using ParseUrlCallback = std::function<void(const std::map<std::string, std::string>& option)>;
  using EngineFailureCallback = std::function<void(const ostrel::yorb::OVXError& error)>;
  // "url", "title", "desc" and "pic_media_id" of the engine's share link; answers on the engine's thread.
  void ParseUrl(const std::string& url, const ParseUrlCallback& onSuccess, const EngineFailureCallback& onFailure);
  // A card with the bare address; its title, text and picture are filled in while the engine prepares the
  // send, from the parse of the address (left empty when it cannot be parsed).
  void SendCardLinkMessage(const std::string& cid, const std::string& url, const MessageCallback& onSuccess,
                           const FailureCallback& onFailure);
  // A complete card, sent from the calling thread; nothing is parsed or logged, not even a missing service.
  void SendCardLinkMessageV3(const std::string& cid, const std::string& url, const std::string& title,
                             const std::string& text, const std::string& image, const MessageCallback& onSuccess,
                             const FailureCallback& onFailure);

  // Queries and read status.
  // One page of `count` messages: with `is_recent` the newest of the local store (the cursor is not used),
  // else after `cursor` (`is_forward`) or before it; -1 is the newest end. The page's images are fetched
  // after `onSuccess` returns.
  void ListMessage(const std::string& cid, int64_t cursor, int32_t count, bool is_forward, bool is_recent,
                   const MessagesCallback& onSuccess, const FailureCallback& onFailure);
  // A failure is not logged.
  void GetMessageById(const std::string& cid, const std::string& mid, const MessageCallback& onSuccess,
                      const FailureCallback& onFailure);
  // The same operation under a second name; it saves nothing itself.
  void GetAndSaveMessageById(const std::string& cid, const std::string& mid, const MessageCallback& onSuccess,
                             const FailureCallback& onFailure);
  void GetLocalMessage(const std::string& cid, const std::string& local_id, const MessageCallback& onSuccess,
                       const FailureCallback& onFailure);
  // The image messages before the cursor (-1: the newest end), recalled ones left out, oldest first.
  void GetImageMessage(const std::string& cid, int32_t count, const MessagesCallback& onSuccess,
                       const FailureCallback& onFailure);
  void GetImageMessageByCursor(const std::string& cid, int32_t cursor, int32_t count, const MessagesCallback& onSuccess,
                               const FailureCallback& onFailure);
  // The engine gives no answer: `onSuccess` runs on the file-background thread right after the request.
  void UpdateMessageToRead(const std::string& cid, const std::vector<std::string>& message_ids,
                           const DoneCallback& onSuccess, const FailureCallback& onFailure);
  // Who has read the message and who has not.
  void ListMemberStatusByMessageId(const std::string& cid, const std::string& mid, const ReadStatusCallback& onSuccess,
                                   const FailureCallback& onFailure);

  // Downloads, through the IM file downloader (see im_message_downloads.h).
  // Saves the media of one message as `dest_path`/`file_name` and records that path under "file_path" in the
  // message's local extension. A message that cannot be loaded answers `onCreate(0)` and nothing else. Only
  // the last component of `file_name` is used; "." and ".." answer `onCreate(0)` and then `onFailure(0, ...)`.
  void DownloadFileMessage(const std::string& cid, const std::string& mid, const std::string& file_name,
                           const std::string& dest_path, const TaskCreateCallback& onCreate,
                           const TaskProgressCallback& onProgress, const TaskSuccessCallback& onSuccess,
                           const TaskFailureCallback& onFailure);
  // Fetches the pictures of the image messages among `msgs` into the local media store; no report.
  void DownloadMsgImages(const std::vector<ostrel::yorb::OVXMessage>& msgs);

  // Recall, delete and re-edit. What the screens see afterwards comes from the engine's events.
  void RecallMessage(const std::string& cid, const std::string& mid, const DoneCallback& onSuccess,
                     const FailureCallback& onFailure);
  // For this user, on all devices.
  void DeleteMessage(const std::string& cid, std::string mid, const DoneCallback& onSuccess,
                     const FailureCallback& onFailure);
  // From this device's store only.
  void DeleteLocalMessage(const std::string& cid, const std::string& local_id, const DoneCallback& onSuccess,
                          const FailureCallback& onFailure);
  // Merges `local_ext` into the local extension of the stored message `localid`; one that is not stored fails.
  void UpdateMessageLocalExtension(const std::string& cid, const std::string& localid,
                                   const std::map<std::string, std::string>& local_ext, const DoneCallback& onSuccess,
                                   const FailureCallback& onFailure);
  // The text of a text message, to be edited again (type 1, no further text); a reply's own text as markdown
  // (type 1200) with the id of the message it quotes as the further text; any other kind fails with -1
  // "msg type unsupport reedit.".
  void ReEditMessage(const std::string& cid, std::string mid, const ReEditCallback& onSuccess,
                     const FailureCallback& onFailure);

  // Search. The engine searches for `search_param.keyword`; `keyword` is only carried along. Both answers on
  // the file-background thread.
  void SearchMessage(const std::string& keyword, const ostrel::yorb::OVXSearchChatContentParams& search_param,
                     const SearchCallback& onSuccess, const FailureCallback& onFailure);

  // Markdown quotation of a text or reply message: a level-6 heading with the sender's nick and the text as
  // a quote, cut at 200 characters. Other kinds fail with -1. Answers on the thread of the last lookup.
  void MessageConvertToMarkdown(const std::string& cid, const std::string& mid, const MarkdownCallback& onSuccess,
                                const FailureCallback& onFailure);
  // Business tags and texts of stored messages; nothing is logged.
  void UpdateLocalMessagesBizInfo(const std::vector<ostrel::yorb::OVXMsgBizUpdateInfo>& update_infos,
                                  const DoneCallback& onSuccess, const FailureCallback& onFailure);

 private:
  // File-background thread: the message service, or, when there is none, the log line and the failure
  // answer (empty result).
  std::shared_ptr<ostrel::yorb::OVXMsgService> MsgServiceOrFail(const FailureCallback& onFailure);
  std::shared_ptr<ostrel::yorb::OVXMsgService> msg_service();
  std::shared_ptr<ostrel::yorb::OVXMediaService> media_service();
  // Sends the copy of `msg` into the resolved conversation `cid` (im_message_forward.cc).
  // `place` is the copy's place in the line of sends (im_message_send_line.h); every way it ends gives it.
  void ForwardOVXMessageInLine(const std::string& from_cid, const ostrel::yorb::OVXMessage& msg,
                               const std::string& to_cid, uint64_t place, const MessageCallback& onSuccess,
                               const FailureCallback& onFailure);
  void SendForwardCopy(const std::shared_ptr<ostrel::yorb::OVXMsgService>& service, const std::string& from_cid,
                       const ostrel::yorb::OVXMessage& msg, const std::string& cid, const std::string& parent_cid,
                       uint64_t place, const MessageCallback& onSuccess, const FailureCallback& onFailure);
  // The engine's failure as an ErrorResult for `onFailure`, after the line `prefix` " code:" ... " reason:"
  // ...; an empty prefix logs nothing. Runs on the engine's thread.
  static ostrel::yorb::OVXFailureCallback FailureWrapper(const std::string& prefix, const FailureCallback& onFailure);
  // The engine's sent message for `onSuccess`. An encrypted text comes back sealed; the sender's side keeps
  // the plain text it typed.
  static ostrel::yorb::OVXMessageCallback SentSuccess(const MessageCallback& onSuccess);

  bool initialize_ = false;
  std::shared_ptr<ostrel::yorb::OVXMsgService> msg_service_;
  std::shared_ptr<ostrel::yorb::OVXMediaService> media_service_;
  // Guards the two services: download completions read them on the downloader's threads.
  std::mutex services_lock_;
  std::shared_ptr<IMMessageListener> message_listener_;
  std::shared_ptr<IMMessageChangeListener> message_change_listener_;
  IMCallbackRegistry<IMMessageCallback> msg_add_callback_;
  IMCallbackRegistry<IMMessageCallback> msg_update_callback_;
  IMCallbackRegistry<IMMessageCallback> msg_send_status_callback_;
  IMCallbackRegistry<IMMessageCallback> msg_user_extention_change_callback_;
  IMCallbackRegistry<IMMessageCallback> msg_unread_count_callback_;
  IMCallbackRegistry<IMMessageCallback> msg_read_status_callback_;
  IMCallbackRegistry<IMMessageCallback> msg_recall_callback_;
  IMCallbackRegistry<IMMessageDeleteCallback> msg_delete_callback_;
  // The messages recalled since start-up ("cid/mid"), the oldest forgotten past a bound. File thread only.
  std::deque<std::string> recalled_order_;
  std::set<std::string> recalled_;
};

}  // namespace biz

#endif  // BIZ_IM_IM_MESSAGE_H_
