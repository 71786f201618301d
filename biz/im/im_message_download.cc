// Message media to the local disk through the IM file downloader: one message saved where the user chose,
// and the pictures of a page of messages fetched into the media store.
#include "base/files/file_path.h"
#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_downloads.h"
#include "biz/im/im_message_util.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/thread_post.h"

namespace biz {

using ostrel::yorb::OVXError;
using ostrel::yorb::OVXMessage;
using ostrel::yorb::OVXMsgService;

void IMMessage::DownloadFileMessage(const std::string& cid, const std::string& mid, const std::string& file_name,
                                    const std::string& dest_path, const TaskCreateCallback& onCreate,
                                    const TaskProgressCallback& onProgress, const TaskSuccessCallback& onSuccess,
                                    const TaskFailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::DownloadFileMessage, &IMMessage::Instance(), cid, mid,
                            file_name, dest_path, onCreate, onProgress, onSuccess, onFailure))
    return;
  auto fail_untasked = [onFailure](const ErrorResult& error) {
    if (onFailure)
      onFailure(0, error);
  };
  std::shared_ptr<OVXMsgService> service = MsgServiceOrFail(fail_untasked);
  if (!service)
    return;
  // The name may come from a peer: only its last component is joined, so the file stays in the folder.
  const std::string name = base::FilePath(file_name).BaseName().AsUTF8Unsafe();
  if (name.empty() || name == "." || name == ".." || name == "/") {
    LOG(ERROR) << "DownloadFileMessage: file name invalid";
    if (onCreate)
      onCreate(0);
    fail_untasked(ErrorResult(BIZ_ERROR_INVALID_ARGUMENTS, "download file: file name invalid"));
    return;
  }
  const std::string path = base::FilePath(dest_path).Append(name).AsUTF8Unsafe();
  auto on_message = [path, onCreate, onProgress, onSuccess, onFailure, fail_untasked](const OVXMessage& message) {
    IMMessageDownloads downloads = GetIMMessageDownloads();
    if (!downloads.download_file) {
      LOG(ERROR) << "DownloadFileMessage: no file downloader";
      ErrorResult error;
      error.setResult(-1, "no file downloader");
      fail_untasked(error);
      return;
    }
    // The saved path is recorded in the message; the caller does not wait for that write.
    auto on_saved = [path, message, onSuccess](long task_id) {
      ostrel::yorb::OVXMsgLocalExtensionUpdateInfo info;
      info.cid = message.cid;
      info.localid = message.localid;
      info.extension[kLocalExtFilePath] = path;
      if (std::shared_ptr<OVXMsgService> service = IMMessage::Instance().msg_service())
        service->UpdateLocalExtension({info}, nullptr, nullptr);
      if (onSuccess)
        onSuccess(task_id);
    };
    downloads.download_file(message, path, onCreate, onProgress, on_saved, onFailure);
  };
  auto on_missing = [onCreate](const OVXError&) {
    if (onCreate)
      onCreate(0);
  };
  service->GetMessage(cid, mid, on_message, on_missing);
}

void IMMessage::DownloadMsgImages(const std::vector<OVXMessage>& msgs) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::DownloadMsgImages, &IMMessage::Instance(), msgs))
    return;
  IMMessageDownloads downloads = GetIMMessageDownloads();
  if (!downloads.download_image)
    return;
  for (const OVXMessage& message : msgs) {
    // A recalled picture is shown as recalled: its file is gone from the server and would fail at every listing.
    if (message.content.content_type == ostrel::yorb::CONTENT_TYPE_IMAGE && !message.is_recall)
      downloads.download_image(message, std::string(), nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace biz
