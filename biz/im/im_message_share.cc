// A file or an image given by URL, shared into several conversations: downloaded once, then sent to each
// target as an ordinary file or image message.
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_target.h"
#include "biz/pvnet/http_downloader.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/thread_post.h"

namespace biz {

using ostrel::yorb::OVXConversation;

namespace {

// Chooses the send in SendDownloaded; both URL entry points share everything before it.
enum class SharedKind { kFile, kImage };

using ShareFileMethod = void (IMMessage::*)(const std::string&, std::string, const std::vector<std::string>&,
                                            const IMMessage::DoneCallback&, const IMMessage::FailureCallback&);
using ShareImageMethod = void (IMMessage::*)(std::string, const std::vector<std::string>&,
                                             const IMMessage::DoneCallback&, const IMMessage::FailureCallback&);

// The sends report to nobody: the caller has had its answer once the lookups started.
void SendDownloaded(SharedKind kind, const std::string& cid, const std::string& path) {
  // These overloads take one conversation and a local path, unlike the URL forms defined below.
  if (kind == SharedKind::kFile)
    IMMessage::Instance().SendFileMessage(cid, path, false, nullptr, nullptr, nullptr, nullptr);
  else
    IMMessage::Instance().SendImageMessage(cid, path, {}, nullptr, nullptr);
}

// File-background thread.
void DownloadAndShare(SharedKind kind, const std::string& file_name, const std::string& url,
                      const std::vector<std::string>& to_cids, const IMMessage::DoneCallback& onSuccess,
                      const IMMessage::FailureCallback& onFailure) {
  // A new folder for each download keeps files of the same name apart.
  base::FilePath temp_dir;
  // A folder that could not be made fails the download below.
  base::CreateNewTempDirectory(std::string(), &temp_dir);
  // Only the last component of the given name is used: "a/b.txt" is saved as "b.txt" directly in
  // the folder.
  const base::FilePath dest_file = temp_dir.Append(base::FilePath(file_name).BaseName());
  // Everything is captured by value, because the transfer can end after this function has
  // returned.
  auto on_transfer = [kind, temp_dir, to_cids, onSuccess, onFailure](DownloaderTaskPtr task) {
    // A report on a task that is not complete yet is passed over; the folder and the callbacks
    // wait for the final one.
    if (!task->complete())
      return;
    if (!task->success()) {
      // Nothing came to send: the folder goes. A file that came stays where its message records it.
      if (!temp_dir.empty())
        base::DeleteFile(temp_dir, true);
      const ErrorResult error(3, "download file failed");
      // Failed image downloads are logged with this same wording, so the line does not tell the
      // two kinds apart.
      LOG(ERROR) << "ForwardFileMessage download failure, error=" << error.reasonA();
      if (onFailure)
        onFailure(error);
      return;
    }
    const std::string dest_path = task->save_path();
    for (const std::string& to_cid : to_cids) {
      // Targets are independent: one that cannot be resolved is skipped without a word to the
      // caller, and the others still get the file. The send uses conv.cid rather than to_cid,
      // since for a target made of user ids the conversation's own id is known only now.
      FindOrCreateConversation(
          to_cid, false, [kind, dest_path](const OVXConversation& conv) { SendDownloaded(kind, conv.cid, dest_path); },
          nullptr);
    }
    // Reached with an empty target list too, so success says that the download worked, not that
    // anything was sent.
    if (onSuccess)
      onSuccess();
  };
  HttpDownloader& downloader = HttpDownloader::Instance();
  downloader.RunTask(downloader.CreateTask(url, dest_file.AsUTF8Unsafe()), on_transfer, true);
}

}  // namespace

void IMMessage::SendFileMessage(const std::string& file_name, std::string file_url,
                                const std::vector<std::string>& to_cids, const DoneCallback& onSuccess,
                                const FailureCallback& onFailure) {
  // The cast picks this overload, as the bare name is ambiguous. A true result means the call was
  // handed to the file-background thread and this run ends; the second run, already there, goes on
  // to the download.
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, static_cast<ShareFileMethod>(&IMMessage::SendFileMessage),
                            &IMMessage::Instance(), file_name, file_url, to_cids, onSuccess, onFailure))
    return;
  DownloadAndShare(SharedKind::kFile, file_name, file_url, to_cids, onSuccess, onFailure);
}

void IMMessage::SendImageMessage(std::string image_url, const std::vector<std::string>& to_cids,
                                 const DoneCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, static_cast<ShareImageMethod>(&IMMessage::SendImageMessage),
                            &IMMessage::Instance(), image_url, to_cids, onSuccess, onFailure))
    return;
  // The name is what follows the last slash: in "img/cat.png" the slash is at 3 and the name is
  // "cat.png". Without a slash the whole text is the name.
  const size_t slash = image_url.rfind('/');
  const std::string file_name = slash == std::string::npos ? image_url : image_url.substr(slash + 1);
  DownloadAndShare(SharedKind::kImage, file_name, image_url, to_cids, onSuccess, onFailure);
}

}  // namespace biz
