// Message queries and read status: pages of a conversation, single messages, the image messages of the image
// viewer, the read and unread members of one message, and the marking of messages as read.
#include "biz/biz_others/error_result.h"
#include "biz/im/im_conversation_result.h"
#include "biz/im/im_message.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/thread_post.h"

namespace biz {

using ostrel::yorb::OVXError;
using ostrel::yorb::OVXMessage;
using ostrel::yorb::OVXMsgService;

namespace {

// The newest end of a conversation.
constexpr int64_t kNewestCursor = -1;

}  // namespace

void IMMessage::ListMessage(const std::string& cid, int64_t cursor, int32_t count, bool is_forward, bool is_recent,
                            const MessagesCallback& onSuccess, const FailureCallback& onFailure) {
  // When called on another thread, this queues the same call with copies of its arguments and
  // returns true; the body below then runs on the second entry, on the file-background thread. The
  // argument list must match the method's parameters in order.
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::ListMessage, &IMMessage::Instance(), cid, cursor, count,
                            is_forward, is_recent, onSuccess, onFailure))
    return;
  // The failure callback goes in here, so a null service needs no further report and the method
  // simply ends.
  std::shared_ptr<OVXMsgService> service = MsgServiceOrFail(onFailure);
  if (!service)
    return;
  // The has-more flag is not passed on; the page's pictures are fetched once the caller has the page.
  auto on_page = [onSuccess](const std::vector<OVXMessage>& msgs, bool has_more) {
    // Without a success callback the page is dropped whole, and its pictures are not fetched
    // either.
    if (!onSuccess)
      return;
    onSuccess(msgs);
    IMMessage::Instance().DownloadMsgImages(msgs);
  };
  // Copied into on_server_error below, so local and server queries report a failure through the
  // same wrapper.
  ostrel::yorb::OVXFailureCallback on_error = FailureWrapper("ListMessage fail:", onFailure);
  // Pages already fetched from the server are dropped along with the failure.
  auto on_server_error = [on_error](const std::vector<std::vector<OVXMessage>>&, const OVXError& error) {
    on_error(error);
  };
  // is_recent is tested first: it overrides is_forward and ignores the caller's cursor, reading
  // from the newest end of the local store.
  if (is_recent) {
    service->ListPreviousLocalMsgs(cid, kNewestCursor, count, on_page, on_error);
  } else if (is_forward) {
    // Forward means the messages after the cursor, otherwise those before it. Both calls take the
    // failure callback that also receives pages, which the local query does not.
    service->ListNextMsgs(cid, cursor, count, on_page, on_server_error);
  } else {
    service->ListPreviousMsgs(cid, cursor, count, on_page, on_server_error);
  }
}

void IMMessage::GetMessageById(const std::string& cid, const std::string& mid, const MessageCallback& onSuccess,
                               const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::GetMessageById, &IMMessage::Instance(), cid, mid,
                            onSuccess, onFailure))
    return;
  std::shared_ptr<OVXMsgService> service = MsgServiceOrFail(onFailure);
  if (!service)
    return;
  // The message goes straight to the caller: unlike ListMessage, this starts no picture download.
  service->GetMessage(cid, mid, DirectSuccess(onSuccess), FailureWrapper(std::string(), onFailure));
}

// Shares the whole path of GetMessageById, thread change and failure report included; there is no
// separate saving step here.
void IMMessage::GetAndSaveMessageById(const std::string& cid, const std::string& mid, const MessageCallback& onSuccess,
                                      const FailureCallback& onFailure) {
  GetMessageById(cid, mid, onSuccess, onFailure);
}

void IMMessage::GetLocalMessage(const std::string& cid, const std::string& local_id, const MessageCallback& onSuccess,
                                const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::GetLocalMessage, &IMMessage::Instance(), cid, local_id,
                            onSuccess, onFailure))
    return;
  std::shared_ptr<OVXMsgService> service = MsgServiceOrFail(onFailure);
  if (!service)
    return;
  // Looks the message up by its local id, where GetMessageById goes by the message id; the two
  // kinds of id are not interchangeable.
  service->GetLocalMessage(cid, local_id, DirectSuccess(onSuccess), FailureWrapper("GetLocalMessage fail:", onFailure));
}

void IMMessage::GetImageMessage(const std::string& cid, int32_t count, const MessagesCallback& onSuccess,
                                const FailureCallback& onFailure) {
  // The cursor is 32 bits wide here and 64 bits in the engine call; -1 survives the narrowing and
  // the later widening unchanged, so it still means the newest end.
  GetImageMessageByCursor(cid, static_cast<int32_t>(kNewestCursor), count, onSuccess, onFailure);
}

void IMMessage::GetImageMessageByCursor(const std::string& cid, int32_t cursor, int32_t count,
                                        const MessagesCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::GetImageMessageByCursor, &IMMessage::Instance(), cid,
                            cursor, count, onSuccess, onFailure))
    return;
  std::shared_ptr<OVXMsgService> service = MsgServiceOrFail(onFailure);
  if (!service)
    return;
  // The filter lets the engine pick out the images, so count applies to image messages and not to
  // a mixed page that would have to be thinned out afterwards.
  ostrel::yorb::OVXMsgFilter filter;
  ostrel::yorb::OVXMsgContentFilter images;
  images.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
  filter.content.push_back(images);
  filter.filter_recall = true;
  // Ascending order is asked for explicitly, so the page need not be turned round for the viewer.
  filter.order_in_asc = true;
  // Reads local messages only, so an image message the client does not hold locally is not found.
  service->GetLocalMessages(cid, static_cast<int64_t>(cursor), count, false, filter, DirectSuccess(onSuccess),
                            FailureWrapper("GetImageMessage fail:", onFailure));
}

void IMMessage::UpdateMessageToRead(const std::string& cid, const std::vector<std::string>& message_ids,
                                    const DoneCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::UpdateMessageToRead, &IMMessage::Instance(), cid,
                            message_ids, onSuccess, onFailure))
    return;
  std::shared_ptr<OVXMsgService> service = MsgServiceOrFail(onFailure);
  if (!service)
    return;
  // The engine call takes no callbacks, so success below means that the request was handed over,
  // not that the messages are known to be marked. The one failure reported here is a missing
  // service.
  service->UpdateMessageToRead(cid, message_ids);
  if (onSuccess)
    onSuccess();
}

void IMMessage::ListMemberStatusByMessageId(const std::string& cid, const std::string& mid,
                                            const ReadStatusCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::ListMemberStatusByMessageId, &IMMessage::Instance(), cid,
                            mid, onSuccess, onFailure))
    return;
  std::shared_ptr<OVXMsgService> service = MsgServiceOrFail(onFailure);
  if (!service)
    return;
  // Asks about a single message; the result reaches the caller through the success wrapper without
  // being changed here.
  service->ListMessagesReadStatus(cid, mid, DirectSuccess(onSuccess),
                                  FailureWrapper("ListMessagesReadStatus fail:", onFailure));
}

}  // namespace biz
