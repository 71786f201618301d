// The record of media already on disk, and downloads of media into the signed-in user's directory.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/strings/string_util.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/pvnet/http_downloader.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/part_file.h"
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

void MediaIdManager::ClearMediaFiles() {
  std::lock_guard<std::mutex> hold(record_lock_);
  record_.clear();
  ++record_generation_;
}

uint64_t MediaIdManager::RecordGeneration() {
  std::lock_guard<std::mutex> hold(record_lock_);
  return record_generation_;
}

void MediaIdManager::SetMediaFileIfCurrent(const std::string& media_id, const std::string& mode,
                                           const std::string& file, uint64_t generation) {
  std::lock_guard<std::mutex> hold(record_lock_);
  if (generation == record_generation_)
    record_[RecordKey(media_id, mode)] = file;
}

void MediaIdManager::DownloadMedia(const std::string& media_id, const std::string& mode, SuccessCallback onSuccess,
                                   FailureCallback onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &DownloadMediaOnFileThread, media_id, mode, onSuccess, onFailure))
    return;

  // A key recorded with an empty path (GetMediaFile of an unknown key) is not a find, nor a file that went
  // (清除缓存 took it): that is downloaded again.
  if (HasMediaFile(media_id, mode)) {
    const std::string cached = GetMediaFile(media_id, mode);
    if (!cached.empty() && IsReadableFile(cached)) {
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

  bool found = false;
  {
    // The file is complete once it has its name; until then the download in progress answers for it.
    std::lock_guard<std::mutex> hold(downloads_lock_);
    auto running = downloads_.find(save_path);
    if (running != downloads_.end()) {
      running->second.push_back(Waiter{media_id, mode, onSuccess, onFailure, RecordGeneration()});
      return;
    }
    found = IsReadableFile(save_path);
    if (!found)
      downloads_[save_path].push_back(Waiter{media_id, mode, onSuccess, onFailure, RecordGeneration()});
  }
  if (found) {
    SetMediaFile(media_id, mode, save_path);
    if (onSuccess)
      onSuccess(save_path);
    return;
  }

  RemoveMediaFile(media_id, mode);
  // The transfer writes to a name of its own in the same directory, so that the rename is atomic.
  const std::string part = utility::CreatePartPathBeside(save_path);
  if (part.empty()) {
    FinishDownload(save_path, std::string(), false);
    return;
  }
  HttpDownloader& downloader = HttpDownloader::Instance();
  DownloaderTaskPtr task = downloader.CreateTask(url, part);
  downloader.RunTask(
      task,
      [save_path, part](DownloaderTaskPtr finished) {
        if (!finished->complete())
          return;
        MediaIdManager::Instance().FinishDownload(save_path, part, finished->success());
      },
      true);
}

void MediaIdManager::FinishDownload(const std::string& save_path, const std::string& part, bool success) {
  // Only a verified transfer takes the file's name; anything else leaves no file behind.
  if (success && rename(part.c_str(), save_path.c_str()) != 0) {
    LOG(ERROR) << "DownloadMedia: could not move the finished download into place, errno " << errno;
    success = false;
  }
  if (!success && !part.empty())
    unlink(part.c_str());
  std::vector<Waiter> waiters;
  {
    std::lock_guard<std::mutex> hold(downloads_lock_);
    auto running = downloads_.find(save_path);
    if (running != downloads_.end()) {
      waiters.swap(running->second);
      downloads_.erase(running);
    }
  }
  for (const Waiter& waiter : waiters) {
    if (!success) {
      Fail(waiter.onFailure, BIZ_ERROR_INTERNAL, kDownloadFailed);
      continue;
    }
    SetMediaFileIfCurrent(waiter.media_id, waiter.mode, save_path, waiter.generation);
    if (waiter.onSuccess)
      waiter.onSuccess(save_path);
  }
}

}  // namespace biz
