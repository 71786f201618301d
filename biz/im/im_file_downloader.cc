/*
 * Turns a message or media id into a file at the caller's path. A message goes from DownloadFile
 * to a handler by content type: pictures and videos are decrypted by the codec and copied, while
 * other files run through HttpDownloader, with a FileDownload record carrying the keys and
 * callbacks to OnFileTransfer. There the encryption mode picks how DecryptDownload opens the
 * ciphertext before PlaceFile puts it at the destination. The download by media id alone fetches
 * the file first and its metadata second, since only the metadata tells whether the bytes need
 * decrypting.
 */
#include "biz/im/im_file_downloader.h"

#include <stdio.h>

#include <memory>
#include <vector>

#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/crypto/crypto_service.h"
#include "biz/im/im_encrypt.h"
#include "biz/im/im_file_codec_bridge.h"
#include "biz/im/im_file_temp.h"
#include "biz/im/im_message_attachment.h"
#include "biz/im/im_message_downloads.h"
#include "biz/im/im_message_util.h"
#include "biz/im/im_service.h"
#include "biz/pvnet/http_downloader.h"
#include "davidi/davidi.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/base64.h"
#include "utility/os_shell.h"
#include "utility/url_for_log.h"

namespace biz {

namespace {

using ostrel::yorb::OVXMessage;

const char kDownloadFailed[] = "download file failed";
const char kDecryptFailed[] = "decrypt file failed";
const char kOriginMode[] = "origin";

// Invoking an empty std::function throws std::bad_function_call, so callbacks that may be unset go
// through here and are skipped when empty.
template <typename Callback, typename... Args>
void Call(const Callback& callback, Args&&... args) {
  if (callback)
    callback(std::forward<Args>(args)...);
}

// A download that cannot start: its creation report carries 0, and the caller still hears why.
void NotStarted(const IMFileDownloader::CreateCallback& onCreate, const IMFileDownloader::FailureCallback& onFailure,
                const ErrorResult& error) {
  // The creation report goes first, so the caller sees id 0 before the failure that carries the
  // same id.
  Call(onCreate, 0L);
  Call(onFailure, 0L, error);
}

// The URL's last segment names the file; empty when the URL has none.
std::string FileNameOf(const std::string& url) {
  // With "a/b/c.dat" the result is "c.dat", with "a/b/" it is empty, and without a slash it is
  // empty too. Whatever follows the last slash is kept, a query string included.
  const size_t slash = url.rfind('/');
  return slash == std::string::npos ? std::string() : url.substr(slash + 1);
}

std::string UserDataDir() {
  return AppContext::Instance().app_current_user_data_path().value();
}

int DecryptWrappedKey(const std::string& cid, const std::string& target, const std::string& dest_path,
                      const std::string& b64_cwk) {
  // The wrapped key arrives as Base64 and decrypt_file takes it as a buffer of raw bytes. The
  // buffer must stay allocated until decrypt_file returns and is freed here whatever the result; 0
  // means the file opened.
  const std::string cwk = utility::base64_decode(b64_cwk);
  cs_buffer_* buffer =
      crypto_buffer_alloc(reinterpret_cast<const unsigned char*>(cwk.data()), static_cast<unsigned long>(cwk.size()));
  const int ret = decrypt_file(cid.c_str(), target.c_str(), dest_path.c_str(), buffer);
  crypto_buffer_free(buffer);
  return ret;
}

// A plain download kept aside is moved where the caller wants it; across file systems through a copy beside
// the destination, so that a failed copy leaves the caller's file as it was.
bool MoveFile(const std::string& from, const std::string& to) {
  // Within one file system the rename replaces the destination in a single step. Any failure of
  // it, not only a move across file systems, falls through to the copy.
  if (rename(from.c_str(), to.c_str()) == 0)
    return true;
  const std::string part = PartPathBeside(to);
  if (!utility::OsShell::ShellCopyFile(from, part)) {
    // A copy that stopped halfway can leave a partial file behind, which nobody else knows by
    // name. The source stays in place on the copy path, even on success, so the caller has to
    // remove it.
    utility::OsShell::ShellDeleteFile(part);
    return false;
  }
  return PlaceFile(part, to);
}

// The media metadata entries as the JSON object the metadata records read; the "encrypted" mark as a flag.
std::string MetaJson(const IMFileService::MetaMap& map_values) {
  rapidjson::Document doc(rapidjson::kObjectType);
  for (const auto& entry : map_values) {
    rapidjson::Value key(entry.first.c_str(), doc.GetAllocator());
    // The service gives text for every entry, while the record wants a boolean here: a value of
    // "1" or kEncryptedValue becomes true and any other text false. The remaining entries stay
    // strings. Passing the allocator makes rapidjson copy the text, so the document does not point
    // into the map.
    if (entry.first == IMFileService::kEncryptedKey) {
      doc.AddMember(key, rapidjson::Value(entry.second == IMFileService::kEncryptedValue || entry.second == "1"),
                    doc.GetAllocator());
    } else {
      doc.AddMember(key, rapidjson::Value(entry.second.c_str(), doc.GetAllocator()), doc.GetAllocator());
    }
  }
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  doc.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Everything one transfer needs after DownloadCommonFile has returned. The transfer callback holds
// its own copy, so concurrent downloads share no state through the singleton.
struct FileDownload {
  // Where the transfer writes: beside `dest_path` for a plain file, else the encrypted copy in a directory
  // of its own, removed when the download ends.
  std::string target;
  std::string dest_path;
  // Also decides what `target` is and so how it is cleaned up: a single file for EncryptNone, a
  // transfer path for the other modes.
  EncryptMode encrypt_mode = EncryptNone;
  EncryptionMetas metas;
  // The caller's Base64 pair for EncryptVersion194, used only when both `acl` and `cwk` are set.
  std::string acl;
  std::string cwk;
  // The message's own "open_crypto_cwk", read for EncryptVersion182 only and not interchangeable
  // with `cwk` above.
  std::string b64_cwk;
  std::string cid;
  IMFileDownloader::ProgressCallback onProgress;
  IMFileDownloader::SuccessCallback onSuccess;
  IMFileDownloader::FailureCallback onFailure;
};

// The decryption of the encrypted copy into `part` by the download's mode; 0 when it opened.
int DecryptDownload(const FileDownload& job, const std::string& part) {
  switch (job.encrypt_mode) {
    case EncryptVersionOldest: {
      // The length of the container's header is known only after ReadFileHeader has parsed it, and
      // decrypt_file needs that length. When the header does not parse, nothing is written to
      // `part`.
      EncryptMessage container(1, job.cid);
      ZvcryptoError error;
      if (!container.ReadFileHeader(job.target, error)) {
        LOG(ERROR) << "DownloadCommonFile EncryptVersionOldest "
                   << ErrorResult(error.code(), error.reason()).debugString();
        return -1;
      }
      return decrypt_file(job.cid.c_str(), job.target.c_str(), part.c_str(),
                          static_cast<unsigned long>(container.GetHeaderSize()));
    }
    case EncryptVersion182:
      return DecryptWrappedKey(job.cid, job.target, part, job.b64_cwk);
    case EncryptVersion194: {
      // The two values belong together and are never mixed between sources. If the caller gives an
      // acl but an empty cwk, both are taken from the message's metadata.
      const bool given = !job.acl.empty() && !job.cwk.empty();
      const std::string acl = utility::base64_decode(given ? job.acl : job.metas.file.params.acl);
      const std::string cwk = utility::base64_decode(given ? job.cwk : job.metas.file.params.cwk);
      const int ret = decrypt_sym_file(acl, job.target, part, 0, cwk);
      if (ret != 0)
        LOG(ERROR) << "result " << ret;
      else
        LOG(INFO) << "result " << ret;
      return ret;
    }
    // EncryptNone and EncryptInvalid have no decryption; the nonzero result makes the caller
    // report a failure instead of placing a file.
    default:
      return -1;
  }
}

// On the transfer's own thread.
void OnFileTransfer(const FileDownload& job, const DownloaderTaskPtr& task) {
  // The task's address is the id that DownloadCommonFile gave to onCreate, so the caller can match
  // these reports to it.
  const long task_id = reinterpret_cast<long>(task.get());
  // The same callback serves progress and the end of the transfer. Until the task is complete
  // nothing may be cleaned up or reported as final, as the target is still being written.
  if (!task->complete()) {
    Call(job.onProgress, task_id, static_cast<long>(task->download_size()), static_cast<long>(task->total_size()), 0);
    return;
  }
  const bool plain = job.encrypt_mode == EncryptNone;
  if (!task->success()) {
    LOG(ERROR) << "DownloadCommonFile " << task->error().debugString();
    // A plain target is one file beside the destination, whereas an encrypted one has a directory
    // of its own that must go with it.
    if (plain)
      utility::OsShell::ShellDeleteFile(job.target);
    else
      RemoveTransferPath(job.target);
    Call(job.onFailure, task_id, ErrorResult(BIZ_ERROR_INTERNAL, kDownloadFailed));
    return;
  }
  LOG(INFO) << "file download_success";
  if (plain) {
    // A plain file came beside its place already.
    if (!PlaceFile(job.target, job.dest_path)) {
      Call(job.onFailure, task_id, ErrorResult(BIZ_ERROR_INTERNAL, kDownloadFailed));
      return;
    }
    Call(job.onSuccess, task_id);
    return;
  }
  // The decrypted text is written beside the destination, so a decryption that fails midway never
  // touches the file already there.
  const std::string part = PartPathBeside(job.dest_path);
  const int ret = DecryptDownload(job, part);
  // The ciphertext is of no use once decryption has been tried, so it goes before the result is
  // examined, which covers success and failure alike.
  RemoveTransferPath(job.target);
  // PlaceFile runs only when decryption returned 0. Either failure ends in the same branch, which
  // removes `part` and reports the decryption as failed.
  if (ret != 0 || !PlaceFile(part, job.dest_path)) {
    utility::OsShell::ShellDeleteFile(part);
    if (job.encrypt_mode != EncryptVersion194)
      LOG(ERROR) << "DownloadCommonFile EncryptVersion182 " << ErrorResult(ret, kDecryptFailed).debugString();
    Call(job.onFailure, task_id, ErrorResult(BIZ_ERROR_INTERNAL, kDecryptFailed));
    return;
  }
  Call(job.onSuccess, task_id);
}

}  // namespace

IMFileDownloader::IMFileDownloader() = default;

long IMFileDownloader::NextTaskId() {
  // The first ids are 16807 and 282475249. The product stays far below the 64-bit limit, and the
  // result is between 1 and 2147483646: the modulus is prime, so the sequence never reaches 0,
  // which is kept for downloads that did not start.
  random_ = random_ * 16807 % 2147483647;
  return static_cast<long>(random_);
}

// static
EncryptMode IMFileDownloader::ChooseEncryptMode(const OVXMessage& msg, EncryptionMetas* metas) {
  // A missing entry and an empty one read the same, so an empty "encryptionMetas" counts as
  // absent.
  auto text = [&msg](const char* key) {
    auto found = msg.extension.find(key);
    return found == msg.extension.end() ? std::string() : found->second;
  };
  const std::string meta_json_string = text("encryptionMetas");
  if (!meta_json_string.empty()) {
    // `metas` is filled on this path only; for the older modes it keeps what the caller passed in.
    rapid_json::JsonStrToClass(meta_json_string, *metas);
    return metas->file.encrypted ? EncryptVersion194 : EncryptNone;
  }
  if (!IMFileIsMsgCrypto(msg))
    return EncryptNone;
  // For an encrypted message without "encryptionMetas", a nonempty "open_crypto_cwk" gives
  // EncryptVersion182, and a missing or empty one gives EncryptVersionOldest.
  return text("open_crypto_cwk").empty() ? EncryptVersionOldest : EncryptVersion182;
}

// static
void IMFileDownloader::InstallMessageDownloads() {
  IMMessageDownloads downloads;
  // The lambdas capture nothing and look the singleton up at each call, so installing them does
  // not create it.
  downloads.download_file = [](const OVXMessage& msg, const std::string& dest_path, const CreateCallback& onCreate,
                               const ProgressCallback& onProgress, const SuccessCallback& onSuccess,
                               const FailureCallback& onFailure) {
    IMFileDownloader::Instance().DownloadFile(msg, dest_path, onCreate, onProgress, onSuccess, onFailure);
  };
  downloads.download_image = [](const OVXMessage& msg, const std::string& dest_path, const CreateCallback& onCreate,
                                const ProgressCallback& onProgress, const SuccessCallback& onSuccess,
                                const FailureCallback& onFailure) {
    IMFileDownloader::Instance().DownloadImage(msg, dest_path, onCreate, onProgress, onSuccess, onFailure);
  };
  SetIMMessageDownloads(downloads);
}

void IMFileDownloader::DownloadFile(const OVXMessage& msg, const std::string& dest_path, const CreateCallback& onCreate,
                                    const ProgressCallback& onProgress, const SuccessCallback& onSuccess,
                                    const FailureCallback& onFailure) {
  // On another thread the call posts itself again and returns; the second entry passes this check
  // and does the work. The message, path and callbacks are captured by value because the caller's
  // references may be gone by then. The other operations use the same pattern.
  if (!CefCurrentlyOn(TID_FILE_BACKGROUND)) {
    IMFileDownloader* self = this;
    CefPostTask(TID_FILE_BACKGROUND, [self, msg, dest_path, onCreate, onProgress, onSuccess, onFailure] {
      self->DownloadFile(msg, dest_path, onCreate, onProgress, onSuccess, onFailure);
    });
    return;
  }
  // The handlers repeat the thread check, which already holds here, so they run on directly
  // without another post.
  switch (static_cast<MessageContentType>(getContentType(msg))) {
    case MessageContentType::CONTENT_TYPE_COMMON_VIDEO:
      return DownloadVideo(msg, dest_path, onCreate, onProgress, onSuccess, onFailure);
    case MessageContentType::CONTENT_TYPE_IMAGE:
      return DownloadImage(msg, dest_path, onCreate, onProgress, onSuccess, onFailure);
    case MessageContentType::CONTENT_TYPE_IM_SPACE_FILE:
      if (msg.content.custom_content.type == kMsgContentTypeOnlineSafetyFile)
        return DownloadFileForDiskCompatible(msg, dest_path, onCreate, onProgress, onSuccess, onFailure);
      // The empty media id and keys make DownloadCommonFile use those the message itself carries.
      return DownloadCommonFile(std::string(), msg, dest_path, onCreate, onProgress, onSuccess, onFailure,
                                std::string(), std::string());
    default:
      // Nothing to save; the caller is told rather than left waiting.
      NotStarted(onCreate, onFailure, ErrorResult(BIZ_ERROR_NOT_SUPPORT, "not support message type"));
  }
}

void IMFileDownloader::DownloadImage(const OVXMessage& msg, const std::string& dest_path,
                                     const CreateCallback& onCreate, const ProgressCallback& onProgress,
                                     const SuccessCallback& onSuccess, const FailureCallback& onFailure) {
  if (!CefCurrentlyOn(TID_FILE_BACKGROUND)) {
    IMFileDownloader* self = this;
    CefPostTask(TID_FILE_BACKGROUND, [self, msg, dest_path, onCreate, onProgress, onSuccess, onFailure] {
      self->DownloadImage(msg, dest_path, onCreate, onProgress, onSuccess, onFailure);
    });
    return;
  }
  // Images have no transfer task whose address could serve as the id, so one is generated. No
  // progress is reported under it, only the end.
  const long task_id = NextTaskId();
  Call(onCreate, task_id);
  // `picture` is the plain local file, empty when there is none.
  auto finish = [msg, dest_path, task_id, onSuccess, onFailure](const std::string& picture) {
    // An undecrypted picture is never saved as if it were the picture.
    bool result = !picture.empty();
    // Without a destination the local picture is itself the result, and success is reported
    // without a copy.
    if (result && !dest_path.empty())
      result = utility::OsShell::ShellCopyFile(picture, dest_path);
    if (result) {
      Call(onSuccess, task_id);
      return;
    }
    LOG(ERROR) << "downloadImage file failed, mid" << msg.mid;
    Call(onFailure, task_id, ErrorResult(BIZ_ERROR_INTERNAL, kDownloadFailed));
  };
  // A stored path of an encrypted message may name the ciphertext: only a decryption made now counts.
  OVXMessage probe = msg;
  // Only the probe loses its path; `msg` keeps it. MediaAtHand and the later decryption therefore
  // judge an encrypted message without relying on the stored path.
  if (IMFileIsMsgCrypto(probe))
    probe.content.image_content.local_path.clear();
  if (MediaAtHand(probe)) {
    // Decryption changes the message it is given, setting its local path, so it works on a copy.
    // The path is read only after it returned true.
    OVXMessage copy = msg;
    finish(IMFileDecryptImageMessage(copy) ? copy.content.image_content.local_path : std::string());
    return;
  }
  // Every IM call and event goes through this thread: a picture still on the server is fetched without it.
  DecryptMediaMessageLater(probe, [finish](const OVXMessage& ready, bool ok) {
    // The path is taken out of `ready` first, because that reference need not outlive this
    // callback, while `finish` runs later from a posted task.
    const std::string picture = ok ? ready.content.image_content.local_path : std::string();
    CefPostTask(TID_FILE_BACKGROUND, [finish, picture] { finish(picture); });
  });
}

void IMFileDownloader::DownloadVideo(const OVXMessage& msg, const std::string& dest_path,
                                     const CreateCallback& onCreate, const ProgressCallback& onProgress,
                                     const SuccessCallback& onSuccess, const FailureCallback& onFailure) {
  if (!CefCurrentlyOn(TID_FILE_BACKGROUND)) {
    IMFileDownloader* self = this;
    CefPostTask(TID_FILE_BACKGROUND, [self, msg, dest_path, onCreate, onProgress, onSuccess, onFailure] {
      self->DownloadVideo(msg, dest_path, onCreate, onProgress, onSuccess, onFailure);
    });
    return;
  }
  // Unlike an image, a video is decrypted and copied in this same call, which holds the
  // file-background thread until the result is reported.
  const long task_id = NextTaskId();
  Call(onCreate, task_id);
  OVXMessage copy = msg;
  // The copy is attempted only after decryption succeeded, so a path that may still name
  // ciphertext is not copied.
  const bool result = IMFileDecryptVideoMessage(copy) &&
                      utility::OsShell::ShellCopyFile(copy.content.video_content.local_path, dest_path);
  if (result) {
    Call(onSuccess, task_id);
    return;
  }
  LOG(ERROR) << "DownloadVideo file failed, mid" << msg.mid;
  Call(onFailure, task_id, ErrorResult(BIZ_ERROR_INTERNAL, kDownloadFailed));
}

void IMFileDownloader::DownloadCommonFile(const std::string& media_id, const OVXMessage& msg,
                                          const std::string& dest_path, const CreateCallback& onCreate,
                                          const ProgressCallback& onProgress, const SuccessCallback& onSuccess,
                                          const FailureCallback& onFailure, std::string acl, std::string cwk) {
  if (!CefCurrentlyOn(TID_FILE_BACKGROUND)) {
    IMFileDownloader* self = this;
    CefPostTask(
        TID_FILE_BACKGROUND, [self, media_id, msg, dest_path, onCreate, onProgress, onSuccess, onFailure, acl, cwk] {
          self->DownloadCommonFile(media_id, msg, dest_path, onCreate, onProgress, onSuccess, onFailure, acl, cwk);
        });
    return;
  }
  FileMsgAttachments attachments;
  // The content has to parse even when the caller supplies a media id, so a malformed message ends
  // here in either case.
  if (!rapid_json::JsonStrToClass(msg.content.custom_content.binary_data, attachments)) {
    LOG(ERROR) << "download file: custom content invalid";
    NotStarted(onCreate, onFailure, ErrorResult(BIZ_ERROR_INVALID_ARGUMENTS, "download file: custom content invalid"));
    return;
  }
  std::string id = media_id;
  // The caller's id wins; the first attachment's f_mediaId is a fallback. With no attachments the
  // id stays empty and is rejected below.
  if (id.empty() && !attachments.attachments.empty())
    id = attachments.attachments.front().extension.f_mediaId;
  if (id.empty()) {
    const ErrorResult error(BIZ_ERROR_INVALID_ARGUMENTS, "download file: mediaid is null");
    LOG(ERROR) << "DownloadCommonFile " << error.debugString();
    NotStarted(onCreate, onFailure, error);
    return;
  }
  // The same URL as the authenticated form gives for the original, for either form of media id.
  const std::string url = MediaIdManager::MediaIdToUrl(id, kOriginMode);
  LOG(INFO) << "download file url : " << utility::UrlForLog(url);
  FileDownload job;
  job.encrypt_mode = ChooseEncryptMode(msg, &job.metas);
  LOG(INFO) << "file url " << utility::UrlForLog(url) << " encrypt mode " << job.encrypt_mode;
  job.dest_path = dest_path;
  // A URL without a slash has no file name, so `target` stays empty and the check below rejects
  // it. An empty path from either helper ends the same way.
  if (url.find('/') != std::string::npos) {
    // A plain file is transferred to a name beside the destination, so finishing it needs only
    // PlaceFile. Ciphertext is kept under the user data directory, away from the caller's folder.
    job.target = job.encrypt_mode == EncryptNone ? PartPathBeside(dest_path)
                                                 : UniqueTransferPath(UserDataDir(), "download", FileNameOf(url));
  }
  if (job.target.empty()) {
    LOG(ERROR) << "download file: file name invalid";
    NotStarted(onCreate, onFailure, ErrorResult(BIZ_ERROR_INVALID_ARGUMENTS, "download file: file name invalid"));
    return;
  }
  auto found = msg.extension.find("open_crypto_cwk");
  job.b64_cwk = found == msg.extension.end() ? std::string() : found->second;
  job.acl = acl;
  job.cwk = cwk;
  job.cid = msg.cid;
  job.onProgress = onProgress;
  job.onSuccess = onSuccess;
  job.onFailure = onFailure;

  HttpDownloader& downloader = HttpDownloader::Instance();
  // The task is created before it runs because its address is needed as the id for onCreate.
  DownloaderTaskPtr task = downloader.CreateTask(url, job.target);
  // Reported before the transfer starts, so that no progress or end comes ahead of it.
  Call(onCreate, reinterpret_cast<long>(task.get()));
  // The job is captured by value, as this function returns while the transfer is still running.
  downloader.RunTask(
      task, [job](DownloaderTaskPtr finished) { OnFileTransfer(job, finished); }, true);
}

void IMFileDownloader::DownloadCommonFile(const std::string& media_id, const std::string& dest_path,
                                          const std::function<void(const std::string&)>& onCreate,
                                          const std::function<void()>& onStart,
                                          const std::function<void(long, long)>& onProgress,
                                          const std::function<void(const std::string&)>& onSuccess,
                                          const std::function<void(const ErrorResult&)>& onFailure) {
  if (!CefCurrentlyOn(TID_FILE_BACKGROUND)) {
    IMFileDownloader* self = this;
    CefPostTask(TID_FILE_BACKGROUND, [self, media_id, dest_path, onCreate, onStart, onProgress, onSuccess, onFailure] {
      self->DownloadCommonFile(media_id, dest_path, onCreate, onStart, onProgress, onSuccess, onFailure);
    });
    return;
  }
  const std::string url = MediaIdManager::MediaIdToUrl(media_id, kOriginMode);
  LOG(INFO) << "download file url : " << utility::UrlForLog(url);
  const std::string target = UniqueTransferPath(UserDataDir(), "download", FileNameOf(url));
  if (url.find('/') == std::string::npos || target.empty()) {
    LOG(ERROR) << "download file: file name invalid" << utility::UrlForLog(url);
    Call(onFailure, ErrorResult(BIZ_ERROR_INVALID_ARGUMENTS, "download file: file name invalid"));
    return;
  }
  LOG(INFO) << "download file encrypt";
  // The metadata request comes after the transfer, but a missing media service is noticed here,
  // before anything is downloaded. The transfer path has already been obtained, so it is given up
  // again.
  if (!IMService::Instance().GetOVXMediaService()) {
    LOG(ERROR) << "GetIMMediaService failed.";
    RemoveTransferPath(target);
    Call(onFailure, ErrorResult(BIZ_ERROR_INTERNAL, "GetIMMediaService failed."));
    return;
  }

  // Runs after the transfer, when the metadata has arrived, and decides between three outcomes:
  // move the file as it is, decrypt it, or fail. Each of them removes `target`.
  auto on_get_meta_success = [target, dest_path, onSuccess, onFailure](const IMFileService::MetaMap& map_values) {
    IMFileService::CloudDiskEncryptionMeta meta;
    rapid_json::JsonStrToClass(MetaJson(map_values), meta);
    std::string acl = meta.params.acl, cwk = meta.params.cwk;
    // The nested pair is preferred, and if either half is missing both come from the top level.
    // For example, params with acl "A" and no cwk, beside top-level "B" and "C", gives "B" and
    // "C".
    if (acl.empty() || cwk.empty()) {
      acl = meta.acl;
      cwk = meta.cwk;
    }
    if (acl.empty() && cwk.empty() && !meta.encrypted) {
      // Stored as it was uploaded: the download is the file.
      const bool moved = MoveFile(target, dest_path);
      // After a rename this clears what is left of the transfer path; after a copy, or a failed
      // move, the downloaded file is still in it.
      RemoveTransferPath(target);
      if (!moved) {
        Call(onFailure, ErrorResult(BIZ_ERROR_INTERNAL, kDownloadFailed));
        return;
      }
      Call(onSuccess, dest_path);
      return;
    }
    // Marked encrypted without its keys: the download is ciphertext, never the file.
    const std::string part = PartPathBeside(dest_path);
    // Without any key the result is set to -1 and no decryption is tried, so the file takes the
    // same failure path as one that did not open.
    const int ret = acl.empty() && cwk.empty()
                        ? -1
                        : decrypt_sym_file(utility::base64_decode(acl), target, part, 0, utility::base64_decode(cwk));
    RemoveTransferPath(target);
    if (ret == 0 && PlaceFile(part, dest_path)) {
      LOG(INFO) << "result " << 0;
      Call(onSuccess, dest_path);
      return;
    }
    // A logged result of 0 means that decryption succeeded but the file could not be put in place.
    LOG(ERROR) << "decrypt file failed result " << ret;
    utility::OsShell::ShellDeleteFile(part);
    Call(onFailure, ErrorResult(BIZ_ERROR_INTERNAL, kDecryptFailed));
  };
  // Without metadata nobody can tell whether the download is ciphertext, so it is discarded, and
  // the caller gets the metadata request's own error.
  auto on_get_meta_failure = [target, onFailure](ErrorResult error) {
    LOG(ERROR) << "on_get_meta_failure " << error.reasonA();
    RemoveTransferPath(target);
    Call(onFailure, error);
  };
  HttpDownloader& downloader = HttpDownloader::Instance();
  DownloaderTaskPtr task = downloader.CreateTask(url, target);
  downloader.RunTask(
      task,
      [media_id, target, onProgress, onFailure, on_get_meta_success, on_get_meta_failure](DownloaderTaskPtr finished) {
        // Until the task is complete this is a progress report, and the metadata must not be
        // requested yet.
        if (!finished->complete()) {
          Call(onProgress, static_cast<long>(finished->download_size()), static_cast<long>(finished->total_size()));
          return;
        }
        if (!finished->success()) {
          LOG(ERROR) << "DownloadCommonFile " << finished->error().debugString();
          RemoveTransferPath(target);
          Call(onFailure, ErrorResult(BIZ_ERROR_INTERNAL, kDownloadFailed));
          return;
        }
        // A finished transfer is not yet a success for the caller: the final report comes from one
        // of the two metadata handlers, which also take over removing `target`.
        IMFileService::getMeta(media_id, {"acl", "cwk", IMFileService::kEncryptedKey}, on_get_meta_success,
                               on_get_meta_failure);
      },
      true);
}

}  // namespace biz
