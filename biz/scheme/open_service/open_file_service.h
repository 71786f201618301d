// The downloads that embedded web applications start, kept for the whole run of the client so that a page can
// later open one or ask whether it exists, and the files the user picked for a page in a file dialog.
//
// Threads: DownloadFile may be called on any thread and moves itself to the file-background thread; the
// downloads report on their own threads. The table, each task's outcome as the report function recorded it
// and the picked paths are kept under one lock, so that readers on the UI thread see a consistent state.
#ifndef BIZ_SCHEME_OPEN_SERVICE_OPEN_FILE_SERVICE_H_
#define BIZ_SCHEME_OPEN_SERVICE_OPEN_FILE_SERVICE_H_

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "biz/biz_others/error_result.h"
#include "biz/pvnet/http_downloader.h"
#include "include/cef_values.h"
#include "utility/singleton.h"

namespace biz {

class OpenFileService : public utility::Singleton<OpenFileService> {
 public:
  // The identity of a task record for as long as it lives.
  using TaskId = int64_t;
  using StartFunc = std::function<void(TaskId)>;
  using ProgressFunc = std::function<void(TaskId, int64_t downloaded, int64_t total, int)>;
  using SuccessFunc = std::function<void(TaskId)>;
  using FailureFunc = std::function<void(TaskId, const ErrorResult&)>;

  // One download as the table knows it.
  struct TaskState {
    std::string url;
    std::string save_path;
    bool complete = false;
    bool success = false;
  };

  // Any thread. Every call starts a new download of `url` into `savePath` and adds a new entry, whatever ran
  // before; any of the functions may be empty. A failure reports code 9 "download file failed".
  void DownloadFile(const std::string& url, const std::string& cookie, const std::string& savePath, StartFunc onStart,
                    ProgressFunc onProgress, SuccessFunc onSuccess, FailureFunc onFailure);

  // Null when no task has that identity.
  DownloaderTaskPtr getTask(TaskId id);
  // Every task whose URL equals `url` exactly, in table order.
  std::vector<DownloaderTaskPtr> getTaskByUrl(const std::string& url);
  // The same tasks with their outcome as recorded under the lock; what the page APIs read.
  std::vector<TaskState> GetTaskStatesByUrl(const std::string& url);

  // Files the user picked in a file dialog that answered a page in this run.
  void AddChosenPath(const std::string& path);
  bool IsChosenPath(const std::string& path);
  // Whether a page may upload `path`: a file the user picked for a page, or where a download of this run
  // finished successfully.
  bool MayUpload(const std::string& path);

  // Forgets every task and picked path.
  void ResetForTesting();

 private:
  friend class utility::Singleton<OpenFileService>;
  OpenFileService();

  struct Entry {
    DownloaderTaskPtr task;
    TaskState state;
  };

  void StartOnFileThread(const std::string& url, const std::string& cookie, const std::string& savePath,
                         StartFunc onStart, ProgressFunc onProgress, SuccessFunc onSuccess, FailureFunc onFailure);
  void RecordOutcome(TaskId id, bool success);

  std::mutex lock_;
  std::vector<Entry> tasks_;
  std::set<std::string> chosen_paths_;
};

// The host of the open platform's API server, whose "/media/get" addresses name a media id.
extern const char kOpenApiHost[];

// What a page's download address really fetches: an https address on the API host with path "/media/get" and a
// "media_id" beginning with "@" becomes that media's address on the media server (empty when the id gives
// none); any other address stays as it is.
std::string ResolveOpenDownloadUrl(const std::string& url);

// Appends the text of each entry of `list` to `texts`, in order; an entry that is no text appends "".
void ConvertToStringVec(std::vector<std::string>& texts, CefRefPtr<CefListValue> list);

}  // namespace biz

#endif  // BIZ_SCHEME_OPEN_SERVICE_OPEN_FILE_SERVICE_H_
