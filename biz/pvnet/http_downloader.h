// File downloads: each URL streamed into one file on a thread of its own, with progress about once a second,
// a stall time-out, and a final verdict that only a complete, intact 2xx body earns.
#ifndef BIZ_PVNET_HTTP_DOWNLOADER_H_
#define BIZ_PVNET_HTTP_DOWNLOADER_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "biz/biz_others/error_result.h"
#include "utility/singleton.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace biz {

class DownloaderTask;
using DownloaderTaskPtr = std::shared_ptr<DownloaderTask>;
using DownloadCallback = std::function<void(DownloaderTaskPtr)>;

class DownloaderTask : public std::enable_shared_from_this<DownloaderTask> {
 public:
  explicit DownloaderTask(bool canwait = false);
  ~DownloaderTask();
  DownloaderTask(const DownloaderTask&) = delete;
  DownloaderTask& operator=(const DownloaderTask&) = delete;

  const std::string& uri() const { return uri_; }
  void set_uri(const std::string& uri) { uri_ = uri; }
  const std::string& save_path() const { return save_path_; }
  void set_save_path(const std::string& path) { save_path_ = path; }
  // Expected MD5 of the body in hexadecimal; when set, a body with another digest fails.
  const std::string& md5() const { return md5_; }
  void set_md5(const std::string& md5) { md5_ = md5; }
  const std::string& user_agent() const { return user_agent_; }
  void set_user_agent(const std::string& user_agent) { user_agent_ = user_agent; }
  const std::string& cookie() const { return cookie_; }
  void set_cookie(const std::string& cookie) { cookie_ = cookie; }
  // Kept on the task; not sent.
  const std::vector<std::string>& headers() const { return headers_; }
  void set_headers(const std::vector<std::string>& headers) { headers_ = headers; }
  int64_t download_size() const { return download_size_; }
  void set_download_size(int64_t size) { download_size_ = size; }
  int64_t total_size() const { return total_size_; }
  void set_total_size(int64_t size) { total_size_ = size; }
  bool success() const { return successs_; }
  void set_success(bool success) { successs_ = success; }
  bool complete() const { return complete_; }
  void set_complete(bool complete) { complete_ = complete; }
  int64_t last_time() const { return last_time_; }
  void set_last_time(int64_t time) { last_time_ = time; }
  const DownloadCallback& callback() const { return callback_; }
  void set_callback(const DownloadCallback& callback) { callback_ = callback; }

  // Whole-download limit in seconds (1800) and the longest wait for new bytes in milliseconds (30000).
  uint32_t timeout() const { return timeout_; }
  void set_timeout(uint32_t seconds) { timeout_ = seconds; }
  int64_t stall_timeout_ms() const { return stall_timeout_ms_; }
  void set_stall_timeout_ms(int64_t ms) { stall_timeout_ms_ = ms; }
  // The reply's HTTP status, and why a failed download failed.
  long http_code() const { return http_code_; }
  void set_http_code(long code) { http_code_ = code; }
  const ErrorResult& error() const { return error_; }
  void set_error(const ErrorResult& error) { error_ = error; }

  // Opens a new file beside the save path unless one is open; true when a file is open. The save path is not
  // touched until the download is published: a reader holding the file there keeps what it had. A save path that
  // is something else than a regular file or a link (a device) is written into as it is.
  bool writeDataBegin();
  // False when the chunk could not be written in full.
  bool writeData(const char* ptr, size_t size, size_t nmemb);
  // Closes the file; false when buffered bytes could not be written.
  bool writeDataEnd();
  // Moves the finished file into place (after writeDataEnd); false when it could not be.
  bool publishData();
  // Removes what a failed download wrote.
  void discardData();
  // True when no digest is expected or the written bytes match it.
  bool Md5Matches() const;
  void notify();

 private:
  std::string uri_;
  std::string save_path_;
  std::string md5_;
  std::string user_agent_;
  std::string cookie_;
  std::vector<std::string> headers_;
  bool complete_ = false;
  bool successs_ = false;
  FILE* fo = nullptr;
  std::string written_path_;  // the file being written; the save path itself when written into as it is
  int64_t download_size_ = 0;
  int64_t total_size_ = 0;
  int64_t last_time_ = 0;
  DownloadCallback callback_;
  uint32_t timeout_ = 1800;
  int64_t stall_timeout_ms_ = 30000;
  long http_code_ = 0;
  ErrorResult error_;
  EVP_MD_CTX* md5_ctx_ = nullptr;
  std::string body_md5_;
};

class HttpDownloader : public utility::Singleton<HttpDownloader> {
 public:
  DownloaderTaskPtr CreateTask(const std::string& uri, std::string path);
  DownloaderTaskPtr CreateTask(const std::string& uri, std::string path, const std::string& cookie,
                               const std::string& user_agent, const std::vector<std::string>& headers);
  // Starts the download on a thread of its own and returns at once. `callback` gets the task on that
  // thread: on progress (complete() false) and once at the end (complete() true, success() the verdict).
  void RunTask(DownloaderTaskPtr task, DownloadCallback callback, bool use_ssl);
  // A started download runs until it ends on its own.
  void CancelTask(DownloaderTaskPtr task);

  size_t task_count() const;

 private:
  friend class utility::Singleton<HttpDownloader>;
  HttpDownloader() = default;

  void Register(const DownloaderTaskPtr& task);
  void Forget(const DownloaderTaskPtr& task);

  std::set<DownloaderTaskPtr> all_tasks_;
  mutable std::mutex all_tasks_lock_;
};

}  // namespace biz

#endif  // BIZ_PVNET_HTTP_DOWNLOADER_H_
