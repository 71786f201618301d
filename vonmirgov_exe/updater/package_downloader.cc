/*
 * Checks the offered URL and MD5, makes the destination folder and hands the transfer to the
 * shared downloader as a task. DownloadPackage returns 0 on refusal and on start alike, so a
 * caller learns the outcome only from its callbacks. The task reports progress, success and
 * failure through one lambda, which tells them apart by complete() and then success().
 */
#include "vonmirgov_exe/updater/package_downloader.h"

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "biz/pvnet/http_downloader.h"
#include "biz/pvnet/http_manager.h"
#include "utility/package_url.h"
#include "utility/url_for_log.h"

namespace client_updater {

// Pairs with the Finalize() that main calls after the event loop has ended.
PackageDownloader::PackageDownloader() {
  biz::HttpManager::Instance().Initialize();
}

int PackageDownloader::ProgressPercent(int64_t downloaded, int64_t total) {
  if (total <= 0)
    return -1;
  // 420 of 1000 gives 42; 1000 of 1000 gives 100 and is held at 99; a negative count gives 0.
  const int64_t percent = downloaded * 100 / total;
  // 100 belongs to the verified end, which comes after the last byte.
  return static_cast<int>(percent < 0 ? 0 : percent > 99 ? 99 : percent);
}

int PackageDownloader::DownloadPackage(const std::string& package_url, const std::string& dst_path,
                                       const std::string& package_md5, percent_callback callback,
                                       failure_callback on_failure) {
  LOG(INFO) << "Start Download " << utility::UrlForLog(package_url) << " -> " << dst_path;
  if (!utility::IsPackageUrl(package_url) || !utility::IsPackageMd5(package_md5)) {
    LOG(ERROR) << "Download failed: a package comes only over https, under a plain name and with its md5";
    on_failure();
    return 0;
  }
  // A bare file name, or a file directly under the root, has no folder to make.
  const size_t slash = dst_path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    const base::FilePath dst_path_dir(dst_path.substr(0, slash));
    if (!base::DirectoryExists(dst_path_dir) && !base::CreateDirectory(dst_path_dir)) {
      LOG(ERROR) << "CreateDirectory() failed. path = " << dst_path_dir.value();
      on_failure();
      return 0;
    }
  }
  biz::DownloaderTaskPtr task = biz::HttpDownloader::Instance().CreateTask(package_url, dst_path);
  task->set_md5(package_md5);
  task->set_stall_timeout_ms(stall_timeout_ms_);
  LOG(INFO) << "CreateTask " << task.get();
  biz::HttpDownloader::Instance().RunTask(
      task,
      [callback, on_failure](biz::DownloaderTaskPtr task) {
        if (!task->complete()) {
          LOG(INFO) << "Download callback " << task->download_size() << "/" << task->total_size();
          // Without a known total this is -1 and nothing is reported, so the caller keeps the last
          // percentage it had.
          const int percent = ProgressPercent(task->download_size(), task->total_size());
          if (percent >= 0)
            callback(percent);
        } else if (task->success()) {
          LOG(INFO) << "Download Completed";
          callback(100);
        } else {
          LOG(ERROR) << "Download failed " << task->error().debugString();
          on_failure();
        }
      },
      true);
  return 0;
}

}  // namespace client_updater
