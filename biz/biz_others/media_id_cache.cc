// The record of media already on disk, and downloads of media into the signed-in user's directory.
#include <sys/stat.h>
#include <unistd.h>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/strings/string_util.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/pvnet/http_downloader.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/thread_post.h"

namespace biz {

std::mutex record_lock_;

namespace {

const char kInvalidMediaId[] = "media_id is invalid";
const char kDownloadFailed[] = "download file failed";
const char kMediaHostRefused[] = "media host is not allowed";

std::string RecordKey(const std::string& media_id, const std::string& mode) {
  return media_id + mode;
}

bool IsReadableFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0;
}

// The last part of the URL becomes a local file name: it must name a file inside the directory.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string::npos;
}

void Fail(const MediaIdManager::FailureCallback& onFailure, int code, const char* reason) {
  if (onFailure)
    onFailure(ErrorResult(code, reason));
}

void DownloadMediaOnFileThread(const std::string& media_id, const std::string& mode,
                               const MediaIdManager::SuccessCallback& onSuccess,
                               const MediaIdManager::FailureCallback& onFailure) {
  MediaIdManager::Instance().DownloadMedia(media_id, mode, onSuccess, onFailure);
}

}  // namespace

bool MediaIdManager::HasMediaFile(const std::string& media_id, const std::string& mode) {
  std::lock_guard<std::mutex> hold(record_lock_);
  return record_.count(RecordKey(media_id, mode)) != 0;
}

std::string MediaIdManager::GetMediaFile(const std::string& media_id, const std::string& mode) {
  std::lock_guard<std::mutex> hold(record_lock_);
  return record_[RecordKey(media_id, mode)];
}

void MediaIdManager::SetMediaFile(const std::string& media_id, const std::string& mode, const std::string& file) {
  std::lock_guard<std::mutex> hold(record_lock_);
  record_[RecordKey(media_id, mode)] = file;
}

void MediaIdManager::RemoveMediaFile(const std::string& media_id, const std::string& mode) {
  std::lock_guard<std::mutex> hold(record_lock_);
  record_.erase(RecordKey(media_id, mode));
}

void MediaIdManager::DownloadMedia(const std::string& media_id, const std::string& mode, SuccessCallback onSuccess,
                                   FailureCallback onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &DownloadMediaOnFileThread, media_id, mode, onSuccess, onFailure))
    return;

  // A key recorded with an empty path (GetMediaFile of an unknown key) is not a find.
  if (HasMediaFile(media_id, mode)) {
    const std::string cached = GetMediaFile(media_id, mode);
    if (!cached.empty()) {
      if (onSuccess)
        onSuccess(cached);
      return;
    }
  }

  const std::string url = MediaIdToUrl(media_id, mode);
  const size_t slash = url.rfind('/');
  const std::string file = slash == std::string::npos ? std::string() : url.substr(slash + 1);
  if (slash == std::string::npos || !IsPlainFileName(file)) {
    Fail(onFailure, BIZ_ERROR_INVALID_ARGUMENTS, kInvalidMediaId);
    return;
  }
  // A media id that is an address comes from a sender: it must not make this client ask any host it names.
  if (base::StartsWith(media_id, "http", base::CompareCase::INSENSITIVE_ASCII) &&
      !AppContext::Instance().server_information().IsMediaUrlAllowed(url)) {
    Fail(onFailure, BIZ_ERROR_INVALID_ARGUMENTS, kMediaHostRefused);
    return;
  }
  // Before any sign-in there is no directory to keep media in.
  const base::FilePath& user_dir = AppContext::Instance().app_current_user_data_path();
  if (user_dir.empty()) {
    Fail(onFailure, BIZ_ERROR_INTERNAL, kDownloadFailed);
    return;
  }
  const std::string save_path = user_dir.Append(file).value();

  if (IsReadableFile(save_path)) {
    SetMediaFile(media_id, mode, save_path);
    if (onSuccess)
      onSuccess(save_path);
    return;
  }

  RemoveMediaFile(media_id, mode);
  HttpDownloader& downloader = HttpDownloader::Instance();
  DownloaderTaskPtr task = downloader.CreateTask(url, save_path);
  downloader.RunTask(
      task,
      [media_id, mode, save_path, onSuccess, onFailure](DownloaderTaskPtr finished) {
        if (!finished->complete())
          return;
        if (finished->success()) {
          MediaIdManager::Instance().SetMediaFile(media_id, mode, save_path);
          if (onSuccess)
            onSuccess(save_path);
          return;
        }
        Fail(onFailure, BIZ_ERROR_INTERNAL, kDownloadFailed);
      },
      true);
}

}  // namespace biz
