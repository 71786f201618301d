/*
 * Downloads one URL into one file and hands the verdict to the task's callback. RunTask has
 * HttpManager prepare a request and start a thread, where DownloadRunner opens the file, runs the
 * transfer, closes the file, checks status and digest, and publishes, in that order. The
 * DownloaderTask carries settings, open file, running digest and progress, so the libcurl
 * callbacks need only its pointer. Unless the save path is something like a device, the body goes
 * to a part file that a last rename moves into place. HttpDownloader keeps created tasks in a set
 * guarded by a mutex.
 */
#include "biz/pvnet/http_downloader.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "biz/pvnet/http_manager.h"
#include "biz/pvnet/http_request.h"
#include "biz/pvnet/log_redaction.h"
#include "utility/part_file.h"

namespace biz {

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Only a regular file is ours to remove: the save path may name a device or something else entirely.
void RemovePartialFile(const std::string& path) {
  // lstat does not follow a link, so a link at this path is left alone, just like a device.
  struct stat info;
  if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
    unlink(path.c_str());
}

// Claims the whole header as handled, since a smaller count would make libcurl end the transfer.
// It replaces the collecting callback that AddRequest set.
size_t DiscardHeader(char*, size_t size, size_t nitems, void*) {
  return size * nitems;
}

size_t WriteChunk(char* ptr, size_t size, size_t nmemb, void* user) {
  auto* task = static_cast<DownloaderTask*>(user);
  // Anything short of the whole chunk makes libcurl stop with a write error.
  return task->writeData(ptr, size, nmemb) ? size * nmemb : 0;
}

int IgnoreDebug(CURL*, curl_infotype, char*, size_t, void*) {
  return 0;
}

int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* task = static_cast<DownloaderTask*>(user);
  // Returning -2 makes curl_easy_perform end with CURLE_ABORTED_BY_CALLBACK.
  if (HttpManager::TransferEnding())
    return -2;
  task->set_total_size(static_cast<int64_t>(dltotal));
  const int64_t now = NowMs();
  // download_size() is the count last reported. With 0 reported, 5000 bytes after 400 ms change
  // nothing; a later call still finds more than 0 and reports once over 999 ms have passed.
  if (dlnow > task->download_size()) {
    if (now - task->last_time() > 999) {
      task->set_last_time(now);
      task->set_download_size(dlnow);
      task->notify();
    } else if (dlnow == dltotal) {
      // The last bytes are reported even within the same second. While the total is unknown
      // dltotal is 0, so this branch is not taken.
      task->set_download_size(dlnow);
      task->notify();
    }
    return 0;
  }
  // last_time() is set at the start and at each timed report. With the default of 30000 ms, a
  // server that sends nothing is given up after about 30 seconds.
  return now - task->last_time() < task->stall_timeout_ms() ? 0 : -2;  // no new bytes for too long: abort
}

// A failure that is not a transfer error: code and inner code -1, the reason naming the URL.
ErrorResult LocalError(const std::string& reason, const std::string& url) {
  ErrorResult error;
  error.setInterReason(url.empty() ? reason : reason + " url: " + RedactUrl(url));
  return error;
}

// Owns the request and, once past the null check, answers through exactly one of the two
// callbacks.
void DownloadRunner(HttpRequest* http_req, HttpResponseCallback onResponse, HttpErrorCallback onFailure) {
  if (!http_req)
    return;
  std::unique_ptr<HttpRequest> owned(http_req);
  auto* task = static_cast<DownloaderTask*>(http_req->user_data);
  CURL* curl = http_req->curl;
  // AddRequest leaves a failed preparation in prepare_error; it becomes the failure answer here.
  CURLcode code = http_req->prepare_error;
  if (code == CURLE_OK && !curl)
    code = CURLE_FAILED_INIT;
  if (code != CURLE_OK) {
    ErrorResult error = HttpManager::TransferError(code, http_req->url);
    onFailure(error);
    return;
  }
  // Options set here win over those of AddRequest. CURLOPT_TIMEOUT, in seconds, overrides the
  // earlier CURLOPT_TIMEOUT_MS because libcurl uses whichever was set last.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(task->timeout()));
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADER, 0L);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &DiscardHeader);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteChunk);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void*>(task));
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, static_cast<void*>(task));
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &IgnoreDebug);
  if (!task->user_agent().empty())
    curl_easy_setopt(curl, CURLOPT_USERAGENT, task->user_agent().c_str());
  if (!task->cookie().empty())
    curl_easy_setopt(curl, CURLOPT_COOKIE, task->cookie().c_str());

  if (!task->writeDataBegin()) {
    ErrorResult error = LocalError("open save file error", std::string());
    onFailure(error);
    return;
  }
  http_req->state = 1;
  code = curl_easy_perform(curl);
  http_req->state = 2;
  // Closing comes first whatever the transfer's result: it completes the digest for Md5Matches,
  // and publishData refuses an open file.
  const bool closed = task->writeDataEnd();

  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  task->set_http_code(status);
  ErrorResult error;
  bool failed = true;
  // The order matters: publishData runs only after transfer, close, status and digest have passed,
  // so a failed download does not replace a file already at the save path.
  if (code != CURLE_OK) {
    error = HttpManager::TransferError(code, http_req->url);
  } else if (!closed) {
    error = HttpManager::TransferError(CURLE_WRITE_ERROR, http_req->url);
  } else if (status < 200 || status > 299) {
    // An error page is not the file that was asked for.
    error = LocalError("http status " + std::to_string(status), http_req->url);
  } else if (!task->Md5Matches()) {
    error = LocalError("md5 mismatch", http_req->url);
  } else if (!task->publishData()) {
    error = LocalError("rename save file error", http_req->url);
  } else {
    failed = false;
  }
  if (failed) {
    // Done before the callback, so the caller finds no part file left behind.
    task->discardData();
    onFailure(error);
    return;
  }
  // The string belongs to the curl handle and is null when the reply has no Content-Type.
  char* type = nullptr;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
  http_req->http_resp.code = static_cast<uint32_t>(status);
  http_req->http_resp.type = type ? type : "";
  onResponse(http_req->http_resp);
}

// The high half of each byte comes first: 0x3f gives '3', then 'f'.
std::string Hex(const unsigned char* data, unsigned int size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

}  // namespace

DownloaderTask::DownloaderTask(bool canwait) {}

DownloaderTask::~DownloaderTask() {
  // After a successful publish written_path_ is empty, so the finished file stays; an unfinished
  // one is closed and removed.
  discardData();
}

bool DownloaderTask::writeDataBegin() {
  if (!fo) {
    struct stat info;
    if (lstat(save_path_.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
      fo = fopen(save_path_.c_str(), "wb+e");
      written_path_ = save_path_;
    } else {
      // Beside the save path, so that it is renamed into place on the same file system.
      std::string aside;
      const int fd = utility::CreatePartBeside(save_path_, &aside);
      if (fd >= 0) {
        // On success the FILE takes over the descriptor. On failure both it and the new file are
        // cleaned up here, because written_path_ does not name them yet.
        fo = fdopen(fd, "wb+");
        if (!fo) {
          close(fd);
          unlink(aside.c_str());
        } else {
          written_path_ = aside;
        }
      }
    }
    if (!fo)
      return false;
    // If no MD5 context can be set up, body_md5_ stays empty, so the download still works without
    // an expected digest but fails with one.
    EVP_MD_CTX_free(md5_ctx_);
    md5_ctx_ = EVP_MD_CTX_new();
    if (md5_ctx_ && EVP_DigestInit_ex(md5_ctx_, EVP_md5(), nullptr) != 1) {
      EVP_MD_CTX_free(md5_ctx_);
      md5_ctx_ = nullptr;
    }
    body_md5_.clear();
  }
  return true;
}

bool DownloaderTask::writeData(const char* ptr, size_t size, size_t nmemb) {
  if (!fo)
    return false;
  const size_t length = size * nmemb;
  // Flushing each chunk makes a full disk show up at once and stops the transfer, instead of
  // surfacing at the close.
  if (fwrite(ptr, 1, length, fo) != length || fflush(fo) != 0)
    return false;
  if (md5_ctx_)
    EVP_DigestUpdate(md5_ctx_, ptr, length);
  return true;
}

bool DownloaderTask::writeDataEnd() {
  if (md5_ctx_) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(md5_ctx_, digest, &size) == 1)
      body_md5_ = Hex(digest, size);
    EVP_MD_CTX_free(md5_ctx_);
    md5_ctx_ = nullptr;
  }
  if (!fo)
    return true;
  // fclose releases the stream even when it fails, so the pointer is cleared either way and a
  // second call returns true.
  const bool ok = fclose(fo) == 0;
  fo = nullptr;
  return ok;
}

bool DownloaderTask::publishData() {
  if (fo || written_path_.empty())
    return false;
  const std::string written = written_path_;
  // Cleared before the rename, so that a later discardData cannot remove the published file.
  written_path_.clear();
  if (written == save_path_)
    return true;
  if (rename(written.c_str(), save_path_.c_str()) != 0) {
    unlink(written.c_str());
    return false;
  }
  return true;
}

void DownloaderTask::discardData() {
  // The file is closed before it is removed; without an open file this call does no harm.
  writeDataEnd();
  if (written_path_.empty())
    return;
  RemovePartialFile(written_path_);
  written_path_.clear();
}

bool DownloaderTask::Md5Matches() const {
  return md5_.empty() || strcasecmp(md5_.c_str(), body_md5_.c_str()) == 0;
}

void DownloaderTask::notify() {
  // shared_from_this needs a task owned by a shared_ptr, as those from CreateTask are.
  if (callback_)
    callback_(shared_from_this());
}

DownloaderTaskPtr HttpDownloader::CreateTask(const std::string& uri, std::string path) {
  auto task = std::make_shared<DownloaderTask>(false);
  task->set_uri(uri);
  task->set_save_path(path);
  Register(task);
  return task;
}

DownloaderTaskPtr HttpDownloader::CreateTask(const std::string& uri, std::string path, const std::string& cookie,
                                             const std::string& user_agent, const std::vector<std::string>& headers) {
  auto task = std::make_shared<DownloaderTask>(false);
  task->set_uri(uri);
  task->set_save_path(path);
  task->set_cookie(cookie);
  task->set_user_agent(user_agent);
  task->set_headers(headers);
  Register(task);
  return task;
}

void HttpDownloader::RunTask(DownloaderTaskPtr task, DownloadCallback callback, bool use_ssl) {
  if (!task)
    return;
  // Starts the stall clock that OnProgress measures against.
  task->set_last_time(NowMs());
  task->set_callback(callback);
  // The request holds only a raw pointer to the task; the closures below keep the task alive.
  auto* request = new HttpRequest(kHttpMethodGet, task->uri(), task.get());
  request->use_ssl = use_ssl;
  HttpManager::Instance().AddRequest(request, std::string());
  // Each closure holds the task, so it outlives the transfer; the registry lets go of it at the end.
  auto finish = [task](bool success) {
    // The flags are set before the callback runs, as complete() is how it tells the end from
    // progress.
    task->set_complete(true);
    task->set_success(success);
    HttpDownloader::Instance().Forget(task);
    DownloadCallback done = task->callback();
    if (done)
      done(task);
  };
  // If no thread can be started, the failure closure runs on the caller's thread before RunTask
  // returns.
  HttpManager::Instance().RunRequest(
      request,
      [task](HttpRequest* http_req, HttpResponseCallback onResponse, HttpErrorCallback onFailure) {
        DownloadRunner(http_req, onResponse, onFailure);
      },
      [finish](HttpResponse&) { finish(true); },
      [task, finish](ErrorResult& error) {
        // Stored before finish, so that the callback can read error().
        task->set_error(error);
        finish(false);
      });
}

void HttpDownloader::CancelTask(DownloaderTaskPtr task) {}

size_t HttpDownloader::task_count() const {
  std::lock_guard<std::mutex> lock(all_tasks_lock_);
  return all_tasks_.size();
}

void HttpDownloader::Register(const DownloaderTaskPtr& task) {
  std::lock_guard<std::mutex> lock(all_tasks_lock_);
  all_tasks_.insert(task);
}

void HttpDownloader::Forget(const DownloaderTaskPtr& task) {
  std::lock_guard<std::mutex> lock(all_tasks_lock_);
  // Drops only the registry's reference; the closures in RunTask still hold theirs while finish
  // goes on.
  all_tasks_.erase(task);
}

}  // namespace biz
